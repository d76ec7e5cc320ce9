/*
 * Works out what stands at a device path from stat, sysfs and /proc alone. Identify settles what
 * the path is and which adapter it belongs to; Describe starts from that result and adds the
 * holders, the access check and, on refusal, the remedy from HelpFor. Paths are compared only
 * after links are resolved, because sysfs and /proc use the kernel's own names, and a lookup that
 * fails yields an empty string that later steps take as "nothing known". No results are kept
 * between calls, so each answer is a snapshot that may be out of date by the time it is used.
 */
#include "serial/portinfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "serial/portmap.h"

namespace portinfo {

namespace {

// Resolves every link in the path; empty when some part does not exist, as with a link left behind
// by an unplugged device.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first line of a small text file; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Names in a folder, without "." and "..".
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, so a process that ended or belongs to
    // another user simply shows no files.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

std::string ByIdName(const std::string& real) {
    const std::string folder = "/dev/serial/by-id";
    for (const auto& name : Entries(folder)) {
        // The entries are links to the kernel's device node, so both sides must be resolved paths
        // to compare equal.
        if (RealPath(folder + "/" + name) == real)
            return name;
    }
    return {};
}

// The USB device above the terminal in sysfs carries the adapter's identity.
void ReadUsbIdentity(const std::string& real, Port& p) {
    // The "device" link must be resolved first: cutting the last part off the link's own path
    // would climb the class folder instead of the hardware tree. For a folder ending in
    // 1-2/1-2:1.0/ttyUSB0 the loop tries ttyUSB0, then 1-2:1.0, and finds idVendor in 1-2. An
    // unresolved link gives an empty path and skips the loop.
    std::string dir = RealPath("/sys/class/tty/" + BaseName(real) + "/device");
    for (int up = 0; up < 6 && dir.size() > 1; ++up) {
        if (access((dir + "/idVendor").c_str(), R_OK) == 0) {
            // An attribute the adapter does not supply has no file here, and its field stays
            // empty.
            p.vendorId = FirstLine(dir + "/idVendor");
            p.productId = FirstLine(dir + "/idProduct");
            p.manufacturer = FirstLine(dir + "/manufacturer");
            p.product = FirstLine(dir + "/product");
            p.serial = FirstLine(dir + "/serial");
            return;
        }
        dir = dir.substr(0, dir.rfind('/'));
    }
}

// False for empty text, signs and spaces, so it can guard the number conversions and pick the
// process folders out of /proc.
bool IsDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// The whole of a small file the kernel writes; empty when it cannot be read.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the character device a stat describes is a terminal: by the
// kernel's tty drivers, else by its class in sysfs. When neither can be
// read it counts as one, and opening it will tell.
bool IsTerminal(const struct stat& st) {
    if (!S_ISCHR(st.st_mode))
        return false;
    // st_rdev is the number of the device the node stands for; st_dev would be that of the file
    // system holding the node.
    const unsigned major = ::major(st.st_rdev), minor = ::minor(st.st_rdev);
    const std::string drivers = FileText("/proc/tty/drivers");
    if (!drivers.empty())
        return InTtyDrivers(drivers, major, minor);
    const std::string subsystem =
        RealPath("/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor) + "/subsystem");
    return subsystem.empty() || BaseName(subsystem) == "tty";
}

bool IsTerminalAt(const std::string& device) {
    struct stat st;
    return stat(device.c_str(), &st) == 0 && IsTerminal(st);
}

// The permission remedy for the device at path, as stat tells it now.
PermissionHelp HelpForDevice(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return {};
    // An id without an entry gives null here; the empty name passed on makes HelpFor fall back to
    // the number.
    const passwd* pw = getpwuid(st.st_uid);
    const group* gr = getgrgid(st.st_gid);
    return HelpFor(st.st_mode, st.st_uid, pw ? pw->pw_name : "", st.st_gid, gr ? gr->gr_name : "");
}

// "/dev/pts/7" gives 7; -1 for a path that is no pseudo-terminal's.
int PseudoTerminalIndex(const std::string& real) {
    const std::string folder = "/dev/pts/";
    // A path shorter than the folder compares unequal, so substr runs only once the prefix has
    // matched. The digits check turns away /dev/pts/ptmx.
    if (real.compare(0, folder.size(), folder) != 0 || !IsDigits(real.substr(folder.size())))
        return -1;
    return std::atoi(real.c_str() + folder.size());
}

// The index of the pseudo-terminal whose master side a process's open file
// is, as the kernel gives it in the file's fdinfo; -1 for any other file.
int MasterIndex(const std::string& pidFolder, const std::string& fd, const std::string& target) {
    const std::string ptmx = "ptmx";
    // The suffix matches both /dev/ptmx and /dev/pts/ptmx, and spares reading fdinfo for every
    // other open file.
    if (target.size() < ptmx.size() || target.compare(target.size() - ptmx.size(), ptmx.size(), ptmx) != 0)
        return -1;
    std::ifstream info(pidFolder + "/fdinfo/" + fd);
    const std::string key = "tty-index:";
    for (std::string line; std::getline(info, line);) {
        // atoi skips the blank after the key, so "tty-index:" followed by a tab and 7 gives 7.
        if (line.compare(0, key.size(), key) == 0)
            return std::atoi(line.c_str() + key.size());
    }
    return -1;
}

bool Published(const std::string& device) {
    // The closing slash keeps a sibling folder whose name merely starts the same from matching.
    // The device is compared as given, because resolving the link would lead out of this folder.
    const std::string folder = portmap::RuntimeLinkFolder() + "/";
    return device.compare(0, folder.size(), folder) == 0;
}

}  // namespace

// Resolves the devices first, then walks every process's open files once, comparing each link
// target with all devices. The result has one list for each device even when nothing is found, so
// callers may index it by the position in devices.
std::vector<std::vector<Holder>> HoldersOf(const std::vector<std::string>& devices) {
    std::vector<std::vector<Holder>> holders(devices.size());
    std::vector<std::string> reals;
    std::vector<int> servedIndex;  // the pseudo-terminal a publisher serves, or -1
    bool any = false;
    for (const auto& device : devices) {
        // An empty entry marks a device that is not to be looked for; it keeps the three vectors
        // in step by index.
        reals.push_back(IsTerminalAt(device) ? RealPath(device) : std::string());
        servedIndex.push_back(Published(device) ? PseudoTerminalIndex(reals.back()) : -1);
        any = any || !reals.back().empty();
    }
    if (!any)
        return holders;
    const int self = static_cast<int>(getpid());
    for (const auto& pid : Entries("/proc")) {
        if (!IsDigits(pid) || std::atoi(pid.c_str()) == self)
            continue;
        const std::string folder = "/proc/" + pid;
        // Both flags are collected over all of a process's files before judging it, because the
        // master side may be listed after the port's side.
        std::vector<bool> opens(devices.size()), serves(devices.size());
        // Other users' processes cannot be looked into unless we are root;
        // they are left out rather than guessed at.
        for (const auto& fd : Entries(folder + "/fd")) {
            char buffer[PATH_MAX];
            // readlink adds no terminating zero, so the returned length must build the string. It
            // fails when the file was closed or the process ended since the listing.
            const ssize_t n = readlink((folder + "/fd/" + fd).c_str(), buffer, sizeof buffer - 1);
            if (n <= 0)
                continue;
            const std::string target(buffer, static_cast<size_t>(n));
            const int master = MasterIndex(folder, fd, target);
            for (size_t i = 0; i < devices.size(); ++i) {
                if (!reals[i].empty() && target == reals[i])
                    opens[i] = true;
                if (master >= 0 && master == servedIndex[i])
                    serves[i] = true;
            }
        }
        std::string name;
        for (size_t i = 0; i < devices.size(); ++i) {
            if (!opens[i] || serves[i])
                continue;
            // Read only once a process proves to be a holder, and reused for its other devices.
            if (name.empty())
                name = FirstLine(folder + "/comm");
            holders[i].push_back({std::atoi(pid.c_str()), name});
        }
    }
    return holders;
}

// The order of the tests decides. Mode 0660 of root and dialout gives JoinGroup; 0620 of root and
// tty gives WidenGroup; the same 0620 owned by user 1000 gives AskOwner, as the owner is tested
// before the partial group rights. 0600 of root and root falls through to GiveDeviceAGroup.
PermissionHelp HelpFor(unsigned mode, unsigned ownerId, const std::string& owner, unsigned groupId,
                       const std::string& group) {
    PermissionHelp help;
    // Drops the file type bits that st_mode carries: 020620 becomes 0620.
    help.mode = mode & 07777;
    help.deviceGroup = group.empty() ? std::to_string(groupId) : group;
    const bool groupMay = (mode & S_IRGRP) != 0 && (mode & S_IWGRP) != 0;
    const bool groupMaySome = (mode & (S_IRGRP | S_IWGRP)) != 0;
    const bool rootsGroup = groupId == 0 || group == "root";
    if ((mode & S_IROTH) != 0 && (mode & S_IWOTH) != 0) {
        help.remedy = Remedy::NotTheMode;
    } else if (groupMay && !rootsGroup) {
        help.remedy = Remedy::JoinGroup;
        help.group = help.deviceGroup;
    } else if (ownerId != 0) {
        help.remedy = Remedy::AskOwner;
        help.owner = owner.empty() ? std::to_string(ownerId) : owner;
    } else if (groupMaySome && !rootsGroup) {
        help.remedy = Remedy::WidenGroup;
    } else {
        help.remedy = Remedy::GiveDeviceAGroup;
    }
    return help;
}

// Fills the digits from the right, three bits at a time: octal 0620 yields 0, 2, 6, 0 from last to
// first. Bits above the fourth digit are dropped.
std::string ModeText(unsigned mode) {
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, mode >>= 3)
        text[static_cast<size_t>(i)] = static_cast<char>('0' + (mode & 7));
    return text;
}

Port Identify(int number, const std::string& device) {
    Port p;
    p.number = number;
    p.device = device;
    if (portmap::IsNetworkAddress(device)) {
        p.state = State::Network;
        return p;
    }
    struct stat st;
    if (device.empty() || stat(device.c_str(), &st) != 0) {
        p.state = State::Missing;
        return p;
    }
    if (const group* g = getgrgid(st.st_gid))
        p.group = g->gr_name;
    if (!IsTerminal(st)) {
        p.state = State::NotTerminal;
        return p;
    }
    const std::string real = RealPath(device);
    p.byId = ByIdName(real);
    ReadUsbIdentity(real, p);
    // Free here means only that a terminal is there; Describe relies on it to go on and replaces
    // it after checking access and holders.
    p.state = State::Free;
    return p;
}

Port Describe(int number, const std::string& device) {
    Port p = Identify(number, device);
    if (p.state != State::Free)
        return p;
    p.holders = HoldersOf({device}).front();
    // AT_EACCESS checks with the effective ids, which an open would use too, instead of the real
    // ones. Refusal outranks use: a device that is both held and refused reports NoPermission,
    // with its holders still filled in.
    if (faccessat(AT_FDCWD, device.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        p.state = State::NoPermission;
        p.permission = HelpForDevice(device);
    } else {
        p.state = p.holders.empty() ? State::Free : State::InUse;
    }
    return p;
}

// For the line "serial /dev/ttyS 4 64-111 serial", major 4 with minor 65 is true. A minor outside
// the range does not end the search, since several drivers may share a major.
bool InTtyDrivers(const std::string& drivers, unsigned major, unsigned minor) {
    std::istringstream lines(drivers);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, path, majorWord, minors;
        if (!(words >> name >> path >> majorWord >> minors) || !IsDigits(majorWord) ||
            std::strtoul(majorWord.c_str(), nullptr, 10) != major)
            continue;
        // A single minor has no dash and serves as both ends of the range.
        const auto dash = minors.find('-');
        const std::string low = minors.substr(0, dash);
        const std::string high = dash == std::string::npos ? low : minors.substr(dash + 1);
        if (IsDigits(low) && IsDigits(high) && std::strtoul(low.c_str(), nullptr, 10) <= minor &&
            minor <= std::strtoul(high.c_str(), nullptr, 10))
            return true;
    }
    return false;
}

bool Present(const std::string& device) {
    if (portmap::IsNetworkAddress(device))
        return true;
    struct stat st;
    if (device.empty() || stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Built-in serial ports are all listed by the kernel; those whose chip
    // type reads 0 have no chip behind them.
    const std::string type = FirstLine("/sys/class/tty/" + BaseName(RealPath(device)) + "/type");
    // A device without a type file reads as empty and counts as present; only an explicit 0 rules
    // it out.
    return type != "0";
}

// Either result is a path that can itself be opened as the device.
std::string Identity(const Port& p) { return p.byId.empty() ? p.device : "/dev/serial/by-id/" + p.byId; }

// Puts the path, the by-id name and the adapter on separate lines, leaving out those not known.
// The adapter line needs a vendor id and looks like "USB 1234:abcd Maker Cable, serial 42".
std::string Summary(const Port& p) {
    std::string text = p.device;
    if (!p.byId.empty())
        text += "\n" + p.byId;
    if (!p.vendorId.empty()) {
        text += "\nUSB " + p.vendorId + ":" + p.productId;
        for (const std::string* part : {&p.manufacturer, &p.product})
            if (!part->empty())
                text += " " + *part;
        if (!p.serial.empty())
            text += ", serial " + p.serial;
    }
    return text;
}

const char* StateName(State s) {
    switch (s) {
    case State::Free:
        return "free";
    case State::InUse:
        return "in use";
    case State::NoPermission:
        return "no permission";
    case State::Missing:
        return "missing";
    case State::NotTerminal:
        return "not a serial terminal";
    case State::Network:
        return "network";
    }
    return "";
}

}  // namespace portinfo
