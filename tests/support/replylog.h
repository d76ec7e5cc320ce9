// Every reply each submitted request gets, kept per request: a request that
// is answered twice, or never, shows as such.
#pragma once

#include <deque>
#include <vector>

#include "engine/request.h"

class ReplyLog {
public:
    // Submits through anything with the engine's Submit(request, done).
    template <class Queue>
    std::vector<engine::Reply>& Submit(Queue& queue, const engine::Request& request) {
        replies_.emplace_back();
        auto& mine = replies_.back();
        queue.Submit(request, [&mine](const engine::Reply& reply) { mine.push_back(reply); });
        return mine;
    }

private:
    std::deque<std::vector<engine::Reply>> replies_;
};
