// A serial line reached through a serial server on the network: the server
// passes raw bytes between one TCP connection and its RS-485 port, so frames
// travel exactly as on a local line. Its own line settings apply; this side
// only connects, reads and writes. Results are the serial library's.
#pragma once

#include <cstdint>

#include "serial/portmap.h"

struct addrinfo;

namespace tcpline {

// How long a connection may take before the server counts as not answering.
constexpr int kConnectTimeoutMs = 3000;

// A connected socket (non-blocking, closed on exec, small writes sent at
// once), or a negative library result: kRefused, kTimedOut, kUnknownHost,
// kNoPermission or kSystemError. The timeout bounds the whole: a host name
// not found within it is kUnknownHost, its lookup left to end on its own
// (a numeric address needs none).
int Connect(const portmap::NetworkAddress& address, int timeoutMs);

// How a host name is looked up: getaddrinfo's signature and contract (the
// result is freed with freeaddrinfo). The lookup runs apart from the caller,
// so it may block. Tests put a resolver of their own in; nullptr puts
// getaddrinfo back.
using Resolver = int (*)(const char* host, const char* service, const struct addrinfo* hints, struct addrinfo** result);
void SetResolver(Resolver resolver);

// Never blocks: the count of bytes copied, 0 when none wait, kDeviceGone
// when the server closed the connection or it broke.
int Read(int fd, uint8_t* buffer, int length);

// The count of bytes the connection took within timeoutMs, or kDeviceGone.
int Write(int fd, const uint8_t* buffer, int length, uint32_t timeoutMs);

void Close(int fd);

}  // namespace tcpline
