// main() of the display tests: a real application object (the program's own,
// without its main window) and GoogleTest.
#include "app/App.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <cstdio>

namespace
{
class TestApp : public SV_App
{
public:
    bool OnInit() override
    {
        InitToolkit();
        return true;
    }

    // A failed toolkit assertion fails the running test instead of opening a
    // dialog that nobody answers.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override
    {
        ADD_FAILURE() << "wx assertion failed at " << wxString(file) << ":" << line << " in " << wxString(func)
                      << ": " << wxString(cond) << " " << wxString(msg);
    }
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "no display: run the display tests under xvfb-run -a\n");
        return 2;
    }
    if (!wxTheApp->CallOnInit())
    {
        wxEntryCleanup();
        return 2;
    }
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
