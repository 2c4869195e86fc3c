#pragma once

#include <wx/string.h>

// The WOL account password in the platform's credential store: the Secret
// Service (libsecret) on Linux, the Credential Manager on Windows. The
// password is never written anywhere else.
enum class SV_CredentialResult
{
    Ok,          // done (for a load: found)
    NotFound,    // load only: the store holds no password
    Unavailable, // no credential store could be reached
};

SV_CredentialResult LoadWolPassword(wxString& password);
// Stores the password; an empty password removes the stored one.
SV_CredentialResult StoreWolPassword(const wxString& password);
