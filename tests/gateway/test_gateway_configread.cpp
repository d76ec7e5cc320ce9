// The configuration file taken only once it has settled: each case acts on
// the file during the pauses between looks, as a writer would, and the
// read must end as a reader of the file would want.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gateway/configread.h"

namespace {

using gateway::SettleRead;

class SettleReadTest : public ::testing::Test {
public:
    // For the cases' writers as well.
    void SetUp() override {
        char name[] = "/tmp/gwsettle-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        path_ = dir_ + "/gw.conf";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void Put(const std::string& text, std::ios::openmode mode = std::ios::trunc) const {
        std::ofstream(path_, std::ios::binary | std::ios::out | mode) << text;
    }
    timespec MTime() const {
        struct stat st {};
        stat(path_.c_str(), &st);
        return st.st_mtim;
    }
    void SetMTime(const timespec& when) const {
        const timespec times[2] = {when, when};
        utimensat(AT_FDCWD, path_.c_str(), times, 0);
    }

    std::string dir_;
    std::string path_;
};

TEST_F(SettleReadTest, TakesTheFileOnlyOnceItStoppedChanging) {
    const std::string whole = "[mqtt]\nport = 1883\n\n[bench]\nport = COM1\nstations = 1:boiler\n";
    const std::string half = whole.substr(0, 19);  // cut after [mqtt]: it parses
    const struct {
        const char* name;
        std::string first;  // "" and absent: no file at the first look
        bool absent;
        // What happens to the file during the pause before look n (from 1).
        std::function<void(SettleReadTest&, int n)> during;
        SettleRead::Step step;
        int changes;
        int waits;
        std::string text;  // as taken
    } cases[] = {
        {"stable", whole, false, [](SettleReadTest&, int) {}, SettleRead::Step::Taken, 0, 1, whole},
        {"cut and stays so: the user's own", half, false, [](SettleReadTest&, int) {}, SettleRead::Step::Taken, 0, 1,
         half},
        {"growing: half, then the rest", half, false,
         [&](SettleReadTest& t, int n) {
             if (n == 1)
                 t.Put(whole.substr(half.size()), std::ios::app);
         },
         SettleRead::Step::Taken, 1, 2, whole},
        {"growing over three pauses", half, false,
         [&](SettleReadTest& t, int n) {
             if (n <= 3)
                 t.Put(whole.substr(0, half.size() + static_cast<size_t>(n) * 10));
         },
         SettleRead::Step::Taken, 3, 4, whole.substr(0, half.size() + 30)},
        {"changing at every look", half, false,
         [](SettleReadTest& t, int n) { t.Put("; " + std::to_string(n) + "\n", std::ios::app); },
         SettleRead::Step::Unsettled, gateway::kSettleTries, gateway::kSettleTries, ""},
        {"missing, then written (an editor that deletes first)", "", true,
         [&](SettleReadTest& t, int n) {
             if (n == 1)
                 t.Put(whole);
         },
         SettleRead::Step::Taken, 1, 2, whole},
        {"touched only: the time moved", whole, false,
         [](SettleReadTest& t, int n) {
             if (n == 1)
                 t.SetMTime({t.MTime().tv_sec + 1, t.MTime().tv_nsec});
         },
         SettleRead::Step::Taken, 1, 2, whole},
        {"same size and time, another text", whole, false,
         [&](SettleReadTest& t, int n) {
             if (n != 1)
                 return;
             const timespec was = t.MTime();
             std::string other = whole;
             other[other.size() - 2] = 'X';
             t.Put(other);
             t.SetMTime(was);
         },
         SettleRead::Step::Taken, 1, 2, whole.substr(0, whole.size() - 2) + "X\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path_);
        if (!c.absent)
            Put(c.first);
        SettleRead read(path_, 1024 * 1024);
        int waits = 0;
        std::vector<std::string> told;
        const SettleRead::Step step = gateway::ReadSettled(
            read,
            [&](int ms) {
                EXPECT_EQ(ms, gateway::kSettleMs);
                c.during(*this, ++waits);
                return true;
            },
            [&](const std::string& line) { told.push_back(line); });
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(read.Changes(), c.changes);
        EXPECT_EQ(waits, c.waits);
        if (c.step == SettleRead::Step::Taken) {
            ASSERT_TRUE(read.File().Ok()) << read.File().Text();
            EXPECT_EQ(read.File().text, c.text);
        }
        // Said once, when the file is first seen changing, however many
        // times it changes after.
        if (c.changes == 0) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], path_ + ": the file changed while being read; waiting for it to settle");
        }
    }
}

// A file that cannot be read, the same way at each look, is taken as it is:
// the caller's own reading tells why.
TEST_F(SettleReadTest, AFileThatStaysUnreadableIsTakenForItsReason) {
    SettleRead read(dir_ + "/none.conf", 1024);
    int waits = 0;
    EXPECT_EQ(gateway::ReadSettled(
                  read,
                  [&](int) {
                      ++waits;
                      return true;
                  },
                  [](const std::string&) {}),
              SettleRead::Step::Taken);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(read.File().problem, FileProblem::Missing);
}

// A stop during the pause ends the read without taking anything.
TEST_F(SettleReadTest, AWaitThatGivesUpLeavesTheFileUntaken) {
    Put("[mqtt]\n");
    SettleRead read(path_, 1024);
    EXPECT_EQ(gateway::ReadSettled(
                  read, [](int) { return false; }, [](const std::string&) {}),
              SettleRead::Step::Unsettled);
}

}  // namespace
