#include "detect/scanlog.h"

#include "module/registers.h"
#include "module/requests.h"

namespace detect {

ByteArray ProbeFrame() {
    // A fixed, well-formed text: framing it cannot fail.
    return rtu::FrameRequest(requests::ReadText("00", reg::kProbeBlock, reg::kProbeCount)).value();
}

std::string StartLine(int32_t port, int32_t rate) {
    return "开始检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate);
}

std::string AnswerLines(const ByteArray& answer) { return "收到: \r\n    " + rtu::GetHEXString(answer); }

std::string EndLine(int32_t port, int32_t rate, bool ok) {
    return EndLineWhy(port, rate, ok ? "通讯正常" : "通讯超时");
}

std::string EndLineWhy(int32_t port, int32_t rate, const std::string& why) {
    return "完成检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate) + ", " + why;
}

}  // namespace detect
