// Why a port would not open, for people: what the system's refusal means
// for a serial device (with who holds it and which group may open it) or
// for a serial server on the network.
#pragma once

#include <string>

#include "serial/portinfo.h"

namespace portproblem {

// refusal: the serial library's result for opening port number (whose
// device path or tcp:// address is device).
std::string OpenProblem(int number, const std::string& device, int refusal);

// What would let this user open the device, for people: "sudo usermod -aG
// dialout $USER, then log in again", or the way to a group that may.
std::string PermissionAdvice(const portinfo::PermissionHelp& help);

}  // namespace portproblem
