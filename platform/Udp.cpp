/*
 * Thin IPv4 UDP helpers over the native socket API: they parse dotted text into a network-order
 * address, send one datagram to an address and port, and check for waiting input with a
 * zero-timeout poll.
 */
#include "platform/Udp.h"

#ifdef __WINDOWS__
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstring>

bool ParseDottedIPv4(const wxString& dotted, uint32_t& addressNetworkOrder)
{
    in_addr address;
    // inet_pton returns 1 only for valid dotted text; 0 or -1 leave the output untouched.
    if (inet_pton(AF_INET, dotted.utf8_str(), &address) != 1)
        return false;
    addressNetworkOrder = address.s_addr;
    return true;
}

bool SendDatagram(wxSOCKET_T socket, uint32_t addressNetworkOrder, uint16_t port, const void* data, size_t size)
{
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = addressNetworkOrder;
    const long sent = sendto(socket, static_cast<const char*>(data), static_cast<int>(size), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    // A short send counts as failure, as does an error.
    return sent >= 0 && static_cast<size_t>(sent) == size;
}

bool DatagramWaiting(wxSOCKET_T socket)
{
#ifdef __WINDOWS__
    WSAPOLLFD entry = {};
    entry.fd = socket;
    entry.events = POLLRDNORM;
    // A timeout of 0 makes the poll return at once.
    return WSAPoll(&entry, 1, 0) > 0 && (entry.revents & POLLRDNORM);
#else
    pollfd entry = {};
    entry.fd = socket;
    entry.events = POLLIN;
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
#endif
}
