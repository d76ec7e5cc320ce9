// The gateway's log, written to a file descriptor (standard error) by a
// thread of its own, so that no bus or broker thread ever waits on it: a
// journal that stalls or a pipe nobody reads costs lines, never polls. Lines
// wait in a bounded queue; when it is full they are dropped and counted, and
// once the writer catches up it says how many. Lines given with a key (a
// refused set, say) are written at most once a minute per key; the next one
// after that, or the last one held back when no other came, says how many
// more like it there were. Past kKeys keys at once, the lines of further
// keys share one window of their own and are told as "N more" of what the
// caller calls them, never as more of one of them. Control characters in a
// line are escaped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace gateway {

class Logger {
public:
    static constexpr size_t kQueueLines = 1000;
    static constexpr int64_t kKeyedEveryMs = 60000;
    // Keys remembered at once; lines of further keys share one window, so
    // that a flood of distinct keys cannot grow the memory. A key quiet for
    // a window is forgotten.
    static constexpr size_t kKeys = 1000;
    // How long the end waits for the writer to empty the queue.
    static constexpr int kFlushMs = 2000;

    // Each line is written as prefix, the line and a newline.
    Logger(int fd, std::string prefix, int64_t keyedEveryMs = kKeyedEveryMs);
    ~Logger();  // flushes, waiting at most kFlushMs
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Thread-safe; never waits on the output.
    void Line(const std::string& line);
    // others names the lines of keys past the table, for the count that
    // stands for those held back ("N more refused sets on other topics").
    void Keyed(const std::string& key, const std::string& line,
               const std::string& others = "keyed lines of other keys");
    // Waits until every line queued so far is written, or timeoutMs passed.
    void Flush(int timeoutMs);

private:
    struct Seen {
        int64_t lastMs = 0;
        size_t more = 0;  // lines of this key not written since
        std::string lastLine;
    };

    void Queue(std::string line);  // under mutex_
    void TellOthers();             // under mutex_: the count of others_ held back, if any
    void Run();
    // Writes the whole text unless the output fails, or stays unwritable
    // past the end's deadline; whether it was written.
    bool Write(const std::string& text);

    const int fd_;
    const std::string prefix_;
    const int64_t keyedEveryMs_;
    std::thread thread_;

    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    size_t dropped_ = 0;
    bool writing_ = false;  // a line taken from the queue is being written
    bool stopping_ = false;
    int64_t stopByMs_ = 0;
    std::map<std::string, Seen> keys_;
    // The lines of keys past the table: one window for all of them, and
    // what they were called.
    Seen others_;
    std::string othersName_;
};

}  // namespace gateway
