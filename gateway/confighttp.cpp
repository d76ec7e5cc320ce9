// [http]: where the metrics and the status page are served.
#include <string>

#include "gateway/configkeys.h"

namespace gateway::configkeys {

using namespace configtext;

namespace {

// HOST:PORT with an IPv4 address, or [IPv6]:PORT; a name is refused, since
// what it stands for may change under a running service.
std::string Listen(HttpConfig& h, const std::string& v) {
    const std::string wanted = " is not an address to listen on: write 127.0.0.1:9480, 0.0.0.0:9480 or [::1]:9480";
    std::string host;
    std::string port;
    if (!v.empty() && v.front() == '[') {
        const size_t close = v.find("]:");
        if (close == std::string::npos)
            return Shown(v) + wanted;
        host = v.substr(1, close - 1);
        port = v.substr(close + 2);
        if (host.find(':') == std::string::npos)
            return Shown(v) + wanted;
    } else {
        const size_t colon = v.rfind(':');
        if (colon == std::string::npos)
            return Shown(v) + wanted;
        host = v.substr(0, colon);
        port = v.substr(colon + 1);
        if (host.find(':') != std::string::npos)
            return Shown(v) + ": write an IPv6 address in brackets, such as [::1]:9480";
    }
    if (!ParseAddress(host))
        return Shown(v) + wanted;
    const auto n = Whole(port);
    if (!n || *n > 65535)
        return Shown(v) + ": the port must be 0 to 65535 (0: any free port)";
    h.host = host;
    h.port = static_cast<int>(*n);
    return {};
}

}  // namespace

const std::vector<std::pair<std::string, HttpKey>>& HttpKeys() {
    static const std::vector<std::pair<std::string, HttpKey>> keys = {
        {"listen", Listen},
    };
    return keys;
}

}  // namespace gateway::configkeys
