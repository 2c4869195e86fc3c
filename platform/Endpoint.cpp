/*
 * Resolves the endpoints the program talks to. Each one starts from its built-in host and port,
 * and a set environment variable is parsed over it by ParseEndpoint, with the built-in port as the
 * default.
 */
#include "platform/Endpoint.h"

#include "BuildSettings.h"

#include <cstdlib>

bool ParseEndpoint(const wxString& text, unsigned short defaultPort, SV_Endpoint& out)
{
    wxString host = text;
    host.Trim(true).Trim(false);
    unsigned short port = defaultPort;
    // The last colon splits off the port. Example: " example:0 " is trimmed to example:0, and port
    // 0 fails the range check, so host example keeps the default port.
    const int colon = host.Find(':', true);
    if (colon != wxNOT_FOUND)
    {
        unsigned long value = 0;
        const wxString portText = host.Mid(colon + 1);
        if (portText.ToULong(&value) && value > 0 && value <= 65535)
            port = static_cast<unsigned short>(value);
        host = host.Left(colon);
    }
    if (host.empty())
        return false;
    out.host = host;
    out.port = port;
    return true;
}

static SV_Endpoint FromEnvironment(const char* variable, const char* host, unsigned short port)
{
    SV_Endpoint endpoint;
    endpoint.host = host;
    endpoint.port = port;
    if (const char* value = std::getenv(variable))
        ParseEndpoint(wxString::FromUTF8(value), port, endpoint);
    return endpoint;
}

SV_Endpoint GsaMasterEndpoint()
{
    return FromEnvironment("SORVANE_GSA_MASTER", SV_BUILD_GSA_MASTER_HOST, SV_BUILD_GSA_MASTER_PORT);
}

SV_Endpoint WolServerEndpoint()
{
    return FromEnvironment("SORVANE_WOL_SERVER", SV_BUILD_WOL_SERVER_HOST, SV_BUILD_WOL_SERVER_PORT);
}

SV_Endpoint UpdateServerEndpoint()
{
    return FromEnvironment("SORVANE_UPDATE_SERVER", SV_BUILD_UPDATE_SERVER_HOST, SV_BUILD_UPDATE_SERVER_PORT);
}
