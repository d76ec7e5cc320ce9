// What the system tells about a port's device without opening it: where it
// is, what adapter it is, who else has it open and whether this user may
// open it. Read from /dev, /dev/serial/by-id, sysfs and /proc.
#pragma once

#include <string>
#include <vector>

namespace portinfo {

enum class State {
    Free,          // there, and this user may open it
    InUse,         // there, and other programs have it open (see holders)
    NoPermission,  // there, but this user may not open it
    Missing,       // nothing at the path (unplugged, or never there)
    NotTerminal,   // something at the path that is no serial terminal (a file, /dev/null)
    Network,       // a tcp:// address: only connecting tells
};

// A program that has the device open.
struct Holder {
    int pid = 0;
    std::string name;
};

// What would let this user open a device the system does not let it open.
enum class Remedy {
    None,       // the device is not refused
    JoinGroup,  // its group may read and write it: join that group
    // Its group (not root's) may only read it or only write it, as a
    // terminal's tty group may only write: joining it is not enough, a udev
    // rule could make the device 0660 in a group to join then (dialout).
    WidenGroup,
    // No group but root's may: a udev rule could give the device a group
    // that may (dialout, as serial adapters usually have), to join then.
    GiveDeviceAGroup,
    AskOwner,  // it is a user's own, and no group may: its owner decides
    // Everyone may read and write it: the refusal is not the mode's but an
    // access list's, a security module's or a container's device rules.
    NotTheMode,
};

struct PermissionHelp {
    Remedy remedy = Remedy::None;
    std::string group;        // the group to join, for JoinGroup only
    std::string owner;        // for AskOwner
    unsigned mode = 0;        // the device's permission bits: 0620
    std::string deviceGroup;  // the group that owns the device, a number when it has no name
};

// The remedy for a device that refuses this user, from its mode and owners
// alone. A group is named to join only when it may read and write the device
// and is not root's: joining root's group would be no remedy but a hazard. Names
// are those of the system's files; an id without a name is given as a
// number, which usermod takes too.
PermissionHelp HelpFor(unsigned mode, unsigned ownerId, const std::string& owner, unsigned groupId,
                       const std::string& group);

// Permission bits as chmod takes them: "0620".
std::string ModeText(unsigned mode);

struct Port {
    int number = 0;
    std::string device;  // the path the port number resolves to
    std::string byId;    // its name under /dev/serial/by-id, when it has one
    // The USB adapter, from sysfs; empty for other devices.
    std::string vendorId, productId, manufacturer, product, serial;
    std::string group;  // the group that owns the device
    State state = State::Missing;
    PermissionHelp permission;    // what would help, when state is NoPermission
    std::vector<Holder> holders;  // other programs only, never this one
};

// Where the device is and what adapter it is: no state but NotTerminal,
// Missing or Network, no holders. Never opens the device.
Port Identify(int number, const std::string& device);
// Identify, with the state and the other programs that hold it.
Port Describe(int number, const std::string& device);

// The other programs that have each device open, in one look through /proc:
// one list for each device, in the order given; none for a device that is
// no serial terminal (/dev/null is open in most programs). Other users' programs are
// seen only by root. The simulator that published a port (a link in the
// runtime folder) keeps the port's side of its pseudo-terminal open so the
// line never hangs up; it is known by the pseudo-terminal's other side,
// which it holds too, and is no holder of the port it serves.
std::vector<std::vector<Holder>> HoldersOf(const std::vector<std::string>& devices);

// Whether the device numbered major:minor is a terminal, by the kernel's
// table of tty drivers (/proc/tty/drivers: name, path, major, minors or a
// range of them, type). A device is asked by its numbers rather than by
// opening it: an open raises a serial adapter's control lines.
bool InTtyDrivers(const std::string& drivers, unsigned major, unsigned minor);

// Whether something is at the path worth listing: a device with hardware
// behind it (a built-in serial port with no chip is not), or a tcp:// address.
bool Present(const std::string& device);

// The name a device keeps across unplug and replug: its by-id name, or its
// path when it has none.
std::string Identity(const Port& p);

// One line for people: path, by-id name and adapter.
std::string Summary(const Port& p);

// "free", "in use", "no permission", "missing", "not a serial terminal",
// "network".
const char* StateName(State s);

}  // namespace portinfo
