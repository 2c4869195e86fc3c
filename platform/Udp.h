#pragma once

#include <wx/socket.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>

// An IPv4 address in network byte order from a dotted text; false when the
// text is not a dotted IPv4 address.
bool ParseDottedIPv4(const wxString& dotted, uint32_t& addressNetworkOrder);

// Whether a datagram is waiting on the socket (polled without waiting). Unlike
// a select() based check it works for any handle value.
bool DatagramWaiting(wxSOCKET_T socket);

// Sends one datagram through a bound UDP socket's native handle. Safe to call
// from any thread (it touches no toolkit state). Returns false on failure.
bool SendDatagram(wxSOCKET_T socket, uint32_t addressNetworkOrder, uint16_t port, const void* data, size_t size);
