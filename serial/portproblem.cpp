/*
 * Turns the result code of a failed open into a phrase for people. OpenProblem picks the path by
 * the device text: a network address is explained from the code and the address alone, while a
 * serial device is first looked up through portinfo::Describe for its holders and permissions.
 * That lookup happens after the refusal, so it shows the device as it is now, which may differ
 * from the moment of the open. The phrases start in lower case and end without a full stop, ready
 * to follow other text.
 */
#include "serial/portproblem.h"

#include <sys/stat.h>

#include "serial/pcomm.h"
#include "serial/portinfo.h"
#include "serial/portmap.h"
#include "serial/tcpline.h"

namespace portproblem {

namespace {

// Why a serial server on the network could not be reached.
std::string NetworkProblem(const std::string& device, int refusal) {
    // Checked before the code, because without a valid address there is no host or port to name.
    const auto address = portmap::ParseNetworkAddress(device);
    if (!address)
        return "not a serial server address; write it tcp://HOST:PORT with PORT 1 to 65535";
    const std::string where = portmap::HostPort(*address);
    switch (refusal) {
    case pcomm::kRefused:
        return "connection refused by " + where + "; is the serial server on and is this its port?";
    case pcomm::kTimedOut:
        // Integer division gives whole seconds, so 2500 ms would read as 2.
        return "no answer from " + where + " within " + std::to_string(tcpline::kConnectTimeoutMs / 1000) +
               " s; is the serial server on, and is the address right and reachable from here?";
    // Covers a name lookup that ran out of time as well as a failed one, hence the time limit in
    // the text. Only the host is named, as the port plays no part in finding it.
    case pcomm::kUnknownHost:
        return "cannot find or reach the host " + address->host + " (its name must be found within " +
               std::to_string(tcpline::kConnectTimeoutMs / 1000) + " s); check the address and the network";
    case pcomm::kNoPermission:
        return "the system does not allow connecting to " + where + " (a firewall?)";
    case pcomm::kDeviceGone:
        return "the serial server at " + where + " closed the connection";
    default:
        return "the system refused to connect to " + where;
    }
}

// Why a serial device could not be opened, with what the system tells of it.
std::string DeviceProblem(const portinfo::Port& p, int refusal) {
    switch (refusal) {
    case pcomm::kBusy: {
        std::string who;
        // Two holders build " (PID 812 minicom, PID 90 cat"; the closing bracket is added below.
        // With no holder visible, for instance because it is another user's program, the list is
        // left out and the sentence still reads whole.
        for (const auto& h : p.holders)
            who += (who.empty() ? " (PID " : ", PID ") + std::to_string(h.pid) + " " + h.name;
        return "it is held by another program" + (who.empty() ? std::string() : who + ")") +
               "; close that program first";
    }
    case pcomm::kNoPermission:
        return "permission denied; " + PermissionAdvice(p.permission);
    case pcomm::kBadPort:
        return "no serial device is there (missing or unplugged); check the cable and the port number";
    case pcomm::kNotTerminal:
        return "it is not a serial terminal";
    case pcomm::kDeviceGone:
        return "the device does not respond (unplugged?)";
    default:
        return "the system refused it";
    }
}

}  // namespace

// Each remedy gets its own wording around the same device description and udev rule. $USER stays
// literal so that the reader's shell fills it in.
std::string PermissionAdvice(const portinfo::PermissionHelp& help) {
    const std::string udevRule = "a udev rule such as SUBSYSTEM==\"tty\", GROUP=\"dialout\", MODE=\"0660\"";
    const std::string device =
        "the device (mode " + portinfo::ModeText(help.mode) + ", group " + help.deviceGroup + ")";
    switch (help.remedy) {
    case portinfo::Remedy::JoinGroup:
        return "the device's group " + help.group + " may use it: sudo usermod -aG " + help.group +
               " $USER, then log in again";
    case portinfo::Remedy::WidenGroup:
        // This remedy means the group has exactly one of the two rights, so the write bit alone
        // tells which: 0620 says "write it, not read it", 0640 the reverse.
        return device + " lets its group " + help.deviceGroup + " only " +
               ((help.mode & S_IWGRP) != 0 ? "write it, not read it" : "read it, not write it") + ", so joining " +
               help.deviceGroup + " is not enough; make it 0660 in a group such as dialout with " + udevRule +
               ", then join dialout and log in again";
    case portinfo::Remedy::AskOwner:
        return "the device is " + help.owner + "'s and no group may use it; ask " + help.owner +
               " to let you, or give it a group with " + udevRule + " and join that group";
    case portinfo::Remedy::NotTheMode:
        // No udev rule is offered, since a wider mode would change nothing here.
        return device +
               " lets everyone use it, so the refusal is not its mode's: look at its access list "
               "(getfacl), a security module (SELinux, AppArmor) or a container's device rules";
    // Leaves the switch for the closing text, which advises giving the device a group.
    case portinfo::Remedy::GiveDeviceAGroup:
    case portinfo::Remedy::None:
        break;
    }
    return "no group but root's may use " + device + "; give it a group that may with " + udevRule +
           ", then join that group and log in again";
}

std::string OpenProblem(int number, const std::string& device, int refusal) {
    if (portmap::IsNetworkAddress(device))
        return NetworkProblem(device, refusal);
    // number only labels the port record; the phrase is drawn from the device path and the
    // refusal.
    return DeviceProblem(portinfo::Describe(number, device), refusal);
}

}  // namespace portproblem
