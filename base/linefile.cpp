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
    char last = '\n';
    if (st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && !file->WriteLine("")) {
        error = file->Error();
        return nullptr;
    }
    return file;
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
