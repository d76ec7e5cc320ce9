// The simulator's side of a pseudo-terminal, published to the tool as a COM
// number through a link in the per-user runtime folder.
#pragma once

#include <string>

#include "serial/portmap.h"
#include "sim/connection.h"

class SimPort : public Connection {
public:
    explicit SimPort(int port) : port_(port) {}
    ~SimPort() override;
    // Opens a new pseudo-terminal and points the link of the port at it.
    bool Plug(std::string& error) override;
    // The device goes away: the link is removed and the tool's side hangs up.
    void Unplug() override;
    // "COM<n> -> <device>"
    std::string Where() const override;

    int Fd() const override { return master_; }
    ssize_t Read(uint8_t* buffer, size_t size) override;
    void Write(const uint8_t* bytes, size_t size) override;
    // A pseudo-terminal carries the bytes at any setting; the rate and
    // stop bits the tool set on its side are compared instead.
    bool ToolLineMatches(long baud, int stopRow) const override;

    const std::string& Device() const { return device_; }
    // The rate and stop bits the tool set on its side; 0 when unknown.
    long LineBaud() const;
    bool LineTwoStopBits() const;

    // The lowest of 1..16 with no default device, no override and no live link.
    static int FreePort(const portmap::OverrideLookup& overrides);

private:
    int port_;
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the line from hanging up between the tool's opens
    std::string device_;
    std::string link_;
};
