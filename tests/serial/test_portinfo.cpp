// What the tool advises when the system will not let this user open a
// serial device: a group to join only when that group may use the device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "serial/portinfo.h"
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
        {"crw-r----- root dialout: the group may only read", 0640, 0, "root", 20, "dialout", Remedy::GiveDeviceAGroup,
         ""},
        {"crw--w---- root tty: the group may only write", 0620, 0, "root", 5, "tty", Remedy::GiveDeviceAGroup, ""},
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
    }
}

}  // namespace
