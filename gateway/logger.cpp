#include "gateway/logger.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace gateway {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long the writer sleeps when there is nothing to write, to tell what
// the keyed lines held back.
constexpr int kSweepMs = 1000;
constexpr int kPollSliceMs = 200;

std::string More(size_t more) { return more == 0 ? std::string() : " (and " + std::to_string(more) + " more like it)"; }

// Lines carry what others sent (a set's payload, a topic): a newline or an
// escape sequence in it would forge a line of the log or move a terminal's
// cursor, so each control character is written as \xNN.
std::string Escaped(const std::string& line) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Logger::Logger(int fd, std::string prefix, int64_t keyedEveryMs)
    : fd_(fd), prefix_(std::move(prefix)), keyedEveryMs_(keyedEveryMs) {
    thread_ = std::thread([this] { Run(); });
}

Logger::~Logger() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        stopByMs_ = NowMs() + kFlushMs;
    }
    changed_.notify_all();
    thread_.join();
}

void Logger::Line(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Queue(line);
    }
    changed_.notify_all();
}

void Logger::Keyed(const std::string& key, const std::string& line, const std::string& others) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t now = NowMs();
        if (keys_.size() >= kKeys && keys_.count(key) == 0) {
            // Held back under no key's name: the count says how many of
            // what, and the line after the window is its own.
            if (others_.lastMs != 0 && now - others_.lastMs < keyedEveryMs_) {
                ++others_.more;
                othersName_ = others;
                return;
            }
            TellOthers();
            Queue(line);
            others_.lastMs = now;
        } else {
            Seen& seen = keys_[key];
            if (seen.lastMs != 0 && now - seen.lastMs < keyedEveryMs_) {
                ++seen.more;
                seen.lastLine = line;
                return;
            }
            Queue(line + More(seen.more));
            seen.lastMs = now;
            seen.more = 0;
        }
    }
    changed_.notify_all();
}

void Logger::TellOthers() {
    if (others_.more > 0)
        Queue(std::to_string(others_.more) + " more " + othersName_);
    others_.more = 0;
}

void Logger::Flush(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return queue_.empty() && !writing_; });
}

void Logger::Queue(std::string line) {
    if (queue_.size() >= kQueueLines) {
        ++dropped_;
        return;
    }
    queue_.push_back(prefix_ + Escaped(line) + "\n");
}

void Logger::Run() {
    // A reader that went away costs the log, not the process: the write
    // fails with EPIPE instead of raising SIGPIPE.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait_for(lock, std::chrono::milliseconds(kSweepMs), [this] { return !queue_.empty() || stopping_; });
        // Keyed lines held back a whole minute with none after them are
        // told as a count, so that the last of a burst is not lost.
        // A key quiet for a whole window is forgotten: it would be written
        // at once anyway, and the table keeps room for keys still busy.
        const int64_t now = NowMs();
        for (auto it = keys_.begin(); it != keys_.end();) {
            Seen& seen = it->second;
            if (now - seen.lastMs < keyedEveryMs_) {
                ++it;
            } else if (seen.more > 0) {
                Queue(seen.lastLine + More(seen.more - 1));
                seen.lastMs = now;
                seen.more = 0;
                ++it;
            } else {
                it = keys_.erase(it);
            }
        }
        if (others_.more > 0 && now - others_.lastMs >= keyedEveryMs_) {
            TellOthers();
            others_.lastMs = now;
        }
        if (queue_.empty() && stopping_)
            return;
        std::string text;
        while (!queue_.empty()) {
            text += queue_.front();
            queue_.pop_front();
        }
        if (dropped_ > 0 && queue_.empty()) {
            text += prefix_ + std::to_string(dropped_) +
                    " log lines were dropped: the log's reader (journal, terminal, pipe) was not keeping up\n";
            dropped_ = 0;
        }
        if (text.empty())
            continue;
        writing_ = true;
        lock.unlock();
        Write(text);
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

bool Logger::Write(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        int64_t deadline = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            deadline = stopping_ ? stopByMs_ : 0;
        }
        if (deadline != 0 && NowMs() >= deadline)
            return false;
        pollfd p = {fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, kPollSliceMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        if ((p.revents & (POLLERR | POLLNVAL)) != 0)
            return false;
        // At most PIPE_BUF at once: a pipe that said it has room takes that
        // much without blocking.
        const ssize_t n = ::write(fd_, text.data() + at, std::min<size_t>(text.size() - at, PIPE_BUF));
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (n > 0)
            at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace gateway
