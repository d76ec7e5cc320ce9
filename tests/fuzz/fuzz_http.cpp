// Any bytes as an HTTP client's stream: no crash; the reader takes no byte
// twice and none it was not given; an error is one of the answers the
// server gives; and the requests read do not depend on how the bytes were
// cut (all at once, or at a place the input's first byte chooses).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gateway/httpparse.h"

using namespace gateway::http;

namespace {

// The requests and the error, fed in pieces of at most piece bytes.
std::string Read(const uint8_t* data, size_t size, size_t piece) {
    RequestReader reader;
    std::string out;
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min(piece, size - at);
        size_t used = 0;
        const Step step = reader.Feed(reinterpret_cast<const char*>(data) + at, n, used);
        if (used > n || (step == Step::NeedMore && used != n))
            std::abort();
        at += used;
        if (step == Step::Error) {
            const int s = reader.Status();
            if (s != 400 && s != 413 && s != 431 && s != 505)
                std::abort();
            return out + "error " + std::to_string(s);
        }
        if (step == Step::Request) {
            const Request& r = reader.Last();
            if (r.method.empty() || r.target.empty() || r.Path().empty())
                std::abort();
            out += r.method + " " + r.target + (r.keepAlive ? " keep\n" : " close\n");
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    if (Read(data + 1, size - 1, size) != Read(data + 1, size - 1, piece))
        std::abort();
    return 0;
}
