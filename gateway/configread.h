// The configuration file read only once it is whole. An editor or a deploy
// tool that writes the file in place, rather than renaming a finished one
// over it, leaves a moment when it holds half of what it will: a half that
// happens to parse (cut after [mqtt], say) would clear the stations it
// lacks. So the file is read, looked at again after a pause, and taken
// only when its size, its modification time to the nanosecond and its text
// all stayed as they were; one still changing is looked at again, a few
// times, and then refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/boundedfile.h"

namespace gateway {

// The pause between two looks, and how many changes in a row are waited
// out before the file is refused: a writer that has not finished within
// that time is not about to.
constexpr int kSettleMs = 500;
constexpr int kSettleTries = 5;

// One file, look by look, for a caller that does its own waiting between
// them (a timer in an event loop, or a plain wait).
class SettleRead {
public:
    enum class Step {
        Wait,       // look again after the pause
        Taken,      // File() is the file as it stands (read, or refused by ReadBoundedFile)
        Unsettled,  // it changed at every look: refused
    };

    SettleRead(std::string path, size_t limit, int tries = kSettleTries);

    Step Look();
    const BoundedRead& File() const { return last_.read; }
    // How many looks found the file changed since the one before. A Look
    // that says Wait with Changes() at 1 is the first to see it change.
    int Changes() const { return changes_; }
    const std::string& Path() const { return path_; }

private:
    struct Sight {
        bool seen = false;  // stat answered
        int64_t size = 0;
        int64_t mtimeNs = 0;
        uint64_t inode = 0;  // another file renamed over it
        BoundedRead read;
    };
    Sight See() const;
    static bool Same(const Sight& a, const Sight& b);

    std::string path_;
    size_t limit_;
    int tries_;
    int changes_ = 0;
    bool looked_ = false;
    Sight last_;
};

// "PATH: the file changed while being read; waiting for it to settle"
std::string SettleWaitText(const std::string& path);
// "PATH: the file was still changing after N looks, 500 ms apart"
std::string UnsettledText(const std::string& path, int looks);

// Looks until the file is taken or refused, waiting with wait(ms) between
// looks; told hears SettleWaitText once, when the file is first seen
// changing. wait returns false to give up (a stop signal): the result is
// then Unsettled.
SettleRead::Step ReadSettled(SettleRead& read, const std::function<bool(int ms)>& wait,
                             const std::function<void(const std::string&)>& told);

}  // namespace gateway
