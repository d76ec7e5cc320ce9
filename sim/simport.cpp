/*
 * Opens a pseudo-terminal, keeps its master side for the simulator and publishes the slave device
 * through a symbolic link that belongs to the COM number. Plug sets up both descriptors and the
 * link, Read and Write work on the master, and Unplug takes everything down; the destructor and a
 * renewed Plug go through Unplug too. The line settings the tool chose are read back through the
 * master.
 */
#include "sim/simport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/portmap.h"
#include "serial/speeds.h"

namespace {

// Creates "/a/b/c" as "/a", "/a/b" and then itself. Results for the parents are ignored, because a
// missing parent makes the last mkdir fail as well; a folder that exists counts as success.
bool MakeFolders(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while ((pos = path.find('/', pos + 1)) != std::string::npos) {
        partial = path.substr(0, pos);
        mkdir(partial.c_str(), 0700);
    }
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

SimPort::~SimPort() { Unplug(); }

bool SimPort::Plug(std::string& error) {
    Unplug();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    device_ = ptsname(master_);
    slaveKeeper_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slaveKeeper_ >= 0) {
        struct termios tio;
        tcgetattr(slaveKeeper_, &tio);
        // In raw mode the terminal neither echoes the simulator's bytes back to it nor translates
        // any, such as CR, before the tool sets its own mode.
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(slaveKeeper_, TCSANOW, &tio);
    }
    const std::string folder = portmap::RuntimeLinkFolder();
    if (!MakeFolders(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    link_ = portmap::RuntimeLinkPath(port_);
    // symlink fails on an existing name, so a link left behind has to go first.
    unlink(link_.c_str());
    if (symlink(device_.c_str(), link_.c_str()) != 0) {
        error = "cannot create " + link_ + ": " + std::strerror(errno);
        // Cleared so that Unplug does not remove a name this object failed to create.
        link_.clear();
        return false;
    }
    return true;
}

void SimPort::Unplug() {
    if (!link_.empty())
        unlink(link_.c_str());
    link_.clear();
    if (slaveKeeper_ >= 0)
        close(slaveKeeper_);
    if (master_ >= 0)
        close(master_);
    slaveKeeper_ = master_ = -1;
}

std::string SimPort::Where() const { return "COM" + std::to_string(port_) + " -> " + device_; }

ssize_t SimPort::Read(uint8_t* buffer, size_t size) {
    const ssize_t n = read(master_, buffer, size);
    return n > 0 ? n : 0;  // the kept slave side never lets the line hang up
}

void SimPort::Write(const uint8_t* bytes, size_t size) {
    if (master_ >= 0)
        (void)!write(master_, bytes, size);
}

bool SimPort::ToolLineMatches(long baud, int stopRow) const {
    const bool twoStop = LineTwoStopBits();
    // Row 0 needs one stop bit and row 2 needs two; row 1 matches neither.
    const bool stopOk = (stopRow == 0 && !twoStop) || (stopRow == 2 && twoStop);
    return LineBaud() == baud && stopOk;
}

long SimPort::LineBaud() const {
    struct termios tio;
    if (master_ < 0 || tcgetattr(master_, &tio) != 0)
        return 0;
    return speeds::BaudOf(cfgetospeed(&tio));
}

bool SimPort::LineTwoStopBits() const {
    struct termios tio;
    if (master_ < 0 || tcgetattr(master_, &tio) != 0)
        return false;
    return (tio.c_cflag & CSTOPB) != 0;
}

int SimPort::FreePort(const portmap::OverrideLookup& overrides) {
    for (int port = 1; port <= 16; ++port) {
        struct stat st;
        if (stat(portmap::DefaultDevice(port).c_str(), &st) == 0)
            continue;
        if (overrides && !overrides(port).empty())
            continue;
        // stat follows the link, so one whose device is gone does not occupy the number.
        if (stat(portmap::RuntimeLinkPath(port).c_str(), &st) == 0)  // another live simulator
            continue;
        return port;
    }
    return 0;
}
