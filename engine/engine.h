// The one request engine: requests from any number of clients wait in one
// queue and go on the line one at a time; each answer is checked against
// its own request before anyone sees its registers; every request ends in
// exactly one reply, a success or a typed failure, unless the engine itself
// is destroyed first (a receiver may do that inside its reply): what still
// waits then is dropped without a reply.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "base/event.h"
#include "engine/framing.h"
#include "engine/request.h"

namespace engine {

class RequestEngine {
public:
    using Done = std::function<void(const Reply&)>;
    using Starting = std::function<void()>;

    // retries: further tries after no answer or an answer that is not the
    // request's (an exception or a lost port is final).
    explicit RequestEngine(Framing& framing, int retries = 0);
    ~RequestEngine();
    RequestEngine(const RequestEngine&) = delete;
    RequestEngine& operator=(const RequestEngine&) = delete;

    // Queues a request; on an idle line it is transmitted before this
    // returns. starting runs just before its frame is written.
    void Submit(const Request& request, Done done, Starting starting = {});
    // Ends the request on the line and every queued one with this failure.
    void FailAll(Failure why);
    void SetRetries(int retries) { retries_ = retries; }

    bool Busy() const { return current_.has_value(); }

    Event<const ByteArray&> Sent;         // a frame was written
    Event<const ByteArray&> Received;     // a frame ended, awaited or not
    Event<const ByteArray&> Unsolicited;  // a frame ended with no request awaiting it
    Event<const Reply&> Replied;          // a request ended, just before its receiver hears

private:
    struct Pending {
        Request request;
        ByteArray frame;
        Done done;
        Starting starting;
        int triesLeft = 0;
    };

    void StartNext();
    // Writes the request on the line; the framing's refusal when it cannot.
    Failure TransmitCurrent();
    void Retransmit();
    void OnFrame(const ByteArray& bytes);
    void OnFailed(Failure why);
    // Hands the reply of the request on the line to its receiver; false
    // when the receiver destroyed the engine.
    bool Deliver(const Reply& reply);
    void Settle(const Reply& reply);  // Deliver, then the next request

    Framing& framing_;
    int retries_;
    std::deque<Pending> queue_;
    std::optional<Pending> current_;
    int holds_ = 0;                // while above 0 nothing new is transmitted
    bool starting_ = false;        // StartNext's loop is running
    std::shared_ptr<bool> alive_;  // false once destroyed; held by whatever calls out
};

}  // namespace engine
