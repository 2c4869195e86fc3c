#pragma once

#include <wx/string.h>

#include <functional>
#include <string>

// Runs a real event loop until pred() holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);
// Runs the event loop for about ms milliseconds.
void PumpFor(int ms);

// Makes a fresh empty folder the working folder for one test, with an empty
// Wine prefix (so no registry of the machine is seen), and goes back and
// removes it afterwards.
class SV_TempWorkDir
{
public:
    SV_TempWorkDir();
    ~SV_TempWorkDir();
    const wxString& Path() const { return path; }
    // Writes a file in the folder.
    void Write(const wxString& name, const std::string& content) const;
    std::string Read(const wxString& name) const;

private:
    wxString path;
    wxString previous;
    wxString previousPrefix;
    bool hadPrefix = false;
};

// A Sorvane.xml holding the given GSA section body and extra root elements,
// everything else default. Handy for tests that need a frame without the
// first-run questions.
std::string MinimalConfig(const std::string& gsaBody = "<enable>0</enable>", const std::string& rootExtra = "");
