// The simulator as a serial server on the network: it listens at an address
// and serves one tool at a time over TCP, raw frames as on a serial line.
// Other tools that connect meanwhile wait their turn. The line settings are
// the server's own, so the tool's are never compared.
#pragma once

#include <string>

#include "serial/portmap.h"
#include "sim/connection.h"

class TcpPort : public Connection {
public:
    explicit TcpPort(portmap::NetworkAddress address) : address_(std::move(address)) {}
    ~TcpPort() override;
    // Listens at the address. Port 0 takes a free port the first time;
    // later plugs listen at that same port again.
    bool Plug(std::string& error) override;
    // Drops the tool's connection and stops listening: a tool that
    // connects now is refused.
    void Unplug() override;
    // "tcp://HOST:PORT", the address actually listened at.
    std::string Where() const override;

    // The tool's connection, or the listening socket while there is none.
    int Fd() const override { return client_ >= 0 ? client_ : listener_; }
    // Takes a waiting tool in when there is none (no bytes yet).
    ssize_t Read(uint8_t* buffer, size_t size) override;
    void Write(const uint8_t* bytes, size_t size) override;
    bool ToolLineMatches(long, int) const override { return true; }

private:
    void Hangup();

    portmap::NetworkAddress address_;
    int listener_ = -1;
    int client_ = -1;
};
