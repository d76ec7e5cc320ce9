/*
 * Restarts a module, then polls its new line until a module answers there or the attempts run out.
 * Start sends the restart to the old station and reopens the port in the reply; Waited then reads
 * the hardware ID once per timer tick, and its reply either finishes or sets the timer again. So a
 * request and a wait are not pending together, and the outcome goes through Finish.
 */
#include "commission/follow.h"

namespace commission {

Follow::Follow(Submit submit, Timer& timer, Reopen reopen)
    : TimedJob(std::move(submit), timer), reopen_(std::move(reopen)) {}

void Follow::Start(uint8_t station, uint16_t restartCode, const LineSettings& target, uint16_t hardwareId) {
    target_ = target;
    hardwareId_ = hardwareId;
    attempts_ = 0;
    result_ = Result::Running;
    Send(engine::Request::Write(station, reg::kRestart, {restartCode}), [this](const engine::Reply& reply) {
        // A module may restart before its answer is out; only a refusal or
        // a lost port says the restart did not happen.
        if (reply.failure == engine::Failure::Exception)
            return Finish(Result::RestartRefused, "the module refused the restart: " + engine::Describe(reply));
        if (reply.failure == engine::Failure::PortLost || reply.failure == engine::Failure::PortClosed)
            return Finish(Result::CannotReopen, engine::Describe(reply));
        // A timeout on the restart also comes here, since it doesn't prove that the restart
        // failed. The port must be reopened before the wait, because the reads in Waited go to the
        // target's station.
        const std::string why = reopen_(target_);
        if (!why.empty())
            return Finish(Result::CannotReopen, "cannot reopen the port at " + Describe(target_) + ": " + why);
        Wait(kRetryMs);
    });
}

void Follow::Waited() {
    // Counted before sending, so the sixth failed read sees attempts_ == 6 and ends the job. An
    // exception reply counts as a failed attempt too.
    ++attempts_;
    const auto station = static_cast<uint8_t>(target_.station);
    Send(engine::Request::Read(station, reg::kHardwareId, 1), [this](const engine::Reply& reply) {
        if (reply.Ok()) {
            if (reply.registers[0] == hardwareId_)
                return Finish(Result::Answering, "");
            return Finish(Result::OtherModule, "hardware ID " + std::to_string(reply.registers[0]) + " answers at " +
                                                   Describe(target_) + ", not " + std::to_string(hardwareId_));
        }
        if (reply.failure == engine::Failure::PortLost || reply.failure == engine::Failure::PortClosed)
            return Finish(Result::CannotReopen, engine::Describe(reply));
        if (attempts_ >= kAttempts)
            return Finish(Result::NoAnswer,
                          "no answer at " + Describe(target_) + " after the restart: " + engine::Describe(reply));
        Wait(kRetryMs);
    });
}

void Follow::Finish(Result result, const std::string& problem) {
    // Set before the event is raised, so that listeners can read Outcome() and Text().
    result_ = result;
    problem_ = problem;
    Finished.Raise();
}

std::string Follow::Text() const {
    if (result_ == Result::Answering)
        return "the module (hardware ID " + std::to_string(hardwareId_) + ") answers at " + Describe(target_);
    return problem_;
}

}  // namespace commission
