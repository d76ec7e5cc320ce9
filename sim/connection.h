// The connection the simulator serves the tool on: a pseudo-terminal
// published as a COM number (SimPort), or a TCP port the tool connects to as
// to a serial server (TcpPort). The line server sees only this.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class Connection {
public:
    virtual ~Connection() = default;

    // Makes it reachable; false with the reason in error.
    virtual bool Plug(std::string& error) = 0;
    // It goes away: the tool's side sees its device gone.
    virtual void Unplug() = 0;
    // Where the tool finds it, printed after each plug.
    virtual std::string Where() const = 0;

    // What to wait on for the tool's bytes; -1 while unplugged.
    virtual int Fd() const = 0;
    // Called when Fd is readable: the count of bytes the tool sent, 0 for
    // none, or -1 when the tool's session ended (whatever it left unanswered
    // is not for the next one).
    virtual ssize_t Read(uint8_t* buffer, size_t size) = 0;
    // Bytes for the tool; dropped when nobody is there to take them.
    virtual void Write(const uint8_t* bytes, size_t size) = 0;

    // Whether the tool's side runs at the module's rate and stop bits
    // (stopRow as the module's register), so that a real module would
    // understand it. A connection that carries no line settings (a serial
    // server applies its own) always matches.
    virtual bool ToolLineMatches(long baud, int stopRow) const = 0;
};
