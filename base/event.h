// A synchronous event with several listeners, called in the order in which
// they began to listen. A listener may stop listening (or destroy the object
// that listens) while the event is being raised: it is then skipped, and its
// handler object is kept alive until the raise has finished.
#pragma once

#include <functional>
#include <utility>
#include <vector>

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    int Listen(Handler handler) {
        const int id = ++lastId_;
        listeners_.push_back({id, std::move(handler), true});
        return id;
    }

    void Unlisten(int id) {
        for (auto& l : listeners_) {
            if (l.id == id)
                l.alive = false;
        }
        if (raising_ == 0)
            Compact();
    }

    void Raise(Args... args) {
        ++raising_;
        // Index loop: listeners added during the raise are not called now.
        const size_t count = listeners_.size();
        for (size_t i = 0; i < count; ++i) {
            if (listeners_[i].alive)
                listeners_[i].handler(args...);
        }
        if (--raising_ == 0)
            Compact();
    }

private:
    struct Listener {
        int id;
        Handler handler;
        bool alive;
    };

    void Compact() {
        std::vector<Listener> kept;
        for (auto& l : listeners_) {
            if (l.alive)
                kept.push_back(std::move(l));
        }
        listeners_.swap(kept);
    }

    std::vector<Listener> listeners_;
    int lastId_ = 0;
    int raising_ = 0;
};
