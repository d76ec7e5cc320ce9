// [http]: where the metrics and the status page are served, and to whom.
#include <string>

#include "gateway/configkeys.h"

namespace gateway::configkeys {

using namespace configtext;

namespace {

std::string Listen(HttpConfig& h, const std::string& v) { return ListenAt(v, 9480, h.host, h.port); }

std::string Allow(HttpConfig& h, const std::string& v) {
    std::string why;
    const auto list = ParseAllowList(v, why);
    if (!list)
        return why;
    h.allow = *list;
    return {};
}

}  // namespace

const std::vector<std::pair<std::string, HttpKey>>& HttpKeys() {
    static const std::vector<std::pair<std::string, HttpKey>> keys = {
        {"listen", Listen},
        {"allow", Allow},
        {"max_clients", [](HttpConfig& h, const std::string& v) { return WholeIn(v, 1, 256, h.maxClients); }},
        {"idle_timeout_s", [](HttpConfig& h, const std::string& v) { return WholeIn(v, 1, 86400, h.idleTimeoutS); }},
    };
    return keys;
}

}  // namespace gateway::configkeys
