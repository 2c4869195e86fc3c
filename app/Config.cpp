/*
 * Loads and saves the running program's settings. Load takes the WOL password from the credential
 * store, then reads the XML file over the current values, or runs the first-run prompts when the
 * file is missing. Save writes the XML without the password, then moves a changed or file-borne
 * password into the store, warning once per run when no store answers. The destructor saves.
 */
#include "app/Config.h"

#include "app/Frame.h"
#include "app/Version.h"
#include "platform/Credentials.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <string>

namespace
{

// Reads with logging silenced. A short read ends the loop and the string is cut to what arrived,
// so a zero-length file gives empty bytes and success.
bool ReadWholeFile(const wxString& path, std::string& bytes)
{
    wxLogNull quiet;
    wxFile file;
    if (!file.Open(path, wxFile::read))
        return false;
    const wxFileOffset length = file.Length();
    if (length < 0)
        return false;
    bytes.assign(static_cast<size_t>(length), '\0');
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t got = file.Read(&bytes[done], bytes.size() - done);
        if (got == wxInvalidOffset)
            return false;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return true;
}

} // namespace

SV_Config::~SV_Config()
{
    Save();
}

void SV_Config::Load()
{
    // The password lives in the credential store; an older file may still
    // carry it, and then the file's copy wins until the next Save moves it.
    wxString password;
    if (LoadWolPassword(password) == SV_CredentialResult::Ok)
    {
        wolPassword = password;
        storedPassword = password;
    }

    if (!wxFileExists(ConfigFileName()))
    {
        RunFirstRun();
        return;
    }

    std::string bytes;
    const bool readable = ReadWholeFile(ConfigFileName(), bytes);
    // Parsing into a copy leaves the settings untouched when the file is unreadable or has the
    // wrong root. The flag is cleared so that only a password element in this file can set it.
    SV_ConfigData read = *this;
    read.passwordReadFromFile = false;
    const SV_ConfigReadResult result =
        readable ? ReadConfigXml(bytes, read) : SV_ConfigReadResult::NotXml;
    if (result == SV_ConfigReadResult::Ok)
    {
        // A file without a password element keeps the one from the store.
        if (!read.passwordReadFromFile)
            read.wolPassword = wolPassword;
        static_cast<SV_ConfigData&>(*this) = read;
    }
    else if (result == SV_ConfigReadResult::NotXml)
    {
        // Only undecodable or malformed files get a message; a well-formed file with another root
        // element is ignored silently.
        wxMessageBox(wxString::Format("Failed to load config: %s.", ConfigFileName()), "Error", wxOK | wxICON_ERROR);
    }
}

void SV_Config::Save()
{
    int x = 0;
    int y = 0;
    if (TheFrame)
        TheFrame->GetPosition(&x, &y);
    // The file never holds the password.
    ReplaceFileContents(ConfigFileName(), WriteConfigXml(*this, x, y));

    // Nothing is stored when the password matches the store's copy and did not come from the file.
    // A file-borne password is always stored, so that afterwards it lives only in the store.
    if (wolPassword == storedPassword && !passwordReadFromFile)
        return;
    if (StoreWolPassword(wolPassword) == SV_CredentialResult::Ok)
    {
        storedPassword = wolPassword;
        passwordReadFromFile = false;
        return;
    }
    // No store: the password stays in memory for this run only.
    if (!wolPassword.empty() && !storeWarned)
    {
        storeWarned = true;
        wxMessageBox("No credential store (such as the desktop's keyring) could be reached, so your WOL password "
                     "is kept only until Sorvane closes. It is not written to disk; you will need to enter it "
                     "again at the next start.",
                     "WOL password not saved", wxOK | wxICON_INFORMATION);
    }
}

void SV_Config::RunFirstRun()
{
    renegadePath = DetectRenegadeInstallation();
    if (renegadePath.empty())
        wxMessageBox("Unable to detect Renegade installation.", "Error", wxOK | wxICON_ERROR);

    const wxString question = wxString::Format(
        "Thanks for using Sorvane v%d.%d.%d. Would you like to configure Sorvane now?\n\n"
        "You may configure later from \"Options\" -> \"Settings\"",
        ProgramVersion.major, ProgramVersion.minor, ProgramVersion.patch);
    if (wxMessageBox(question, "Thanks for using Sorvane!", wxYES_NO | wxICON_INFORMATION) == wxYES && TheFrame)
        TheFrame->ShowSettingsDialog();
}
