// The base of commissioning's steps: requests go out one after another
// through whatever queue the front end's requests take, and an answer that
// comes after the job is gone reaches nothing.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "engine/engine.h"

namespace commission {

using Submit = std::function<void(const engine::Request&, engine::RequestEngine::Done)>;

class Job {
public:
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

protected:
    explicit Job(Submit submit) : submit_(std::move(submit)) {}
    ~Job() = default;

    void Send(const engine::Request& request, std::function<void(const engine::Reply&)> then) {
        const std::weak_ptr<bool> alive = alive_;
        submit_(request, [alive, then = std::move(then)](const engine::Reply& reply) {
            if (!alive.expired())
                then(reply);
        });
    }

private:
    Submit submit_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace commission
