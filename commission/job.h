// The base of commissioning's steps: requests go out one after another
// through whatever queue the front end's requests take, and an answer that
// comes after the job is gone reaches nothing.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "base/timer.h"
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

// A job that also waits between its steps, on a timer of its own.
class TimedJob : public Job {
protected:
    TimedJob(Submit submit, Timer& timer) : Job(std::move(submit)), timer_(timer) {
        timer_.SetEnabled(false);
        tickId_ = timer_.Tick.Listen([this] {
            timer_.SetEnabled(false);
            Waited();
        });
    }
    ~TimedJob() {
        timer_.SetEnabled(false);
        timer_.Tick.Unlisten(tickId_);
    }

    // Waited() comes after ms.
    void Wait(int ms) {
        timer_.SetInterval(ms);
        timer_.SetEnabled(true);
    }
    virtual void Waited() = 0;

private:
    Timer& timer_;
    int tickId_ = 0;
};

}  // namespace commission
