// The credential store when no session bus can be reached: every operation
// reports Unavailable at once, without starting a bus or asking the user.
#include "platform/Credentials.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

namespace
{

// Fixture that leaves no way to reach a session bus: SetUp points XDG_RUNTIME_DIR at a fresh empty
// directory and unsets DBUS_SESSION_BUS_ADDRESS, and TearDown deletes the directory.
class NoSessionBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runtimeDir = wxFileName::CreateTempFileName("sv_nobus");
        // CreateTempFileName creates a file to reserve a unique name; removing it lets wxMkdir
        // create a directory at that same path.
        wxRemoveFile(runtimeDir);
        ASSERT_TRUE(wxMkdir(runtimeDir));
        wxSetEnv("XDG_RUNTIME_DIR", runtimeDir); // no "bus" socket in it
        wxUnsetEnv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override
    {
        wxFileName::Rmdir(runtimeDir, wxPATH_RMDIR_RECURSIVE);
    }

    wxString runtimeDir;
};

TEST_F(NoSessionBus, AddressPointsNowhere)
{
    // The address names a socket path inside the empty directory, so connecting to it fails.
    wxSetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtimeDir + "/missing-socket");
    wxString password = "untouched";
    EXPECT_EQ(LoadWolPassword(password), SV_CredentialResult::Unavailable);
    // A failed load must leave the output argument as it was.
    EXPECT_EQ(password, "untouched");
    EXPECT_EQ(StoreWolPassword("abcdefgh"), SV_CredentialResult::Unavailable);
    EXPECT_EQ(StoreWolPassword(""), SV_CredentialResult::Unavailable);
}

TEST_F(NoSessionBus, NoAddressWithOrWithoutDisplay)
{
    // The result must be the same with DISPLAY set and with it unset.
    for (const char* display : {":98", ""})
    {
        if (*display)
            wxSetEnv("DISPLAY", display);
        else
            wxUnsetEnv("DISPLAY");
        wxString password = "untouched";
        EXPECT_EQ(LoadWolPassword(password), SV_CredentialResult::Unavailable);
        EXPECT_EQ(password, "untouched");
        EXPECT_EQ(StoreWolPassword("abcdefgh"), SV_CredentialResult::Unavailable);
        EXPECT_EQ(StoreWolPassword(""), SV_CredentialResult::Unavailable);
    }
}

} // namespace
