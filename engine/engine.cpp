#include "engine/engine.h"

namespace engine {

namespace {

bool WorthRetrying(Failure why) {
    return why == Failure::NoAnswer || why == Failure::BadCrc || why == Failure::UnexpectedStation ||
           why == Failure::UnexpectedFunction || why == Failure::UnexpectedLength;
}

}  // namespace

RequestEngine::RequestEngine(Framing& framing, int retries) : framing_(framing), retries_(retries) {
    framing_.FrameEnded = [this](const ByteArray& bytes) { OnFrame(bytes); };
    framing_.Failed = [this](Failure why) { OnFailed(why); };
}

RequestEngine::~RequestEngine() {
    if (alive_)
        *alive_ = false;
    framing_.FrameEnded = nullptr;
    framing_.Failed = nullptr;
}

void RequestEngine::Submit(const Request& request, Done done, Starting starting) {
    queue_.push_back({request, Encode(request), std::move(done), std::move(starting), retries_});
    StartNext();
}

void RequestEngine::StartNext() {
    // A reply being delivered finishes first, so that whatever its receiver
    // does with it comes before the next request's traffic.
    while (!current_ && !settling_ && !queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
        if (current_->starting)
            current_->starting();
        Transmit();
    }
}

void RequestEngine::Transmit() {
    const Failure refused = framing_.Transmit(current_->frame, current_->request);
    if (refused != Failure::None) {
        Reply reply;
        reply.failure = refused;
        Settle(reply);
        return;
    }
    Sent.Raise(current_->frame);
}

void RequestEngine::OnFrame(const ByteArray& bytes) {
    Received.Raise(bytes);
    if (!current_) {
        Unsolicited.Raise(bytes);
        return;
    }
    const Reply reply = CheckAnswer(current_->request, bytes);
    if (!reply.Ok() && WorthRetrying(reply.failure) && current_->triesLeft > 0) {
        --current_->triesLeft;
        Transmit();
        return;
    }
    Settle(reply);
}

void RequestEngine::OnFailed(Failure why) {
    if (!current_)
        return;
    if (WorthRetrying(why) && current_->triesLeft > 0) {
        --current_->triesLeft;
        Transmit();
        return;
    }
    Reply reply;
    reply.failure = why;
    Settle(reply);
}

void RequestEngine::Settle(const Reply& reply) {
    framing_.StopWaiting();
    Pending finished = std::move(*current_);
    current_.reset();
    bool alive = true;
    alive_ = &alive;
    settling_ = true;
    if (finished.done)
        finished.done(reply);
    if (!alive)
        return;  // the receiver let the engine go
    alive_ = nullptr;
    settling_ = false;
    StartNext();
}

void RequestEngine::FailAll(Failure why) {
    std::deque<Pending> dropped;
    dropped.swap(queue_);
    if (current_) {
        Reply reply;
        reply.failure = why;
        Settle(reply);
    }
    Reply reply;
    reply.failure = why;
    for (auto& p : dropped) {
        if (p.done)
            p.done(reply);
    }
}

}  // namespace engine
