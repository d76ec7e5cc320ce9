// What the gateway says of a configuration it took: the one line that sums
// it up (for --check-config, and for the log at the start and at a reload),
// and what --check-config warns of without refusing the file.
#pragma once

#include <string>
#include <vector>

#include "gateway/config.h"

namespace gateway {

// "2 buses, 5 stations; broker HOST:PORT without TLS as ID, topics under
// PREFIX/; writes off; Modbus TCP on ...; HTTP on HOST:PORT": the broker as
// it will be reached (over TLS or not, said to be the default when the file
// has no [mqtt]) and the HTTP listener, or off.
std::string Summary(const Config& config);

// A bus whose device is not there now, as the bus would resolve its port
// here (a path that does not exist or is no device, a COMn that stands for
// such a path): one warning each, at the port key's line. Not a fault: an
// adapter may be plugged in later, and the bus tries its port every second.
// A serial server's address is not tried: only connecting tells.
std::vector<ConfigError> DeviceWarnings(const Config& config, const std::string& file);

}  // namespace gateway
