#include "cli/line.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "serial/global.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

void Trace(const char* label, const ByteArray& bytes) {
    std::fprintf(stderr, "%s\n%s\n", label, rtu::GetHEXString(bytes).c_str());
}

}  // namespace

std::string Describe(const LineOptions& o) {
    static const char parity[] = {'N', 'O', 'E'};
    return std::to_string(o.baud) + " 8" + parity[o.parityIndex % 3] + (o.stopIndex == 1 ? "2" : "1");
}

Line::Line(PComm& library, int port, LineOptions options) : lib_(library), port_(port), options_(options) {}

Line::~Line() {
    if (open_)
        lib_.sio_close(port_);
}

int Line::Open() {
    const int code = Global::BaudToCode(options_.baud);
    if (code < 0)
        return pcomm::kBadParameter;
    int result = lib_.sio_open(port_);
    if (result != 0)
        return result;
    const int mode = (options_.parityIndex == 1   ? Global::kParityOdd
                      : options_.parityIndex == 2 ? Global::kParityEven
                                                  : Global::kParityNone) |
                     Global::kDataBits8 | (options_.stopIndex == 1 ? Global::kStopBits2 : Global::kStopBits1);
    if ((result = lib_.sio_ioctl(port_, code, mode)) != 0 || (result = lib_.sio_flowctrl(port_, 0)) != 0 ||
        (result = lib_.sio_DTR(port_, 1)) != 0 || (result = lib_.sio_RTS(port_, 1)) != 0) {
        lib_.sio_close(port_);
        return result;
    }
    lib_.sio_SetWriteTimeouts(port_, 1000);
    open_ = true;
    return 0;
}

Exchange Line::Transact(const std::string& hexText) { return Transact(hexText, options_.timeoutMs, options_.retries); }

Exchange Line::Transact(const std::string& hexText, int timeoutMs, int retries) {
    const auto frame = rtu::FrameRequest(hexText);
    Exchange result;
    if (!frame) {
        result.outcome = Outcome::BadAnswer;
        result.problem = "internal error: malformed request " + hexText;
        return result;
    }
    for (int attempt = 0; attempt <= retries; ++attempt) {
        result = Once(*frame, timeoutMs);
        if (result.outcome == Outcome::Ok || result.outcome == Outcome::Exception)
            break;
    }
    return result;
}

Exchange Line::Once(const ByteArray& frame, int timeoutMs) {
    Exchange result;
    uint8_t chunk[512];
    while (lib_.sio_read(port_, chunk, sizeof chunk) > 0) {
        // whatever came before the request belongs to no answer of ours
    }
    if (options_.trace)
        Trace("发送: ", frame);
    lib_.sio_write(port_, frame.data(), static_cast<int>(frame.size()));

    // Silence that ends an answer whose length is not known: 3.5 characters,
    // at least a few milliseconds of scheduling slack.
    const double charMs = 11000.0 / options_.baud;
    const auto gap = std::chrono::microseconds(static_cast<long>(std::max(3.5 * charMs, 5.0) * 1000));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ByteArray bytes;
    auto lastByte = Clock::now();
    while (true) {
        const int n = lib_.sio_read(port_, chunk, sizeof chunk);
        if (n < 0) {
            result.problem = "the device went away (adapter unplugged?)";
            return result;
        }
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
            lastByte = Clock::now();
        }
        const auto expected = rtu::AnswerLength(bytes);
        if (expected && bytes.size() >= *expected) {
            bytes.resize(*expected);
            break;
        }
        if (!bytes.empty() && !expected && Clock::now() - lastByte > gap)
            break;
        if (Clock::now() > deadline) {
            if (bytes.empty()) {
                result.problem = "no answer within " + std::to_string(timeoutMs) + " ms";
                return result;
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (options_.trace)
        Trace("接收: ", bytes);
    if (!rtu::CheckCRC(bytes, static_cast<int16_t>(bytes.size()))) {
        result.outcome = Outcome::BadAnswer;
        result.problem = "the answer failed its CRC check (" + rtu::GetHEXString(bytes) + ")";
        return result;
    }
    if ((frame[0] != 0 && bytes[0] != frame[0]) || (bytes[1] & 0x7F) != frame[1]) {
        result.outcome = Outcome::BadAnswer;
        result.problem = "an answer that does not belong to the request (" + rtu::GetHEXString(bytes) + ")";
        return result;
    }
    if (bytes[1] & 0x80) {
        result.outcome = Outcome::Exception;
        result.exceptionCode = bytes.size() > 2 ? bytes[2] : 0;
        result.problem = "the module answered with exception code " + std::to_string(result.exceptionCode);
        result.answer = bytes;
        return result;
    }
    result.outcome = Outcome::Ok;
    result.answer = bytes;
    return result;
}

}  // namespace cli
