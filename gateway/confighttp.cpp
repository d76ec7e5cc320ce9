// [http]: where the metrics and the status page are served.
#include <string>

#include "gateway/configkeys.h"

namespace gateway::configkeys {

namespace {

std::string Listen(HttpConfig& h, const std::string& v) { return ListenAt(v, 9480, h.host, h.port); }

}  // namespace

const std::vector<std::pair<std::string, HttpKey>>& HttpKeys() {
    static const std::vector<std::pair<std::string, HttpKey>> keys = {
        {"listen", Listen},
    };
    return keys;
}

}  // namespace gateway::configkeys
