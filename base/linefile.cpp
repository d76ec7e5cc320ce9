#include "base/linefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

std::string IsoLocalTime(int64_t timeMs) {
    // Kept within 0 to 999 for times before 1970 too: -1 gives 999, and the seconds become (-1 -
    // 999) / 1000 = -1.
    const int64_t ms = ((timeMs % 1000) + 1000) % 1000;
    const time_t seconds = static_cast<time_t>((timeMs - ms) / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    const int offsetMin = static_cast<int>(local.tm_gmtoff / 60);
    const int absMin = offsetMin < 0 ? -offsetMin : offsetMin;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms),
                  offsetMin < 0 ? '-' : '+', absMin / 60, absMin % 60);
    return text;
}

std::unique_ptr<LineFile> LineFile::Open(const std::string& path, std::string& error, const Kind& kind) {
    // Told before the open as well as after it: opening a serial port named
    // by mistake would already switch its modem lines.
    struct stat named {};
    if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        error = path + ": not a regular file";
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<LineFile> file(new LineFile(fd, path, st.st_size == 0));
    if (st.st_size > 0 && (!file->BeginsAsOurs(st.st_size, kind) || !file->MendLastLine(st.st_size, kind.whole))) {
        error = file->Error();
        return nullptr;
    }
    return file;
}

bool LineFile::Takes(const std::string& path, std::string& error, const Kind& kind) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    LineFile file(fd, path, st.st_size == 0);
    if (st.st_size > 0 && !file.BeginsAsOurs(st.st_size, kind)) {
        error = file.Error();
        return false;
    }
    return true;
}

bool LineFile::BeginsAsOurs(off_t size, const Kind& kind) {
    std::string head(std::min(static_cast<size_t>(size), kLongestLine), '\0');
    if (pread(fd_, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) {
        error_ = path_ + ": cannot read its start";
        return false;
    }
    const size_t nl = head.find('\n');
    // A file that is one line without its line end is no file of lines,
    // which MendLastLine says; a first line longer than any of ours is no
    // line of ours.
    if (nl == std::string::npos ? static_cast<size_t>(size) <= kLongestLine : kind.first(head.substr(0, nl)))
        return true;
    error_ =
        path_ + ": not a " + kind.name + " of this tool (its first line is not " + kind.firstText + "); " + kind.remedy;
    return false;
}

bool LineFile::MendLastLine(off_t size, const LineTest& whole) {
    // One read of the end: a line of ours is far shorter than this, and a
    // file with no line end in it is no file of lines.
    const off_t from = size > static_cast<off_t>(kLongestLine) ? size - static_cast<off_t>(kLongestLine) : 0;
    std::string tail(static_cast<size_t>(size - from), '\0');
    if (pread(fd_, tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size())) {
        error_ = path_ + ": cannot read its end";
        return false;
    }
    if (tail.back() == '\n')
        return true;
    const size_t nl = tail.rfind('\n');
    if (nl == std::string::npos) {
        error_ = path_ + ": holds no line end in its last " + std::to_string(tail.size()) +
                 " bytes: not a file of lines this tool writes; choose another file";
        return false;
    }
    std::string cut = tail.substr(nl + 1);
    if (whole && whole(cut)) {
        // Whole but for its line end (an editor's save): ended, not lost.
        return WriteLine("");
    }
    if (ftruncate(fd_, from + static_cast<off_t>(nl) + 1) != 0) {
        error_ = path_ + ": " + std::strerror(errno);
        return false;
    }
    removedCut_ = std::move(cut);
    return true;
}

std::string LineFile::Shown(const std::string& text) {
    constexpr size_t kMost = 160;
    std::string shown;
    // A three-byte character starting at 159 has its second byte at 160, so end steps back to 159
    // and the character is left out whole.
    size_t end = std::min(text.size(), kMost);
    // Not inside a UTF-8 sequence.
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    for (size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (end < text.size())
        shown += "...";
    return shown;
}

LineFile::~LineFile() { ::close(fd_); }

bool LineFile::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = path_ + ": " + (n < 0 ? std::strerror(errno) : "nothing written");
            // Shrinking takes no room, so it works on a full disk too.
            if (wasEmpty_ && !wrote_ && ftruncate(fd_, 0) != 0)
                error_ += std::string(", and it could not be emptied again: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    wrote_ = true;
    return true;
}
