#include "watch/csvlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "module/numbers.h"

namespace watch {

std::string CsvHeader() { return "time,ch1,ch2,ch3,ch4,ch5,ch6,ch7,ch8,module"; }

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

std::string CsvRow(const Sample& sample) {
    std::string row = IsoLocalTime(sample.timeMs);
    for (const int16_t v : sample.tenths) {
        row += ',';
        if (IsValue(v))
            row += numbers::TenthsText(v);
    }
    return row;
}

std::unique_ptr<CsvLog> CsvLog::Open(const std::string& path, std::string& error) {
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
    std::unique_ptr<CsvLog> log(new CsvLog(fd, path));
    bool ok = true;
    if (st.st_size == 0) {
        ok = log->WriteLine(CsvHeader());
    } else {
        // A row cut short by an earlier run must not swallow the first new one.
        char last = '\n';
        if (pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            ok = log->WriteLine("");
    }
    if (!ok) {
        error = log->Error();
        return nullptr;
    }
    return log;
}

CsvLog::~CsvLog() { ::close(fd_); }

bool CsvLog::Append(const Sample& sample) { return WriteLine(CsvRow(sample)); }

// One write per row where the system allows: the file never holds part of a
// row that a later write completes out of order.
bool CsvLog::WriteLine(const std::string& line) {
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

}  // namespace watch
