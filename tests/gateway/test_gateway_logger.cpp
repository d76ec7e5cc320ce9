// The gateway's log on a pipe: a reader that stalls costs lines, never the
// caller's time, and the dropped lines are counted; keyed lines are held back
// within their window and told as a count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "gateway/logger.h"

namespace {

using gateway::Logger;

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds_), 0);
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }

    // What the pipe holds after the writer had time to write.
    std::string ReadFor(int ms) {
        std::string text;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < until) {
            const ssize_t n = read(fds_[0], buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, static_cast<size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    int fds_[2] = {-1, -1};
};

TEST_F(LoggerTest, AStalledReaderCostsLinesAndIsToldHowMany) {
    ASSERT_GE(fcntl(fds_[1], F_SETPIPE_SZ, 4096), 0);
    constexpr int kLines = 5000;
    {
        Logger log(fds_[1], "gw: ");
        // Returns although nobody reads: the lines past the queue and the
        // pipe are dropped.
        for (int i = 0; i < kLines; ++i)
            log.Line("line " + std::to_string(i) + std::string(40, '.'));
        std::string text;
        for (std::string more = ReadFor(1000); !more.empty(); more = ReadFor(500))
            text += more;
        // Lines may be dropped again while the first notice is written, so
        // there may be more than one.
        const std::string said = " log lines were dropped";
        ASSERT_NE(text.find(said), std::string::npos) << text.substr(text.size() > 300 ? text.size() - 300 : 0);
        long dropped = 0;
        for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1)) {
            const size_t start = text.rfind("gw: ", at) + 4;
            dropped += std::stol(text.substr(start, at - start));
        }
        EXPECT_GT(dropped, 0);
        EXPECT_EQ(Count(text, "gw: line ") + static_cast<size_t>(dropped), static_cast<size_t>(kLines));
        EXPECT_NE(text.find("gw: line 0."), std::string::npos);
        // Lines after the notice are written as usual.
        log.Line("after");
        log.Flush(2000);
        EXPECT_NE(ReadFor(200).find("gw: after\n"), std::string::npos);
    }
}

// A reader that never comes does not hold the end: the destructor gives up
// on the pipe after its bounded wait (a hang here is the fault), having
// written what the pipe took.
TEST_F(LoggerTest, TheEndDoesNotWaitForAReaderThatNeverComes) {
    ASSERT_GE(fcntl(fds_[1], F_SETPIPE_SZ, 4096), 0);
    {
        Logger log(fds_[1], "gw: ");
        for (int i = 0; i < 500; ++i)
            log.Line(std::to_string(i) + std::string(100, 'x'));
    }
    const std::string text = ReadFor(100);
    EXPECT_EQ(text.rfind("gw: 0x", 0), 0u) << text.substr(0, 100);
    EXPECT_EQ(text.find("gw: 499x"), std::string::npos);
}

// A reader that went away costs the log, not the process: without care the
// write would raise SIGPIPE and end it. A socket, as the journal's stream
// is: unlike a pipe's, its closed end does not show as an error before the
// write is tried.
TEST_F(LoggerTest, AReaderThatWentAwayDoesNotEndTheProcess) {
    int journal[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, journal), 0);
    close(journal[0]);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        {
            Logger log(journal[1], "gw: ");
            log.Line("nobody reads this");
            log.Flush(2000);
        }
        _exit(0);
    }
    close(journal[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LoggerTest, KeyedLinesAreHeldBackWithinTheirWindowAndCounted) {
    Logger log(fds_[1], "", 300);
    for (int i = 1; i <= 5; ++i)
        log.Keyed("kiln/set/baud_rate", "refused " + std::to_string(i));
    log.Keyed("boiler/set/backlight", "other key");
    std::string text = ReadFor(200);
    EXPECT_EQ(text, "refused 1\nother key\n");
    // The last held back, with the count of the others, once the window
    // passed without another.
    text = ReadFor(1800);
    EXPECT_EQ(text, "refused 5 (and 3 more like it)\n");
    // After the window a line of the key is written at once.
    log.Keyed("boiler/set/backlight", "again");
    EXPECT_EQ(ReadFor(200), "again\n");
}

// What others sent (a set's payload) cannot forge a line of the log or
// drive the terminal.
TEST_F(LoggerTest, ControlCharactersAreEscaped) {
    Logger log(fds_[1], "gw: ");
    log.Line(
        "refused \"1\nstopped\" on kiln/set/x\x1b[2J\x7f, \xc2\xb0"
        "C kept");
    log.Flush(2000);
    EXPECT_EQ(ReadFor(100),
              "gw: refused \"1\\x0astopped\" on kiln/set/x\\x1b[2J\\x7f, \xc2\xb0"
              "C kept\n");
}

// Keys quiet for a window are forgotten, so that a gateway that once saw
// many distinct keys still writes the lines of a new one at once instead of
// holding them back under one shared key.
TEST_F(LoggerTest, QuietKeysAreForgotten) {
    Logger log(fds_[1], "", 200);
    for (size_t i = 0; i < Logger::kKeys; ++i)
        log.Keyed("key " + std::to_string(i), "first of " + std::to_string(i));
    log.Flush(5000);
    ReadFor(1500);  // the window passes and the writer sweeps
    log.Keyed("new a", "a");
    log.Keyed("new b", "b");
    log.Flush(2000);
    EXPECT_EQ(ReadFor(100), "a\nb\n");
}

// Past the table's bound, the lines of further keys are held back under no
// one key's name: the count says how many of what, rather than pinning
// them on the last one's topic. Keys in the table keep their own windows.
TEST_F(LoggerTest, KeysPastTheTableAreCountedApartNotUnderOneOfThem) {
    Logger log(fds_[1], "", 1000);
    for (size_t i = 0; i < Logger::kKeys; ++i)
        log.Keyed("key " + std::to_string(i), "first of " + std::to_string(i));
    log.Flush(5000);
    ASSERT_EQ(Count(ReadFor(100), "first of "), Logger::kKeys);
    for (int i = 0; i < 5; ++i)
        log.Keyed("topic " + std::to_string(i), "refused on topic " + std::to_string(i),
                  "refused sets on other topics");
    log.Keyed("key 7", "second of 7");
    EXPECT_EQ(ReadFor(300), "refused on topic 0\n");
    const std::string later = ReadFor(2500);
    EXPECT_NE(later.find("4 more refused sets on other topics\n"), std::string::npos) << later;
    EXPECT_NE(later.find("second of 7\n"), std::string::npos) << later;
    EXPECT_EQ(later.find("topic 4"), std::string::npos) << later;
    EXPECT_EQ(later.find("more like it"), std::string::npos) << later;
}

}  // namespace
