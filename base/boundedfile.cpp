/*
 * Loads a regular file whole into memory, or returns a record of why it did not. The path is
 * checked by stat, opened, then checked again by fstat on the descriptor, and bytes are gathered
 * until the end of the file or one past the limit. Each failure passes through Refused, which
 * drops any partial text. The wording comes later, when Reason builds it from the stored errno,
 * mode or limit.
 */
#include "base/boundedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

FileProblem FromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return FileProblem::Missing;
    case EACCES:
    case EPERM:
        return FileProblem::NoPermission;
    default:
        return FileProblem::Unreadable;
    }
}

BoundedRead Refused(BoundedRead read, FileProblem problem, int err = 0) {
    read.problem = problem;
    read.systemError = err;
    read.text.clear();
    return read;
}

}  // namespace

BoundedRead ReadBoundedFile(const std::string& path, size_t limit) {
    BoundedRead read;
    read.path = path;
    read.limit = limit;
    // Opening a device can act on it (a serial port's modem lines change):
    // what is plainly no file is refused unopened; fstat below settles it.
    struct stat before {};
    // A failed stat is not reported here: open is tried all the same, and its errno gives the
    // reason.
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        read.mode = before.st_mode;
        return Refused(read, FileProblem::NotRegular);
    }
    // O_NONBLOCK lets a pipe without a writer open at once, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        return Refused(read, FromErrno(err), err);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        const int err = errno;
        ::close(fd);
        return Refused(read, FileProblem::Unreadable, err);
    }
    read.mode = st.st_mode;
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refused(read, FileProblem::NotRegular);
    }
    // The size stat tells is only a hint: the file may grow while it is
    // read, so the count read decides.
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        return Refused(read, FileProblem::TooLarge);
    }
    char buffer[16384];
    while (read.text.size() <= limit) {
        // At least 1 by the loop condition. With a limit of 1048576 and as many bytes already
        // read, this asks for 1: a byte makes the file too large, end of file means it fits
        // exactly.
        const size_t want = std::min(sizeof buffer, limit + 1 - read.text.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return Refused(read, FileProblem::Unreadable, err);
        }
        if (n == 0)
            break;
        read.text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (read.text.size() > limit)
        return Refused(read, FileProblem::TooLarge);
    return read;
}

std::string SizeText(size_t bytes) {
    // Only exact multiples get a larger unit, so nothing is rounded: 65536 gives 64 KiB, 1572864
    // gives 1536 KiB, 1500 stays 1500 bytes.
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string BoundedRead::Reason() const {
    switch (problem) {
    case FileProblem::None:
        return "";
    case FileProblem::Missing:
    case FileProblem::NoPermission:
    case FileProblem::Unreadable:
        return std::strerror(systemError);
    case FileProblem::NotRegular:
        if (S_ISDIR(mode))
            return std::strerror(EISDIR);
        if (S_ISFIFO(mode))
            return "a named pipe, not a regular file";
        if (S_ISCHR(mode) || S_ISBLK(mode))
            return "a device, not a regular file";
        if (S_ISSOCK(mode))
            return "a socket, not a regular file";
        return "not a regular file";
    case FileProblem::TooLarge:
        return "larger than " + SizeText(limit) + " (the most this tool reads of such a file)";
    }
    return "";
}

std::string BoundedRead::Text() const { return path + ": " + Reason(); }
