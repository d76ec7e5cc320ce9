// The gateway's metrics in the Prometheus text format (version 0.0.4):
// every metric with its HELP and TYPE lines, the counters typed as counters,
// label values escaped as the format says, numbers in the C locale. A
// station is labelled by its name and its bus; a temperature that did not
// come (a sensor error, a station offline) is left out, never written as a
// number, and a sensor error is a series of its own.
#pragma once

#include <string>

#include "gateway/servicestate.h"

namespace gateway {

constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string MetricsText(const ServiceState& state);

// A label value as the format writes it: backslash, double quote and line
// feed escaped.
std::string LabelValue(const std::string& text);

// A number as Prometheus reads it, whatever the process locale: the
// shortest text that reads back as the same double.
std::string Number(double value);

}  // namespace gateway
