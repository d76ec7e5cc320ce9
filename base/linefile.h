// Files that only ever grow by whole lines: logs and records that a crash
// or an unplugged adapter must not leave with a line half written into the
// next one. Also the local time stamp they carry.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// "2026-12-15T09:30:00.250+01:00" in the local time zone (TZ).
std::string IsoLocalTime(int64_t timeMs);

class LineFile {
public:
    // The farthest back a last line's start is looked for; far longer than
    // any line of ours.
    static constexpr size_t kLongestLine = 64 * 1024;
    // Whether a last line that lacks only its line end is whole.
    using WholeLine = std::function<bool(const std::string& line)>;

    // Opens path for appending, created when missing; nothing, with the
    // reason in error, when it cannot be opened, is not a regular file, or
    // has no line end in its last kLongestLine bytes (no file of lines: it
    // is left as it is). A last line cut short by an earlier run (a full
    // disk, a crash) is removed, the file cut back to the end of its last
    // whole line: a reader would take a cut number for a reading.
    // RemovedCut() gives what went. A last line that whole says is whole
    // only gets its line end.
    static std::unique_ptr<LineFile> Open(const std::string& path, std::string& error, const WholeLine& whole = {});
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // Whether the file held nothing when opened.
    bool WasEmpty() const { return wasEmpty_; }
    // The cut last line removed on opening, without a line end; empty when
    // the file ended with a whole line.
    const std::string& RemovedCut() const { return removedCut_; }
    // One write per line where the system allows: the file never holds part
    // of a line that a later write completes out of order. False with the
    // reason in Error() when the line could not be written whole.
    bool WriteLine(const std::string& line);
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }

    // A removed line as it may be shown on one line: control characters
    // escaped, at most some 160 bytes.
    static std::string Shown(const std::string& text);

private:
    LineFile(int fd, std::string path, bool wasEmpty) : fd_(fd), path_(std::move(path)), wasEmpty_(wasEmpty) {}
    // Ends or removes a last line without its line end; false with the
    // reason in error_ when the file cannot be read or cut, or holds no
    // line end near its end.
    bool MendLastLine(off_t size, const WholeLine& whole);

    int fd_;
    std::string path_;
    bool wasEmpty_;
    std::string removedCut_;
    std::string error_;
};
