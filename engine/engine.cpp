/*
 * Takes requests from a queue to their replies: StartNext moves the oldest into current_ and
 * transmits it, the framing calls back with a frame or a failure, and the request is then either
 * sent again or settled, which starts the next. Receivers may submit, fail everything or destroy
 * the engine while they run, so starting_ and holds_ keep nested calls from transmitting, and
 * callers of receivers keep their own copy of alive_.
 */
#include "engine/engine.h"

namespace engine {

namespace {

bool WorthRetrying(Failure why) {
    return why == Failure::NoAnswer || why == Failure::BadCrc || why == Failure::UnexpectedStation ||
           why == Failure::UnexpectedFunction || why == Failure::UnexpectedLength;
}

Reply FailureReply(Failure why) {
    Reply reply;
    reply.failure = why;
    return reply;
}

}  // namespace

RequestEngine::RequestEngine(Framing& framing, int retries)
    : framing_(framing), retries_(retries), alive_(std::make_shared<bool>(true)) {
    framing_.FrameEnded = [this](const ByteArray& bytes) { OnFrame(bytes); };
    framing_.Failed = [this](Failure why) { OnFailed(why); };
}

RequestEngine::~RequestEngine() {
    *alive_ = false;
    framing_.FrameEnded = nullptr;
    framing_.Failed = nullptr;
}

void RequestEngine::Submit(const Request& request, Done done, Starting starting) {
    queue_.push_back({request, Encode(request), std::move(done), std::move(starting), retries_});
    StartNext();
}

void RequestEngine::StartNext() {
    // One loop does the starting: a request refused at once (a closed port)
    // is answered here and the next one taken, without recursion.
    if (current_ || holds_ > 0 || starting_)
        return;
    // This copy outlives the engine, so the flag can still be read after a hook or receiver has
    // destroyed it.
    const auto alive = alive_;
    starting_ = true;
    while (!current_ && holds_ == 0 && !queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
        if (current_->starting) {
            current_->starting();
            if (!*alive)
                return;
            // FailAll inside the hook empties current_, and its own StartNext returns at once
            // because starting_ is set; this loop has to carry on with whatever was queued since.
            if (!current_)
                continue;  // the hook failed everything
        }
        const Failure refused = TransmitCurrent();
        if (refused == Failure::None)
            break;
        if (!Deliver(FailureReply(refused)))
            return;
    }
    starting_ = false;
}

Failure RequestEngine::TransmitCurrent() {
    const Failure refused = framing_.Transmit(current_->frame);
    if (refused == Failure::None)
        Sent.Raise(current_->frame);
    return refused;
}

void RequestEngine::Retransmit() {
    // With retries_ at 2 a request goes out at most three times: triesLeft is 2 after the first
    // send, then 1, then 0. The starting hook is not run again.
    --current_->triesLeft;
    const Failure refused = TransmitCurrent();
    if (refused != Failure::None)
        Settle(FailureReply(refused));
}

void RequestEngine::OnFrame(const ByteArray& bytes) {
    const auto alive = alive_;
    Received.Raise(bytes);
    if (!*alive)
        return;
    if (!current_) {
        Unsolicited.Raise(bytes);
        return;
    }
    Reply reply = CheckAnswer(current_->request, bytes);
    reply.answerTime = framing_.EndedAnswerTime();
    if (!reply.Ok() && WorthRetrying(reply.failure) && current_->triesLeft > 0) {
        Retransmit();
        return;
    }
    Settle(reply);
}

void RequestEngine::OnFailed(Failure why) {
    if (!current_)
        return;
    if (WorthRetrying(why) && current_->triesLeft > 0) {
        Retransmit();
        return;
    }
    Settle(FailureReply(why));
}

bool RequestEngine::Deliver(const Reply& reply) {
    framing_.StopWaiting();
    // Taken out of current_ before anyone hears, so Busy() is already false for receivers and a
    // FailAll from one of them cannot end this request twice.
    Pending finished = std::move(*current_);
    current_.reset();
    const auto alive = alive_;
    // Whatever the receiver does with the reply comes before the next
    // request's traffic: nothing new goes on the line meanwhile.
    ++holds_;
    Replied.Raise(reply);
    if (finished.done && *alive)
        finished.done(reply);
    if (!*alive)
        return false;
    --holds_;
    return true;
}

void RequestEngine::Settle(const Reply& reply) {
    if (Deliver(reply))
        StartNext();
}

void RequestEngine::FailAll(Failure why) {
    const auto alive = alive_;
    std::deque<Pending> dropped;
    // What receivers submit from here on lands in the emptied queue_, so it is not failed with the
    // rest and is started at the end.
    dropped.swap(queue_);
    // Every dropped request hears of it before anything new goes out.
    ++holds_;
    // Deliver raises holds_ from 1 to 2 and drops it back to 1, which is why it is a count: a flag
    // would be cleared here, before the dropped requests have heard.
    if (current_ && !Deliver(FailureReply(why)))
        return;
    for (auto& p : dropped) {
        const Reply reply = FailureReply(why);
        Replied.Raise(reply);
        if (p.done && *alive)
            p.done(reply);
        if (!*alive)
            return;
    }
    --holds_;
    StartNext();
}

}  // namespace engine
