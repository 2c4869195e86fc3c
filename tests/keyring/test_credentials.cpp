// The WOL password in a real Secret Service (gnome-keyring). Run under a
// session bus with an unlocked login keyring, for example (with XDG_DATA_HOME
// set to an empty folder):
//   dbus-run-session -- sh -c 'echo -n test | gnome-keyring-daemon --unlock
//       --components=secrets >/dev/null; ./sv_keyring_tests'
#include "platform/Credentials.h"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

namespace
{

// Items of the program's schema, counted directly in the store.
int StoredItems()
{
    const SecretSchema schema = {
        "org.sorvane.WolPassword",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service)
    {
        g_clear_error(&error);
        return -1;
    }
    GHashTable* attributes = secret_attributes_build(&schema, "account", "WOL", nullptr);
    GList* items = secret_service_search_sync(service, &schema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    const int count = error ? -1 : static_cast<int>(g_list_length(items));
    g_clear_error(&error);
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return count;
}

class CredentialStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wxString existing;
        const SV_CredentialResult result = LoadWolPassword(existing);
        ASSERT_NE(result, SV_CredentialResult::Unavailable)
            << "no unlocked Secret Service: run under dbus-run-session with gnome-keyring unlocked";
        if (result == SV_CredentialResult::Ok)
            saved = existing; // put back afterwards
        hadPassword = result == SV_CredentialResult::Ok;
        ASSERT_EQ(StoreWolPassword(""), SV_CredentialResult::Ok);
    }
    void TearDown() override
    {
        StoreWolPassword(hadPassword ? saved : wxString());
    }

    wxString saved;
    bool hadPassword = false;
};

TEST_F(CredentialStore, AbsentPasswordIsNotFound)
{
    wxString password = "untouched";
    EXPECT_EQ(LoadWolPassword(password), SV_CredentialResult::NotFound);
    EXPECT_EQ(password, "untouched");
    EXPECT_EQ(StoredItems(), 0);
    // Removing what is not there is fine.
    EXPECT_EQ(StoreWolPassword(""), SV_CredentialResult::Ok);
}

TEST_F(CredentialStore, StoreLoadOverwriteRemove)
{
    ASSERT_EQ(StoreWolPassword("abcdefgh"), SV_CredentialResult::Ok);
    wxString password;
    ASSERT_EQ(LoadWolPassword(password), SV_CredentialResult::Ok);
    EXPECT_EQ(password, "abcdefgh");

    // Overwriting keeps one item.
    ASSERT_EQ(StoreWolPassword("h4ck3rz!"), SV_CredentialResult::Ok);
    ASSERT_EQ(LoadWolPassword(password), SV_CredentialResult::Ok);
    EXPECT_EQ(password, "h4ck3rz!");
    EXPECT_EQ(StoredItems(), 1);

    // An empty password removes it.
    ASSERT_EQ(StoreWolPassword(""), SV_CredentialResult::Ok);
    EXPECT_EQ(LoadWolPassword(password), SV_CredentialResult::NotFound);
    EXPECT_EQ(StoredItems(), 0);
}

TEST_F(CredentialStore, TextSurvivesAsIs)
{
    const wxString special = wxString::FromUTF8("p\xc3\xa4ss; \"<&>\\ \xe4\xb8\xad");
    ASSERT_EQ(StoreWolPassword(special), SV_CredentialResult::Ok);
    wxString password;
    ASSERT_EQ(LoadWolPassword(password), SV_CredentialResult::Ok);
    EXPECT_EQ(password, special);
}

} // namespace
