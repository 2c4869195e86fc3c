#pragma once

#include <wx/string.h>

// A host and port the program talks to.
struct SV_Endpoint
{
    wxString host;
    unsigned short port = 0;
};

// Parses "host" or "host:port". A missing or invalid port keeps defaultPort.
// Returns false (and leaves out untouched) for an empty host.
bool ParseEndpoint(const wxString& text, unsigned short defaultPort, SV_Endpoint& out);

// The built-in endpoints, each overridden by its environment variable when set:
// SORVANE_GSA_MASTER, SORVANE_WOL_SERVER, SORVANE_UPDATE_SERVER.
SV_Endpoint GsaMasterEndpoint();
SV_Endpoint WolServerEndpoint();
SV_Endpoint UpdateServerEndpoint();
