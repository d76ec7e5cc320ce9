#include "gateway/configread.h"

#include <sys/stat.h>

#include <utility>

namespace gateway {

SettleRead::SettleRead(std::string path, size_t limit, int tries)
    : path_(std::move(path)), limit_(limit), tries_(tries) {}

// The stat comes first: a write between it and the read shows at the next
// look as a size or time that moved, even when the text read was whole.
SettleRead::Sight SettleRead::See() const {
    Sight sight;
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        sight.seen = true;
        sight.size = static_cast<int64_t>(st.st_size);
        sight.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        sight.inode = static_cast<uint64_t>(st.st_ino);
    }
    sight.read = ReadBoundedFile(path_, limit_);
    return sight;
}

// A file that cannot be read counts too: one missing for a moment (an
// editor that deletes before it writes) is waited out like one that grows.
bool SettleRead::Same(const Sight& a, const Sight& b) {
    return a.seen == b.seen && a.size == b.size && a.mtimeNs == b.mtimeNs && a.inode == b.inode &&
           a.read.problem == b.read.problem && a.read.systemError == b.read.systemError && a.read.text == b.read.text;
}

SettleRead::Step SettleRead::Look() {
    Sight now = See();
    if (!looked_) {
        looked_ = true;
        last_ = std::move(now);
        return Step::Wait;
    }
    const bool same = Same(last_, now);
    last_ = std::move(now);
    if (same)
        return Step::Taken;
    ++changes_;
    return changes_ >= tries_ ? Step::Unsettled : Step::Wait;
}

std::string SettleWaitText(const std::string& path) {
    return path + ": the file changed while being read; waiting for it to settle";
}

std::string UnsettledText(const std::string& path, int looks) {
    return path + ": the file was still changing after " + std::to_string(looks) + " looks, " +
           std::to_string(kSettleMs) + " ms apart";
}

SettleRead::Step ReadSettled(SettleRead& read, const std::function<bool(int ms)>& wait,
                             const std::function<void(const std::string&)>& told) {
    for (;;) {
        const SettleRead::Step step = read.Look();
        if (step != SettleRead::Step::Wait)
            return step;
        if (read.Changes() == 1)
            told(SettleWaitText(read.Path()));
        if (!wait(kSettleMs))
            return SettleRead::Step::Unsettled;
    }
}

}  // namespace gateway
