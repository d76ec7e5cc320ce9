/*
 * Carries one exchange through the port: SendCommand frames and writes the text, each OnComm event
 * restarts timer1, and the tick after it fetches the bytes, tests them and hands them to the
 * shell. While PendingCmd is kDetecting, nothing here reads the port.
 */
#include "device/pipeline.h"

RequestPipeline::RequestPipeline(cComm& comm, Timer& timer1, Shell shell)
    : comm_(comm), timer1_(timer1), shell_(std::move(shell)) {
    onCommId_ = comm_.OnComm.Listen([this] { oComm_OnComm(); });
    tickId_ = timer1_.Tick.Listen([this] { Timer1_Tick(); });
}

RequestPipeline::~RequestPipeline() {
    comm_.OnComm.Unlisten(onCommId_);
    timer1_.Tick.Unlisten(tickId_);
}

bool RequestPipeline::SendCommand(const std::string& text) {
    const auto frame = rtu::FrameRequest(text);
    if (!frame)
        return false;
    if (comm_.PortOpen()) {
        comm_.SendData(*frame);
        if (AllowMonitor)
            shell_.appendMonitor("发送: \r\n" + rtu::GetHEXString(*frame));
    } else {
        shell_.portClosedMessage("串口未打开!");
    }
    // True says only that the text could be framed: a closed port shows its message and still
    // returns true.
    return true;
}

void RequestPipeline::oComm_OnComm() {
    if (PendingCmd == kDetecting)
        return;
    timer1_.SetEnabled(false);
    // Off, then on, so that the wait counts from the latest event.
    timer1_.SetEnabled(true);
}

void RequestPipeline::Timer1_Tick() {
    timer1_.SetEnabled(false);
    if (PendingCmd != kDetecting)
        ProcessResponse();
}

void RequestPipeline::ProcessResponse() {
    if (PendingCmd == kDetecting)
        return;
    RxFrame = comm_.GetData();
    if (RxFrame.size() < 2)
        return;
    if (!rtu::CheckCRC(RxFrame, static_cast<int16_t>(RxFrame.size())))  // at most 20480 bytes
        return;
    shell_.decode(RxFrame, PendingCmd);
    if (AllowMonitor)
        shell_.appendMonitor("接收: \r\n" + rtu::GetHEXString(RxFrame));
}
