// What the tool advises when the system will not let this user open a
// serial device: a group to join only when that group may use the device;
// and who holds a device, where the simulator that serves a port is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "serial/portinfo.h"
#include "serial/portmap.h"
#include "serial/portproblem.h"

namespace {

using portinfo::Remedy;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PermissionHelp, AGroupIsNamedOnlyWhenItMayUseTheDevice) {
    const struct {
        const char* device;
        unsigned mode, uid;
        const char* owner;
        unsigned gid;
        const char* group;
        Remedy remedy;
        const char* named;  // the group to join, or the owner to ask
    } cases[] = {
        {"crw------- root root", 0600, 0, "root", 0, "root", Remedy::GiveDeviceAGroup, ""},
        {"crw-rw---- root root", 0660, 0, "root", 0, "root", Remedy::GiveDeviceAGroup, ""},
        {"crw-rw---- root dialout", 0660, 0, "root", 20, "dialout", Remedy::JoinGroup, "dialout"},
        {"crw-rw-r-- root uucp", 0664, 0, "root", 14, "uucp", Remedy::JoinGroup, "uucp"},
        {"crw-r----- root dialout: the group may only read", 0640, 0, "root", 20, "dialout", Remedy::WidenGroup, ""},
        {"crw--w---- root tty: the group may only write", 0620, 0, "root", 5, "tty", Remedy::WidenGroup, ""},
        {"crw--w---- alice tty: a user's own terminal", 0620, 1000, "alice", 5, "tty", Remedy::AskOwner, "alice"},
        {"crw--w---- root root", 0620, 0, "root", 0, "root", Remedy::GiveDeviceAGroup, ""},
        {"crw-rw-rw- root dialout: everyone may", 0666, 0, "root", 20, "dialout", Remedy::NotTheMode, ""},
        {"crw------- alice alice", 0600, 1000, "alice", 1000, "alice", Remedy::AskOwner, "alice"},
        {"crw-rw---- alice plugdev", 0660, 1000, "alice", 46, "plugdev", Remedy::JoinGroup, "plugdev"},
        {"crw-rw---- root 1234, a group with no name", 0660, 0, "root", 1234, "", Remedy::JoinGroup, "1234"},
        {"crw------- 1001 1001, an owner with no name", 0600, 1001, "", 1001, "", Remedy::AskOwner, "1001"},
        {"crw-rw---- root, a group named root but not gid 0", 0660, 0, "root", 77, "root", Remedy::GiveDeviceAGroup,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const auto help = portinfo::HelpFor(S_IFCHR | c.mode, c.uid, c.owner, c.gid, c.group);
        EXPECT_EQ(help.remedy, c.remedy);
        const std::string advice = portproblem::PermissionAdvice(help);
        switch (c.remedy) {
        case Remedy::JoinGroup:
            EXPECT_EQ(help.group, c.named);
            EXPECT_TRUE(Contains(advice, std::string("sudo usermod -aG ") + c.named + " $USER")) << advice;
            break;
        case Remedy::AskOwner:
            EXPECT_TRUE(help.group.empty());
            EXPECT_EQ(help.owner, c.named);
            EXPECT_TRUE(Contains(advice, std::string("ask ") + c.named)) << advice;
            EXPECT_TRUE(Contains(advice, "udev rule")) << advice;
            break;
        case Remedy::NotTheMode:
            EXPECT_TRUE(help.group.empty());
            EXPECT_FALSE(Contains(advice, "udev rule")) << advice;
            break;
        default:
            EXPECT_TRUE(help.group.empty());
            EXPECT_TRUE(Contains(advice, "udev rule")) << advice;
            break;
        }
        // Never advice to join the device owner's group when that group may
        // not use the device, and never root's group.
        EXPECT_FALSE(Contains(advice, "-aG root")) << advice;
        if (c.remedy != Remedy::JoinGroup && *c.group) {
            EXPECT_FALSE(Contains(advice, std::string("-aG ") + c.group + " ")) << advice;
        }
        if (c.remedy == Remedy::NotTheMode) {
            EXPECT_FALSE(Contains(advice, "usermod")) << advice;
        }
    }
}

// The hint says what the device's mode and group allow, and what would
// help: the whole text for each common way a device refuses.
TEST(PermissionHelp, TheHintSaysWhatTheModeAllowsAndWhatWouldHelp) {
    const std::string rule = "a udev rule such as SUBSYSTEM==\"tty\", GROUP=\"dialout\", MODE=\"0660\"";
    const struct {
        unsigned mode;
        const char* owner;
        const char* group;
        unsigned gid;
        std::string advice;
    } cases[] = {
        {0600, "root", "root", 0,
         "no group but root's may use the device (mode 0600, group root); give it a group that may with " + rule +
             ", then join that group and log in again"},
        {0620, "root", "tty", 5,
         "the device (mode 0620, group tty) lets its group tty only write it, not read it, so joining tty is not "
         "enough; make it 0660 in a group such as dialout with " +
             rule + ", then join dialout and log in again"},
        {0640, "root", "dialout", 20,
         "the device (mode 0640, group dialout) lets its group dialout only read it, not write it, so joining "
         "dialout is not enough; make it 0660 in a group such as dialout with " +
             rule + ", then join dialout and log in again"},
        // The user is no member: a member would be let in.
        {0660, "root", "dialout", 20,
         "the device's group dialout may use it: sudo usermod -aG dialout $USER, then log in again"},
        {0666, "root", "dialout", 20,
         "the device (mode 0666, group dialout) lets everyone use it, so the refusal is not its mode's: look at its "
         "access list (getfacl), a security module (SELinux, AppArmor) or a container's device rules"},
        {0660, "root", "", 4321, "the device's group 4321 may use it: sudo usermod -aG 4321 $USER, then log in again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(portinfo::ModeText(c.mode) + " " + c.owner + ":" + c.group);
        const auto help = portinfo::HelpFor(S_IFCHR | c.mode, 0, c.owner, c.gid, c.group);
        EXPECT_EQ(portproblem::PermissionAdvice(help), c.advice);
    }
    EXPECT_EQ(portinfo::ModeText(S_IFCHR | 04755), "4755");
}

// Devices by their numbers in the kernel's table of tty drivers, as
// /proc/tty/drivers gives it: one minor, or a range of them.
TEST(Terminals, TheKernelsTtyDriversTellATerminalByItsNumbers) {
    const std::string drivers =
        "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
        "/dev/console         /dev/console    5       1 system:console\n"
        "/dev/ptmx            /dev/ptmx       5       2 system\n"
        "usbserial            /dev/ttyUSB   188 0-511 serial\n"
        "acm                  /dev/ttyACM   166 0-255 serial\n"
        "serial               /dev/ttyS       4 64-111 serial\n"
        "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
        "unknown              /dev/tty        4 1-63 console\n";
    const struct {
        const char* device;
        unsigned major, minor;
        bool terminal;
    } cases[] = {
        {"/dev/ttyUSB0", 188, 0, true}, {"/dev/ttyUSB511", 188, 511, true},
        {"188:512", 188, 512, false},   {"/dev/ttyACM3", 166, 3, true},
        {"/dev/ttyS0", 4, 64, true},    {"/dev/ttyS47", 4, 111, true},
        {"/dev/tty0", 4, 0, false},     {"/dev/tty1", 4, 1, true},
        {"/dev/pts/7", 136, 7, true},   {"/dev/tty", 5, 0, true},
        {"5:3", 5, 3, false},           {"/dev/null", 1, 3, false},
        {"/dev/zero", 1, 5, false},     {"/dev/fuse", 10, 229, false},
        {"/dev/nvme0", 241, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portinfo::InTtyDrivers(drivers, c.major, c.minor), c.terminal) << c.device;
    EXPECT_FALSE(portinfo::InTtyDrivers("", 188, 0));
    EXPECT_FALSE(portinfo::InTtyDrivers("broken line\n/dev/x /dev/x x 0-9 serial\n", 188, 0));
}

// A child process that does its part, answers one line and stays until the
// test lets it go.
class Child {
public:
    explicit Child(const std::function<std::string()>& part) {
        int answer[2];
        if (pipe(answer) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            const std::string said = part() + "\n";
            (void)!write(answer[1], said.data(), said.size());
            pause();
            _exit(0);
        }
        close(answer[1]);
        char c;
        while (read(answer[0], &c, 1) == 1 && c != '\n')
            said_ += c;
        close(answer[0]);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Pid() const { return pid_; }
    const std::string& Said() const { return said_; }

private:
    int pid_ = -1;
    std::string said_;
};

// A new pseudo-terminal's master side and its slave's path; -1 on failure.
int NewPseudoTerminal(std::string& slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return -1;
    slave = ptsname(master);
    return master;
}

// A runtime folder of this test's own, where its "simulator" publishes.
class RuntimeFolder {
public:
    RuntimeFolder() {
        if (const char* was = getenv("XDG_RUNTIME_DIR"))
            was_ = was;
        char name[] = "/tmp/portinfo-test-XXXXXX";
        if (mkdtemp(name)) {
            root_ = name;
            setenv("XDG_RUNTIME_DIR", name, 1);
            mkdir((root_ + "/trm4820").c_str(), 0700);
            mkdir(portmap::RuntimeLinkFolder().c_str(), 0700);
        }
    }
    ~RuntimeFolder() {
        if (root_.empty())
            return;
        const std::string rm = "rm -rf '" + root_ + "'";
        (void)!system(rm.c_str());
        if (was_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", was_.c_str(), 1);
    }

private:
    std::string root_;
    std::string was_;
};

TEST(Holders, TheSimulatorServingItsPublishedPortIsNoHolderButAnotherProgramIs) {
    RuntimeFolder runtime;
    const std::string link = portmap::RuntimeLinkPath(7);
    // As the simulator does: both sides of a pseudo-terminal open, the
    // slave's published as COM7.
    Child server([&] {
        std::string slave;
        if (NewPseudoTerminal(slave) < 0 || open(slave.c_str(), O_RDWR | O_NOCTTY) < 0 ||
            symlink(slave.c_str(), link.c_str()) != 0)
            return std::string();
        return slave;
    });
    ASSERT_FALSE(server.Said().empty());
    std::string mine;
    const int myMaster = NewPseudoTerminal(mine);
    ASSERT_GE(myMaster, 0);
    const int mySlave = open(mine.c_str(), O_RDWR | O_NOCTTY);  // this program's own open is never told
    ASSERT_GE(mySlave, 0);

    const std::vector<std::string> devices = {link, "/dev/ttyUSB-not-there", mine};
    auto holders = portinfo::HoldersOf(devices);
    ASSERT_EQ(holders.size(), 3u);
    for (const auto& h : holders)
        EXPECT_TRUE(h.empty());
    EXPECT_EQ(portinfo::Describe(7, link).state, portinfo::State::Free);

    // Another program at the published port, itself serving a
    // pseudo-terminal of its own, and opening this program's too.
    Child other([&] {
        std::string own;
        if (NewPseudoTerminal(own) < 0 || open(link.c_str(), O_RDWR | O_NOCTTY) < 0 ||
            open(mine.c_str(), O_RDWR | O_NOCTTY) < 0)
            return std::string("failed");
        return std::string("ok");
    });
    ASSERT_EQ(other.Said(), "ok");
    holders = portinfo::HoldersOf(devices);
    ASSERT_EQ(holders.size(), 3u);
    ASSERT_EQ(holders[0].size(), 1u);
    EXPECT_EQ(holders[0][0].pid, other.Pid());
    EXPECT_TRUE(holders[1].empty());
    ASSERT_EQ(holders[2].size(), 1u);
    EXPECT_EQ(holders[2][0].pid, other.Pid());
    const portinfo::Port described = portinfo::Describe(7, link);
    EXPECT_EQ(described.state, portinfo::State::InUse);
    ASSERT_EQ(described.holders.size(), 1u);
    EXPECT_EQ(described.holders[0].pid, other.Pid());
    close(mySlave);
    close(myMaster);
}

// A [Ports] entry may name any path: a character device that is no
// terminal is told as such, and nobody is looked for who has it open
// (/dev/null is open in most programs). A terminal's holders still are.
TEST(Terminals, ADeviceThatIsNoTerminalIsToldSoAndNotLookedIntoForHolders) {
    Child opener([] { return open("/dev/null", O_RDWR) >= 0 ? std::string("ok") : std::string("failed"); });
    ASSERT_EQ(opener.Said(), "ok");
    const portinfo::Port null = portinfo::Describe(44, "/dev/null");
    EXPECT_EQ(null.state, portinfo::State::NotTerminal);
    EXPECT_STREQ(portinfo::StateName(null.state), "not a serial terminal");
    EXPECT_TRUE(null.holders.empty());
    EXPECT_EQ(portinfo::Identify(44, "/dev/null").state, portinfo::State::NotTerminal);

    std::string slave;
    const int master = NewPseudoTerminal(slave);
    ASSERT_GE(master, 0);
    Child holder([&] { return open(slave.c_str(), O_RDWR | O_NOCTTY) >= 0 ? std::string("ok") : std::string(); });
    ASSERT_EQ(holder.Said(), "ok");
    const auto holders = portinfo::HoldersOf({"/dev/null", slave});
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_TRUE(holders[0].empty());
    ASSERT_EQ(holders[1].size(), 1u);
    EXPECT_EQ(holders[1][0].pid, holder.Pid());
    EXPECT_EQ(portinfo::Describe(45, slave).state, portinfo::State::InUse);
    close(master);
}

}  // namespace
