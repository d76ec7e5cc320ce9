/*
 * Renders a snapshot of the gateway's state as one HTML string. StatusPage writes the head and the
 * summary line, then BusTable and StationTable append their tables to the same string, and the
 * closing tags come last. Table values go through Cell, which escapes them with HtmlText, so the
 * callers hand over raw text.
 */
#include "gateway/statuspage.h"

#include "gateway/health.h"
#include "module/numbers.h"

namespace gateway {

namespace {

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin-bottom:1.5em}"
    "th,td{border:1px solid #bbb;padding:.3em .6em;text-align:left}"
    "th{background:#eee}"
    ".online{color:#075e07;font-weight:bold}.offline{color:#a00;font-weight:bold}"
    ".unknown{color:#666}.num{text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}";

// Tenths of a degree as "20.5 °C"; a sensor error or a missed value in
// words.
std::string Reading(int16_t tenths) {
    // Tested ahead of IsValue so that a sensor error gets its own words whatever IsValue says of
    // it.
    if (tenths == watch::kSensorError)
        return "sensor error";
    if (!watch::IsValue(tenths))
        return "-";
    return numbers::TenthsText(tenths) + " °C";
}

// The text is escaped here, so text already escaped would show its entities literally. The class
// name is written as it stands and must be a plain literal.
std::string Cell(const std::string& text, const char* cls = nullptr) {
    return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + HtmlText(text) + "</td>";
}

// Takes wall-clock milliseconds, as it subtracts from wallMs; zero or less means no answer yet.
// With wallMs 100000 and ms 96500 the difference of 3500 gives "3 s ago". A wall clock set back
// gives a negative difference, shown as 0.
std::string Since(const ServiceState& state, int64_t ms) {
    if (ms <= 0)
        return "never";
    const int64_t s = (state.wallMs - ms) / 1000;
    return std::to_string(s < 0 ? 0 : s) + " s ago";
}

void BusTable(std::string& out, const ServiceState& state) {
    out +=
        "<h2>Buses</h2><table><tr><th>Bus</th><th>Port</th><th>State</th><th>Stations online</th>"
        "<th>Requests</th><th>Answers</th><th>Timeouts</th><th>CRC errors</th><th>Port lost</th></tr>";
    for (const BusState& bus : state.buses) {
        const std::string portState =
            bus.portOpen ? "open" : "not open" + (bus.portProblem.empty() ? "" : ": " + bus.portProblem);
        out += "<tr>" + Cell(bus.name) + Cell(bus.port) + Cell(portState, bus.portOpen ? "online" : "offline") +
               Cell(std::to_string(bus.StationsOnline()) + " of " + std::to_string(bus.stations.size()), "num") +
               Cell(std::to_string(bus.requests), "num") + Cell(std::to_string(bus.answers), "num") +
               Cell(std::to_string(bus.timeouts), "num") + Cell(std::to_string(bus.crcErrors), "num") +
               Cell(std::to_string(bus.portLosses), "num") + "</tr>";
    }
    out += "</table>";
}

void StationTable(std::string& out, const ServiceState& state) {
    out += "<h2>Stations</h2><table><tr><th>Station</th><th>Bus</th><th>Address</th><th>State</th>";
    // The row loop below writes kValues cells under these headings and the Module one, so the
    // columns line up only while kValues is kChannels + 1, with the module's own value last.
    for (int ch = 1; ch <= watch::kChannels; ++ch)
        out += "<th>Ch " + std::to_string(ch) + "</th>";
    out += "<th>Module</th><th>Last answer</th><th>Last error</th></tr>";
    for (const BusState& bus : state.buses) {
        for (const StationState& s : bus.stations) {
            const auto online = s.live.online;
            // The words "online" and "offline" are also passed to Cell as class names, so changing
            // them means changing kStyle too. An empty optional is told apart from false and gets
            // the class "unknown".
            const char* said = !online ? "not yet heard" : *online ? "online" : "offline";
            out += "<tr>" + Cell(s.config.name) + Cell(bus.name) + Cell(std::to_string(s.config.address), "num") +
                   Cell(said, online ? said : "unknown");
            // The reading is shown whatever the online state; with no reading at all, each of
            // these cells holds "-".
            for (int ch = 0; ch < watch::kValues; ++ch)
                out += Cell(s.live.reading ? Reading(s.live.reading->Channel(ch)) : "-", "num");
            out += Cell(Since(state, s.live.lastAnswerMs)) + Cell(s.live.lastError.empty() ? "-" : s.live.lastError);
            out += "</tr>";
        }
    }
    out += "</table>";
}

}  // namespace

// Works byte by byte in a single pass, so the ampersand of an entity just added is not escaped
// again: a<b becomes a&lt;b. Bytes of multi-byte UTF-8 characters never equal these ASCII ones and
// pass through unchanged.
std::string HtmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string StatusPage(const ServiceState& state) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"refresh\" content=\"" +
        std::to_string(kRefreshS) +
        "\"><meta name=\"viewport\" content=\"width=device-width\">"
        "<title>TRM4820 gateway</title><style>" +
        std::string(kStyle) + "</style></head><body><h1>TRM4820 gateway</h1>";
    out += "<p id=\"summary\">" + HtmlText(StatusLine(state) + " (" + state.broker + ")") + "</p>";
    BusTable(out, state);
    StationTable(out, state);
    out += "<p>Refreshes every " + std::to_string(kRefreshS) +
           " seconds. Readings are the last poll's; a station offline keeps its last.</p></body></html>\n";
    return out;
}

}  // namespace gateway
