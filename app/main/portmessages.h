// The window's monitor lines about its ports: why one does not open, that
// the open one went away, that it came back, and that it was reopened at
// another line.
#pragma once

#include <string>

#include "serial/portinfo.h"

namespace portmessages {

// result: the serial library's refusal of the open.
std::string Refused(const portinfo::Port& p, int result);
// Why, without the port's name: "已被其他程序独占: PID 812 minicom".
std::string Reason(const portinfo::Port& p, int result);
// The rate is not one the port object can set.
std::string RateRefused(const portinfo::Port& p, int rate);
// willReopen: the window reopens it when the same adapter returns.
std::string Lost(const portinfo::Port& p, bool willReopen);
std::string Reopened(const portinfo::Port& p, const std::string& line);
// The port reopened at another line, chosen for the module it serves.
std::string ReopenedAt(int port, const std::string& line);

// A port list entry's tip: the device, its by-id name and the USB adapter.
std::string Tip(const portinfo::Port& p);
// The tip of an entry that other programs hold: Tip and who holds it.
std::string HeldTip(const portinfo::Port& p);

}  // namespace portmessages
