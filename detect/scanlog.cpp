#include "detect/scanlog.h"

#include <vector>

#include "module/registers.h"
#include "module/requests.h"

namespace detect {

namespace {

std::string Said(const char* text, const Words& words) { return words ? words(text) : std::string(text); }

// Each "%n" of text replaced by its argument, in one pass: an argument that
// holds "%2" itself stays as it is.
std::string Filled(const std::string& text, const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t n = i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - '1') : args.size();
        if (text[i] == '%' && n < args.size()) {
            out += args[n];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

ByteArray ProbeFrame() {
    // A fixed, well-formed text: framing it cannot fail.
    return rtu::FrameRequest(requests::ReadText("00", reg::kProbeBlock, reg::kProbeCount)).value();
}

std::string StartLine(int32_t port, int32_t rate, const Words& words) {
    return Filled(Said(kStartWords, words), {std::to_string(port), std::to_string(rate)});
}

std::string AnswerLines(const ByteArray& answer, const Words& words) {
    return Said(kAnswerWords, words) + "\r\n    " + rtu::GetHEXString(answer);
}

std::string EndLine(int32_t port, int32_t rate, bool ok, const Words& words) {
    return EndLineWhy(port, rate, Said(ok ? kAnsweredWords : kTimedOutWords, words), words);
}

std::string EndLineWhy(int32_t port, int32_t rate, const std::string& why, const Words& words) {
    return Filled(Said(kEndWords, words), {std::to_string(port), std::to_string(rate), why});
}

}  // namespace detect
