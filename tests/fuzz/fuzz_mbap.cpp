// Any bytes as a Modbus TCP client's stream: no crash; every frame taken is
// exactly the bytes it came from; a request made of a PDU is one the module
// does and encodes back to that PDU; the answer to it is a whole PDU.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/request.h"
#include "gateway/mbap.h"

using namespace gateway;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        mbap::Frame frame;
        size_t used = 0;
        const mbap::Parse parse = mbap::ParseFrame(data + at, size - at, frame, used);
        if (parse != mbap::Parse::Ok)
            break;
        if (used > size - at || frame.pdu.empty() || frame.pdu.size() > mbap::kMaxPduBytes)
            std::abort();
        if (mbap::EncodeFrame(frame.transaction, frame.unit, frame.pdu) !=
            std::vector<uint8_t>(data + at, data + at + used))
            std::abort();
        at += used;

        uint8_t exception = 0;
        const auto request = mbap::ToRequest(frame.unit, frame.pdu, exception);
        if (!request) {
            if (exception != mbap::kIllegalFunction && exception != mbap::kIllegalValue)
                std::abort();
            continue;
        }
        const ByteArray encoded = engine::Encode(*request);
        if (exception != 0 || ByteArray(encoded.begin() + 1, encoded.end() - 2) != frame.pdu)
            std::abort();
        // Any reply, the module's answer being the request's own frame.
        engine::Reply reply;
        reply.failure = static_cast<engine::Failure>(frame.transaction % 11);
        reply.answer = encoded;
        reply.exceptionCode = frame.unit;
        const auto pdu = mbap::ReplyPdu(*request, reply);
        if (pdu.empty() || pdu.size() > mbap::kMaxPduBytes || (pdu[0] & 0x7F) != request->function)
            std::abort();
    }
    return 0;
}
