// The simulator's side of a pseudo-terminal, published to the tool as a COM
// number through a link in the per-user runtime folder.
#pragma once

#include <string>

#include "serial/portmap.h"

class SimPort {
public:
    ~SimPort();
    // Opens a new pseudo-terminal and points the link of port at it.
    bool Plug(int port, std::string& error);
    // The device goes away: the link is removed and the tool's side hangs up.
    void Unplug();

    int Fd() const { return master_; }
    const std::string& Device() const { return device_; }
    // The rate and stop bits the tool set on its side; 0 when unknown.
    long LineBaud() const;
    bool LineTwoStopBits() const;

    // The lowest of 1..16 with no default device, no override and no live link.
    static int FreePort(const portmap::OverrideLookup& overrides);

private:
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the line from hanging up between the tool's opens
    std::string device_;
    std::string link_;
};
