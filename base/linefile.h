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
    // Whether a line (without its line end) is of the kind.
    using LineTest = std::function<bool(const std::string& line)>;

    // What the files of one kind hold, so that a file of another program
    // is told from one of ours before anything is cut from or added to it.
    struct Kind {
        std::string name;       // "log", "record": "not a log of this tool"
        LineTest first;         // whether a first line is one such a file begins with
        std::string firstText;  // that line for people: "the header time,..."
        std::string remedy;     // what to do with another file: "choose another file"
        LineTest whole;         // whether a last line that lacks only its line end is whole; none: never
    };

    // Opens path for appending, created when missing; nothing, with the
    // reason in error, when it cannot be opened, is not a regular file,
    // has no line end in its last kLongestLine bytes (no file of lines), or
    // begins with a line that is not kind.first (a file of another
    // program): a refused file is left as it is, byte for byte. In a file
    // of ours, a last line cut short by an earlier run (a full disk, a
    // crash) is removed, the file cut back to the end of its last whole
    // line: a reader would take a cut number for a reading. RemovedCut()
    // gives what went. A last line that kind.whole says is whole only gets
    // its line end.
    static std::unique_ptr<LineFile> Open(const std::string& path, std::string& error, const Kind& kind);
    // Whether Open would take path as a file of the kind (missing, empty,
    // or beginning as one), read without writing a byte: a job that ends
    // by appending to it asks first, before it changes anything.
    static bool Takes(const std::string& path, std::string& error, const Kind& kind);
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
    // reason in Error() when the line could not be written whole. A file
    // that was empty is made empty again when its first line fails: one cut
    // line with no line end would be no file of lines to the next Open.
    bool WriteLine(const std::string& line);
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }

    // A removed line as it may be shown on one line: control characters
    // escaped, at most some 160 bytes.
    static std::string Shown(const std::string& text);

private:
    LineFile(int fd, std::string path, bool wasEmpty) : fd_(fd), path_(std::move(path)), wasEmpty_(wasEmpty) {}
    // Whether the file begins as one of the kind does; false with the
    // reason in error_ when it does not or cannot be read.
    bool BeginsAsOurs(off_t size, const Kind& kind);
    // Ends or removes a last line without its line end; false with the
    // reason in error_ when the file cannot be read or cut, or holds no
    // line end near its end.
    bool MendLastLine(off_t size, const LineTest& whole);

    int fd_;
    std::string path_;
    bool wasEmpty_;
    bool wrote_ = false;  // a whole line went in
    std::string removedCut_;
    std::string error_;
};
