/*
 * Turns one ServiceState into the Prometheus text format, as a single string built from front to
 * back. MetricsText calls a writer for the stations, the buses and the servers in turn, and each
 * appends to that string through Family objects. Constructing a Family writes its header at once
 * and its samples go to the end of the string, so the order of the statements is the order of the
 * output. A family's samples must therefore all be written before the next Family is constructed.
 * Nothing is kept between calls, so two calls with the same state give the same text.
 */
#include "gateway/metrics.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "module/numbers.h"

namespace gateway {

namespace {

// One metric family: its HELP and TYPE lines, then its samples.
class Family {
public:
    // The name is kept as a bare pointer and must outlive the object, while help is copied into
    // the output here and may be a temporary. The header is written even if no sample follows.
    Family(std::string& out, const char* name, const char* type, const char* help) : out_(out), name_(name) {
        out_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    // labels: name="value" pairs, already escaped, comma separated.
    void Sample(const std::string& labels, const std::string& value, const char* suffix = "") {
        out_ += name_;
        out_ += suffix;
        // Without labels the braces are left out too: a name and a value alone, as in
        // "trm4820_broker_connected 1".
        if (!labels.empty())
            out_ += "{" + labels + "}";
        out_ += " " + value + "\n";
    }

private:
    // The caller's string, shared by all the families alive at once. A sample sent to an earlier
    // family after a later one was constructed would land under the wrong header.
    std::string& out_;
    const char* name_;
};

// Only the value is escaped; the name goes out as given, so it has to be a valid label name
// already.
std::string Label(const char* name, const std::string& value) {
    return std::string(name) + "=\"" + LabelValue(value) + "\"";
}

std::string BusLabel(const BusState& bus) { return Label("bus", bus.name); }

std::string StationLabels(const BusState& bus, const StationState& s) {
    return BusLabel(bus) + "," + Label("station", s.config.name);
}

// Channels count from 0 in the code and from 1 in the labels: ch 0 becomes "ch1".
std::string ChannelLabels(const BusState& bus, const StationState& s, int ch) {
    return StationLabels(bus, s) + "," +
           Label("channel", ch == watch::kModuleChannel ? "module" : "ch" + std::to_string(ch + 1));
}

// Counters stay integers all the way, since a double, as Number takes, loses single units above
// 2^53.
std::string Whole(uint64_t n) { return std::to_string(n); }

// Every channel of the last reading of each online station, with its labels.
template <typename Each>
void EachChannelRead(const ServiceState& state, Each each) {
    for (const BusState& bus : state.buses) {
        for (const StationState& s : bus.stations) {
            // The reading is dereferenced below, so one must be there; a station that is not up is
            // passed over even if it still holds one.
            if (!s.Up() || !s.live.reading)
                continue;
            // The raw value is handed on, the marks for a missed channel and a sensor error
            // included, so each callback has to filter them.
            for (int ch = 0; ch < watch::kValues; ++ch)
                each(ChannelLabels(bus, s, ch), s.live.reading->Channel(ch));
        }
    }
}

// The pointer to member picks which count of BusState is written, so one loop serves every bus
// counter.
void BusCounter(std::string& out, const ServiceState& state, const char* name, const char* help,
                uint64_t BusState::*field) {
    Family f(out, name, "counter", help);
    for (const BusState& bus : state.buses)
        f.Sample(BusLabel(bus), Whole(bus.*field));
}

void Stations(std::string& out, const ServiceState& state) {
    Family up(out, "trm4820_station_up", "gauge",
              "Whether the station answers (1) or is offline or not yet heard (0).");
    for (const BusState& bus : state.buses) {
        for (const StationState& s : bus.stations)
            up.Sample(StationLabels(bus, s), s.Up() ? "1" : "0");
    }
    Family t(out, "trm4820_temperature_celsius", "gauge",
             "The last reading of each channel (ch1..ch8) and of the module itself (module) of an online station; "
             "absent for a sensor error.");
    EachChannelRead(state, [&t](const std::string& labels, int16_t tenths) {
        // Without this test the marks for a missed channel or a sensor error would be published as
        // temperatures.
        if (watch::IsValue(tenths))
            t.Sample(labels, numbers::TenthsText(tenths));
    });
    // A temperature that is absent says nothing an alert can match on: this
    // says which of the channels read the module reports broken. A channel
    // not read (the module's own before its first read) has neither.
    Family e(out, "trm4820_sensor_error", "gauge",
             "Whether the module reports a sensor error (1) or a temperature (0) for the channel, of an online "
             "station.");
    EachChannelRead(state, [&e](const std::string& labels, int16_t tenths) {
        if (tenths != watch::kMissed)
            e.Sample(labels, tenths == watch::kSensorError ? "1" : "0");
    });
    Family ts(out, "trm4820_last_answer_timestamp_seconds", "gauge",
              "When the station last answered, in seconds since the epoch; absent before its first answer.");
    for (const BusState& bus : state.buses) {
        for (const StationState& s : bus.stations) {
            // Zero stands for no answer yet. Up() is not asked here, so a station gone offline
            // keeps its last time and its age below goes on growing.
            if (s.live.lastAnswerMs > 0)
                ts.Sample(StationLabels(bus, s), Number(static_cast<double>(s.live.lastAnswerMs) / 1000.0));
        }
    }
    Family age(out, "trm4820_last_answer_age_seconds", "gauge",
               "Seconds since the station last answered; absent before its first answer.");
    for (const BusState& bus : state.buses) {
        for (const StationState& s : bus.stations) {
            // With wallMs 10000 and a last answer at 7500 the age is 2.5. An answer stamped later
            // than wallMs, as after the clock was set back, gives 0 instead of a negative age.
            if (s.live.lastAnswerMs > 0)
                age.Sample(
                    StationLabels(bus, s),
                    Number(static_cast<double>(std::max<int64_t>(0, state.wallMs - s.live.lastAnswerMs)) / 1000.0));
        }
    }
}

void Buses(std::string& out, const ServiceState& state) {
    BusCounter(out, state, "trm4820_requests_total", "Requests sent on the bus.", &BusState::requests);
    BusCounter(out, state, "trm4820_answers_total", "Answers of the station asked, exceptions included.",
               &BusState::answers);
    BusCounter(out, state, "trm4820_timeouts_total", "Requests no answer came to within the bus's timeout.",
               &BusState::timeouts);
    BusCounter(out, state, "trm4820_crc_errors_total", "Answers that came with a bad CRC.", &BusState::crcErrors);
    BusCounter(out, state, "trm4820_port_losses_total", "Times the open port went away.", &BusState::portLosses);
    Family open(out, "trm4820_port_open", "gauge", "Whether the bus's port is open (1) or not (0).");
    for (const BusState& bus : state.buses)
        open.Sample(BusLabel(bus), bus.portOpen ? "1" : "0");
    Family online(out, "trm4820_stations_online", "gauge", "Stations of the bus that answer.");
    for (const BusState& bus : state.buses)
        online.Sample(BusLabel(bus), std::to_string(bus.StationsOnline()));
    Family count(out, "trm4820_stations", "gauge", "Stations the configuration names on the bus.");
    for (const BusState& bus : state.buses)
        count.Sample(BusLabel(bus), std::to_string(bus.stations.size()));
    Family h(out, "trm4820_answer_seconds", "histogram",
             "Time from a request sent to its answer read, for the requests answered.");
    for (const BusState& bus : state.buses) {
        const AnswerTimes& t = bus.answerTimes;
        // The buckets of a histogram are cumulative while counts holds each interval by itself:
        // counts of 2, 3 and 1 over two bounds are written as 2, 5 and, for +Inf, 6.
        uint64_t cumulative = 0;
        for (size_t i = 0; i < AnswerTimes::kBounds.size(); ++i) {
            cumulative += t.counts[i];
            h.Sample(BusLabel(bus) + "," + Label("le", Number(AnswerTimes::kBounds[i])), Whole(cumulative), "_bucket");
        }
        // The last entry of counts lies past the final bound, so counts must be one longer than
        // kBounds; were they equally long, the last bucket would be added twice.
        cumulative += t.counts.back();
        h.Sample(BusLabel(bus) + ",le=\"+Inf\"", Whole(cumulative), "_bucket");
        h.Sample(BusLabel(bus), Number(t.sumSeconds), "_sum");
        // Taken from its own field, not from the sum above, so whoever fills AnswerTimes must keep
        // count equal to the total of counts, as the format wants it to match the +Inf bucket.
        h.Sample(BusLabel(bus), Whole(t.count), "_count");
    }
}

// A server's connections now and those it refused or closed, every reason
// it can give written from the start so that a rate over it has a base.
void Server(std::string& out, const std::string& prefix, const char* server, const std::optional<ServerCounts>& counts,
            std::initializer_list<Refusal> reasons) {
    // A server without counts gets no families at all, which tells it apart from one that holds
    // zero connections.
    if (!counts)
        return;
    // These are named locals because Family keeps only the pointer c_str() gives; a temporary
    // would be gone before the first sample.
    const std::string connections = prefix + "_connections";
    const std::string limit = prefix + "_max_clients";
    const std::string refused = prefix + "_refused_total";
    Family now(out, connections.c_str(), "gauge",
               (std::string("Connections the ") + server + " server holds.").c_str());
    now.Sample("", std::to_string(counts->connections));
    Family max(out, limit.c_str(), "gauge",
               (std::string("Connections the ") + server + " server holds at most (max_clients).").c_str());
    max.Sample("", std::to_string(counts->maxClients));
    Family r(out, refused.c_str(), "counter",
             (std::string("Connections the ") + server +
              " server refused or closed, by reason: allow, full, evicted (idle, its place given to a newcomer), "
              "idle (idle_timeout_s), partial (a request begun not finished in time), headers, body, malformed.")
                 .c_str());
    // Only the reasons passed in are written: a new Refusal shows up once it is added to the lists
    // in Servers.
    for (const Refusal reason : reasons)
        r.Sample(Label("reason", RefusalName(reason)), Whole(counts->Refused(reason)));
}

void Servers(std::string& out, const ServiceState& state) {
    Server(out, "trm4820_http", "HTTP", state.http,
           {Refusal::Allow, Refusal::Full, Refusal::Evicted, Refusal::Idle, Refusal::Partial, Refusal::Headers,
            Refusal::Body, Refusal::Malformed});
    Server(out, "trm4820_modbus_tcp", "Modbus TCP", state.modbusTcp,
           {Refusal::Allow, Refusal::Full, Refusal::Evicted, Refusal::Idle, Refusal::Partial, Refusal::Malformed});
}

}  // namespace

// Escapes the three characters the format reserves inside a quoted label value. It goes through
// the text once, so a backslash it adds is not escaped again: a"b becomes a\"b.
std::string LabelValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Number(double value) {
    char text[64];
    // The shortest digits that read back as the same double, with a point whatever the locale. No
    // terminating zero is written, hence the string made from the range.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "NaN";
}

std::string MetricsText(const ServiceState& state) {
    std::string out;
    // A guess that only spares reallocations, 6144 bytes for two stations; the string grows past
    // it when needed.
    out.reserve(4096 + 1024 * static_cast<size_t>(state.Stations()));
    Stations(out, state);
    Buses(out, state);
    Family broker(out, "trm4820_broker_connected", "gauge", "Whether the MQTT broker connection is up (1) or not (0).");
    broker.Sample("", state.brokerConnected ? "1" : "0");
    Family conflict(out, "trm4820_mqtt_client_id_conflict", "gauge",
                    "Whether another client uses the gateway's client id (1), so that it waits long between "
                    "attempts instead of taking the session back, or not (0).");
    conflict.Sample("", state.clientIdConflict ? "1" : "0");
    Servers(out, state);
    return out;
}

}  // namespace gateway
