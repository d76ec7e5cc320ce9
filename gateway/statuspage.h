// The read-only status page: every bus and every station in plain HTML with
// its style inline, no script and nothing fetched from elsewhere, so it
// shows on a plant's closed network and in any browser. It reloads itself
// every kRefreshS seconds. Online and offline are said in words, not by
// colour alone; every text from the configuration or the line is escaped.
#pragma once

#include <string>

#include "gateway/servicestate.h"

namespace gateway {

constexpr int kRefreshS = 5;

std::string StatusPage(const ServiceState& state);

// Text as HTML shows it literally: & < > " ' escaped.
std::string HtmlText(const std::string& text);

}  // namespace gateway
