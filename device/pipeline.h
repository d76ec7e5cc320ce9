// One request at a time between the window and the module: frame and write a
// hex command text, wait for the port object's end of frame plus the
// response timer, test the CRC, have the answer decoded under PendingCmd and
// log both directions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rtu/codec.h"
#include "serial/ccomm.h"
#include "serial/timer.h"

class RequestPipeline {
public:
    static constexpr int32_t kDetecting = -1;
    static constexpr int kResponseWaitMs = 300;

    // What the pipeline needs of the window.
    struct Shell {
        std::function<void(const std::string&)> appendMonitor;
        std::function<void(const std::string&)> portClosedMessage;  // "串口未打开!"
        std::function<void(const ByteArray& frame, int32_t code)> decode;
    };

    // Listens to comm's OnComm and to timer1's ticks from now on; the order
    // matters for timer1, whose later listeners run after this one.
    RequestPipeline(cComm& comm, Timer& timer1, Shell shell);
    ~RequestPipeline();
    RequestPipeline(const RequestPipeline&) = delete;
    RequestPipeline& operator=(const RequestPipeline&) = delete;

    // False when the text is not a well-formed hex command text; nothing is
    // sent then. Logs "发送: " lines while AllowMonitor is set.
    bool SendCommand(const std::string& text);

    int32_t PendingCmd = 0;
    ByteArray RxFrame;
    bool AllowMonitor = false;

private:
    void oComm_OnComm();
    void Timer1_Tick();
    void ProcessResponse();

    cComm& comm_;
    Timer& timer1_;
    Shell shell_;
    int onCommId_ = 0;
    int tickId_ = 0;
};
