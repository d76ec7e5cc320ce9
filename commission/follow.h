// Following a module to the line settings just written: restart it so that
// they take effect, reopen the port at them, and make sure the module that
// answers there is the same one (its hardware ID).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/event.h"
#include "commission/job.h"
#include "commission/settings.h"

namespace commission {

class Follow final : public TimedJob {
public:
    // Reopens the port at a line; "" when open, otherwise why not.
    using Reopen = std::function<std::string(const LineSettings&)>;

    // A restart takes the module a moment. An attempt that gets no answer
    // costs the line's timeout besides (2 s on the command line with its
    // retry, 3 s in the window), so six attempts wait for about 12 to 20 s.
    static constexpr int kRetryMs = 300;
    static constexpr int kAttempts = 6;

    enum class Result { Running, Answering, RestartRefused, CannotReopen, NoAnswer, OtherModule };

    // timer is the follow's own, between attempts.
    Follow(Submit submit, Timer& timer, Reopen reopen);

    // station is where the module answers now; restartCode what restarts it.
    void Start(uint8_t station, uint16_t restartCode, const LineSettings& target, uint16_t hardwareId);

    Result Outcome() const { return result_; }
    // For people: where the module answers now, or what went wrong.
    std::string Text() const;

    Event<> Finished;

private:
    void Waited() override;  // the next attempt
    void Finish(Result result, const std::string& problem);

    Reopen reopen_;
    LineSettings target_;
    uint16_t hardwareId_ = 0;
    int attempts_ = 0;
    Result result_ = Result::Running;
    std::string problem_;
};

}  // namespace commission
