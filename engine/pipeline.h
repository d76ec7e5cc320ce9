// The window's way to the module: hex command texts go through the request
// engine one at a time, and an answer ends as the window has always seen it:
// the port object's end of frame (more than 100 ms of silence at its 50 ms
// poll), then the response timer's 300 ms, then the CRC test. PendingCmd is
// the code of the request on the line; a request sent while another awaits
// its answer waits its turn and takes PendingCmd only when it goes out.
//
// The program's own requests (polls, commissioning) have no such wait: they
// end as the command line's do, the moment the answer is complete (the quick
// frame end of engine::FastFraming on the same port, the port object's poll
// held meanwhile), so that they follow the line's pace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/timer.h"
#include "base/translatable.h"
#include "engine/engine.h"
#include "engine/fastframing.h"
#include "rtu/codec.h"
#include "serial/ccomm.h"

class RequestPipeline : public engine::Framing {
public:
    static constexpr int32_t kDetecting = -1;
    static constexpr int kResponseWaitMs = 300;
    // With no end of frame for this long after a write, the request is given
    // up so that the next one can go; more than the slowest answer of the
    // module's rates takes to arrive and rest.
    static constexpr int kGiveUpMs = 3000;

    static constexpr char kSentPrefix[] = TRM_TRANSLATE_NOOP("Monitor", "发送: ");
    static constexpr char kReceivedPrefix[] = TRM_TRANSLATE_NOOP("Monitor", "接收: ");

    // What the pipeline needs of the window.
    struct Shell {
        std::function<void(const std::string&)> appendMonitor;
        std::function<void(const std::string&)> portClosedMessage;  // "串口未打开!"
        std::function<void(const ByteArray& frame, int32_t code)> decode;
        // The words before a logged frame's hex, which goes on the next line.
        std::string sentPrefix = kSentPrefix;
        std::string receivedPrefix = kReceivedPrefix;
    };

    // Listens to comm's OnComm and to timer1's ticks from now on. giveUp is
    // a timer of the pipeline's own: a window's request is given up on it,
    // and the quick frame end waits on it. pause keeps the silence before a
    // write (a seam, so tests keep virtual time).
    RequestPipeline(cComm& comm, Timer& timer1, Timer& giveUp, Shell shell,
                    engine::FastFraming::Pause pause = engine::FastFraming::Sleep);
    ~RequestPipeline() override;
    RequestPipeline(const RequestPipeline&) = delete;
    RequestPipeline& operator=(const RequestPipeline&) = delete;

    // How a request of the window ended, after its answer was decoded and
    // logged: answered, or why not. Not called for a request that never went
    // out (closed port) or was dropped.
    using Ended = std::function<void(const engine::Request&, const engine::Reply&)>;

    // False when the text is not a well-formed request; nothing is sent
    // then. The answer is decoded under code; the text alone sends under the
    // code PendingCmd holds now. Logs "发送: " lines while AllowMonitor is set.
    bool SendCommand(const std::string& text);
    bool SendCommand(const std::string& text, int32_t code, Ended ended = {});

    // A request of the program's own, such as a poll: it waits its turn like
    // any other, its answer goes to done and never to the window's controls,
    // PendingCmd is 0 while it is on the line, and its frames are logged only
    // when logged is set (and AllowMonitor too). Its answer ends when it is
    // complete, not after the window's waits.
    void Submit(const engine::Request& request, engine::RequestEngine::Done done, bool logged);

    // Whatever awaits an answer or its turn is dropped: the port was closed
    // or lent to the detection engine.
    void DropRequests();

    engine::RequestEngine& Engine() { return *engine_; }

    int32_t PendingCmd = 0;
    ByteArray RxFrame;
    bool AllowMonitor = false;

    // engine::Framing
    engine::Failure Transmit(const ByteArray& frame) override;
    void StopWaiting() override;

private:
    class LentTimer;

    void oComm_OnComm();
    void Timer1_Tick();
    void ProcessResponse();
    void PortLost();
    void GiveUpTick();
    engine::Failure TransmitQuick(const ByteArray& frame);
    void QuickEnded();
    void Answered(const engine::Reply& reply);
    // A frame that ended with no request awaiting it: logged when it passes
    // the CRC test.
    void LogAnswer(const ByteArray& frame);
    // The bytes a request's answer brought, whatever became of them.
    void LogReceived(const ByteArray& frame);

    cComm& comm_;
    Timer& timer1_;
    Timer& giveUp_;
    Shell shell_;
    std::unique_ptr<engine::RequestEngine> engine_;
    int onCommId_ = 0;
    int lostId_ = 0;
    bool transmitting_ = false;
    bool quiet_ = false;  // the request on the line is not to be logged
    int tickId_ = 0;
    int giveUpId_ = 0;
    uint32_t requestEndMs_ = 0;  // the last request's end on the line, in ticks
    // The quick frame end, on giveUp lent to it while its request is on the
    // line; quick_ is its request (set as it goes out, cleared when it ends).
    std::unique_ptr<LentTimer> lent_;
    std::unique_ptr<engine::FastFraming> fast_;
    bool quick_ = false;
    bool quickWaiting_ = false;
};
