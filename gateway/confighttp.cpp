// [http]: where the metrics and the status page are served, and to whom.
#include "gateway/configkeys.h"

namespace gateway::configkeys {

const std::vector<std::pair<std::string, HttpKey>>& HttpKeys() {
    static const std::vector<std::pair<std::string, HttpKey>> keys = ServerKeys<HttpConfig>();
    return keys;
}

}  // namespace gateway::configkeys
