#pragma once

#include "app/ConfigData.h"

// The settings record of the running program (TheConfig). Load reads
// "Sorvane.xml" from the working folder or runs the first-run sequence; Save
// writes it back with the main window's position; the destructor saves.
class SV_Config : public SV_ConfigData
{
public:
    SV_Config() = default;
    ~SV_Config();

    void Load();
    void Save();

    SV_Config(const SV_Config&) = delete;
    SV_Config& operator=(const SV_Config&) = delete;

private:
    void RunFirstRun();

    // The password as it was last loaded from or stored in the credential store.
    wxString storedPassword;
    bool storeWarned = false;
};

// The configuration file's name in the working folder.
inline const char* ConfigFileName() { return "Sorvane.xml"; }
