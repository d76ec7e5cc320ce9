// Reading a file a user named. Only a regular file is read, and only up to
// a size its reader gives: a device such as /dev/zero would otherwise fill
// the memory, and a named pipe with no writer would block for ever. A
// refusal says which file and why, as data; Text() words it for people.
#pragma once

#include <cstddef>
#include <string>

enum class FileProblem {
    None,
    Missing,       // nothing at the path
    NoPermission,  // this user may not read it
    NotRegular,    // a device, a pipe, a socket or a folder
    TooLarge,      // more than the reader's limit
    Unreadable,    // any other refusal of the system (systemError says which)
};

struct BoundedRead {
    std::string path;
    FileProblem problem = FileProblem::None;
    size_t limit = 0;     // the limit the reader gave
    int systemError = 0;  // errno, for Missing, NoPermission and Unreadable
    unsigned mode = 0;    // st_mode, once the file was opened
    std::string text;     // the whole file when problem is None

    bool Ok() const { return problem == FileProblem::None; }
    // Why, without the name: "a device, not a regular file", "larger than
    // 1 MiB", the system's words for an error.
    std::string Reason() const;
    // "PATH: " and the reason.
    std::string Text() const;
};

// Refuses what is no regular file, unopened where stat tells; opens without
// waiting (a pipe is not waited on), makes sure again that it is a regular
// file and reads at most limit bytes of it; one byte more makes it TooLarge.
BoundedRead ReadBoundedFile(const std::string& path, size_t limit);

// "1 MiB", "64 KiB", "512 bytes": a limit as people read it.
std::string SizeText(size_t bytes);
