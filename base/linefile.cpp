#include "base/linefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

std::string IsoLocalTime(int64_t timeMs) {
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

std::unique_ptr<LineFile> LineFile::Open(const std::string& path, std::string& error) {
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
    if (st.st_size > 0 && !file->RemoveCutLine(st.st_size)) {
        error = file->Error();
        return nullptr;
    }
    return file;
}

bool LineFile::RemoveCutLine(off_t size) {
    char last = '\n';
    if (pread(fd_, &last, 1, size - 1) != 1) {
        error_ = path_ + ": cannot read its end";
        return false;
    }
    if (last == '\n')
        return true;
    // Backwards a block at a time to the last line end: the cut line is the
    // text after it, the whole file when it has none.
    std::string tail;
    off_t end = size;
    off_t keep = 0;
    char block[4096];
    while (end > 0) {
        const off_t from = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
        const auto want = static_cast<size_t>(end - from);
        if (pread(fd_, block, want, from) != static_cast<ssize_t>(want)) {
            error_ = path_ + ": cannot read its end";
            return false;
        }
        const std::string part(block, want);
        const size_t nl = part.rfind('\n');
        if (nl != std::string::npos) {
            keep = from + static_cast<off_t>(nl) + 1;
            tail = part.substr(nl + 1) + tail;
            break;
        }
        tail = part + tail;
        end = from;
    }
    if (ftruncate(fd_, keep) != 0) {
        error_ = path_ + ": " + std::strerror(errno);
        return false;
    }
    removedCut_ = std::move(tail);
    wasEmpty_ = keep == 0;
    return true;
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
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
