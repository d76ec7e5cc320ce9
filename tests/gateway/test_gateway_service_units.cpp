// What the service side of the gateway renders and judges, without buses or
// a broker: the metrics text, the status page, the health judgement on a
// clock the test sets, and the [http] section.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "gateway/config.h"
#include "gateway/health.h"
#include "gateway/metrics.h"
#include "gateway/statuspage.h"

namespace {

using namespace gateway;

// Matches plain text. Expectations that end in a newline also fix the end of a value, so 20.5 does
// not pass for 20.55.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One bus of two stations: the first online with channel 2 a sensor error,
// the second offline with an old reading.
ServiceState TwoStations(const std::string& firstName = "boiler") {
    ServiceState state;
    // The present moment of this state, from which ages are reckoned: the first station answered 2
    // s before it, the second 10 s before.
    state.wallMs = 1'700'000'010'000;
    state.broker = "127.0.0.1:1883";
    state.brokerConnected = true;
    BusState bus;
    bus.name = "bench";
    bus.port = "/dev/ttyUSB0";
    bus.portOpen = true;
    // Seven answers and three timeouts make up the ten requests.
    bus.requests = 10;
    bus.answers = 7;
    bus.timeouts = 3;
    bus.crcErrors = 1;
    bus.answerTimes.Add(0.004);  // the first bucket
    bus.answerTimes.Add(0.031);  // 0.05
    bus.answerTimes.Add(2.0);    // above every bound
    StationState first;
    first.config.name = firstName;
    first.config.address = 1;
    first.live.online = true;
    watch::Sample reading;
    // Tenths of a degree, channels 1 to 8 and then the module itself: 205 is 20.5, -125 is -12.5
    // and 251 is 25.1. Channel 4 holds a true zero, which must not be taken for a missing value.
    reading.tenths = {205, watch::kSensorError, -125, 0, 10, 20, 30, 40, 251};
    reading.timeMs = 1'700'000'008'000;
    first.live.reading = reading;
    first.live.lastAnswerMs = reading.timeMs;
    StationState second;
    second.config.name = "kiln";
    second.config.address = 2;
    second.live.online = false;
    // The offline station keeps a complete reading on purpose, so that leaving it out of the
    // metrics has to follow from its state and not from a lack of data.
    second.live.reading = reading;
    second.live.lastAnswerMs = 1'700'000'000'000;
    second.live.lastError = "no answer within 300 ms";
    bus.stations = {first, second};
    state.buses = {bus};
    return state;
}

TEST(Metrics, TemperaturesOfOnlineStationsOnlyAndNoneForASensorError) {
    const std::string text = MetricsText(TwoStations());
    // Stops before the channel's value, so each check appends the quoted channel and what should
    // follow it.
    const std::string boiler = "trm4820_temperature_celsius{bus=\"bench\",station=\"boiler\",channel=";
    EXPECT_TRUE(Has(text, boiler + "\"ch1\"} 20.5\n")) << text;
    EXPECT_TRUE(Has(text, boiler + "\"ch3\"} -12.5\n"));
    EXPECT_TRUE(Has(text, boiler + "\"ch4\"} 0.0\n"));
    EXPECT_TRUE(Has(text, boiler + "\"module\"} 25.1\n"));
    EXPECT_FALSE(Has(text, boiler + "\"ch2\"")) << "a sensor error is no temperature";
    EXPECT_FALSE(Has(text, "trm4820_temperature_celsius{bus=\"bench\",station=\"kiln\""))
        << "an offline station's last reading is not a reading now";
    EXPECT_TRUE(Has(text, "trm4820_station_up{bus=\"bench\",station=\"boiler\"} 1\n"));
    EXPECT_TRUE(Has(text, "trm4820_station_up{bus=\"bench\",station=\"kiln\"} 0\n"));
    // The wall clock 1700000010000 less the last answer 1700000000000 is 10000 ms, hence 10. The
    // age is given for an offline station too.
    EXPECT_TRUE(Has(text, "trm4820_last_answer_age_seconds{bus=\"bench\",station=\"kiln\"} 10\n"));
    EXPECT_TRUE(Has(text, "trm4820_broker_connected 1\n"));
}

// A sensor error is a series an alert can match on, not only a temperature
// that is missing: every channel read of an online station has exactly one
// of the two, and a channel not read has neither.
TEST(Metrics, ASensorErrorIsASeriesOfItsOwnBesideTheTemperatures) {
    ServiceState state = TwoStations();
    // Copies the online boiler, so the new station differs only in the name and the readings set
    // below.
    state.buses[0].stations.push_back(state.buses[0].stations[0]);
    // Taken after the push_back, because growing the vector may move its elements and leave an
    // earlier reference dangling.
    StationState& fresh = state.buses[0].stations.back();
    fresh.config.name = "dryer";
    // Channels 1 and 8 report errors, channels 2 to 7 read 30.0 to 30.5, and the module's own
    // value was not read, which is a different thing from an error.
    fresh.live.reading->tenths = {watch::kSensorError, 300,           301, 302, 303, 304, 305,
                                  watch::kSensorError, watch::kMissed};
    const std::string text = MetricsText(state);
    EXPECT_TRUE(Has(text, "# TYPE trm4820_sensor_error gauge\n")) << text;
    EXPECT_TRUE(Has(text, "# HELP trm4820_sensor_error "));
    const struct {
        const char* station;
        const char* channel;
        const char* error;  // nullptr: no series
    } cases[] = {
        {"boiler", "ch1", "0"},       {"boiler", "ch2", "1"},   {"boiler", "ch3", "0"},   {"boiler", "ch8", "0"},
        {"boiler", "module", "0"},    {"dryer", "ch1", "1"},    {"dryer", "ch2", "0"},    {"dryer", "ch8", "1"},
        {"dryer", "module", nullptr}, {"kiln", "ch1", nullptr}, {"kiln", "ch2", nullptr},
    };
    for (const auto& c : cases) {
        // The metrics text itself has the labels quoted and in the order bus, station, channel.
        const std::string labels =
            std::string("{bus=\"bench\",station=\"") + c.station + "\",channel=\"" + c.channel + "\"}";
        const bool temperature = Has(text, "trm4820_temperature_celsius" + labels + " ");
        // Neither series may exist, whether the channel was not read (the dryer's module) or the
        // station is offline (the kiln).
        if (!c.error) {
            EXPECT_FALSE(Has(text, "trm4820_sensor_error" + labels)) << labels;
            EXPECT_FALSE(temperature) << labels;
            continue;
        }
        EXPECT_TRUE(Has(text, "trm4820_sensor_error" + labels + " " + c.error + "\n")) << labels << "\n" << text;
        // Error 0 requires a temperature and error 1 forbids it, so exactly one of the two carries
        // the news.
        EXPECT_EQ(temperature, std::string(c.error) == "0") << labels << ": a temperature or a sensor error";
    }
}

TEST(Metrics, CountersAreTypedAsCountersAndTheHistogramIsCumulative) {
    const std::string text = MetricsText(TwoStations());
    for (const char* name : {"trm4820_requests_total", "trm4820_timeouts_total", "trm4820_crc_errors_total",
                             "trm4820_answers_total", "trm4820_port_losses_total"}) {
        // In the text itself the type line bears the full name of the sample, with _total at its
        // end.
        EXPECT_TRUE(Has(text, std::string("# TYPE ") + name + " counter\n")) << name;
        EXPECT_TRUE(Has(text, std::string("# HELP ") + name + " ")) << name;
    }
    EXPECT_TRUE(Has(text, "trm4820_timeouts_total{bus=\"bench\"} 3\n"));
    EXPECT_TRUE(Has(text, "# TYPE trm4820_answer_seconds histogram\n"));
    // Each bucket counts all the answers up to its bound. 0.004 is already in the 0.005 bucket;
    // 0.031 misses 0.03 and joins at 0.05, which makes 2; 2.0 lies above every bound and appears
    // only in +Inf, which makes 3.
    const std::string b = "trm4820_answer_seconds_bucket{bus=\"bench\",le=";
    EXPECT_TRUE(Has(text, b + "\"0.005\"} 1\n")) << text;
    EXPECT_TRUE(Has(text, b + "\"0.03\"} 1\n"));
    EXPECT_TRUE(Has(text, b + "\"0.05\"} 2\n"));
    EXPECT_TRUE(Has(text, b + "\"1\"} 2\n"));
    EXPECT_TRUE(Has(text, b + "\"+Inf\"} 3\n"));
    EXPECT_TRUE(Has(text, "trm4820_answer_seconds_count{bus=\"bench\"} 3\n"));
    // 0.004 + 0.031 + 2.0.
    EXPECT_TRUE(Has(text, "trm4820_answer_seconds_sum{bus=\"bench\"} 2.035\n"));
}

TEST(Metrics, NumbersAndLabelsWhateverTheLocaleAndTheText) {
    // German writes a decimal comma, which the metrics format does not accept. Without this locale
    // the checks below would prove nothing, so its absence ends the test.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/deps.sh build generates de_DE.UTF-8";
    const std::string text = MetricsText(TwoStations("a\"b\\c\nd"));
    // Set back as soon as the text is rendered, so that neither the checks below nor later tests
    // run under the German locale.
    std::setlocale(LC_ALL, "C");
    // Quote, backslash and newline must all be escaped: a bare quote would end the label early,
    // and a bare newline would break the sample in two.
    EXPECT_TRUE(Has(text, "station=\"a\\\"b\\\\c\\nd\"")) << text;
    EXPECT_TRUE(Has(text, "} 20.5\n"));
    EXPECT_FALSE(Has(text, "20,5"));
    EXPECT_EQ(Number(0.25), "0.25");
    // A large whole number, such as a time in seconds, is written out in full, without an exponent
    // or a fraction.
    EXPECT_EQ(Number(1700000008.0), "1700000008");
}

TEST(StatusPage, SaysEachStateInWordsAndEscapesEveryText) {
    // The name holds characters that mean something in HTML, and the error below a whole script
    // element. Both must arrive as text.
    ServiceState state = TwoStations("<b>&'x'");
    state.buses[0].stations[1].live.lastError = "<script>alert(1)</script>";
    state.buses[0].portProblem = "unused";
    const std::string page = StatusPage(state);
    EXPECT_TRUE(Has(page, "<meta http-equiv=\"refresh\" content=\"5\">"));
    EXPECT_TRUE(Has(page, "<td>&lt;b&gt;&amp;&#39;x&#39;</td>")) << page;
    EXPECT_TRUE(Has(page, "&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(Has(page, "<script")) << "no script, the error's included";
    EXPECT_FALSE(Has(page, "src=")) << "nothing fetched from elsewhere";
    EXPECT_TRUE(Has(page, "<td class=\"online\">online</td>"));
    EXPECT_TRUE(Has(page, "<td class=\"offline\">offline</td>"));
    EXPECT_TRUE(Has(page, "<td class=\"num\">sensor error</td>"));
    EXPECT_TRUE(Has(page, "<td class=\"num\">-12.5 °C</td>"));
    // The kiln's age, shown although it is offline.
    EXPECT_TRUE(Has(page, "<td>10 s ago</td>"));
    EXPECT_TRUE(Has(page, "<td>/dev/ttyUSB0</td>"));
    EXPECT_TRUE(Has(page, "1 of 2 stations online; broker connected"));

    state.buses[0].portOpen = false;
    state.buses[0].portProblem = "no such device";
    // An empty value is the third state beside online and offline: nothing has been heard from the
    // station so far.
    state.buses[0].stations[0].live.online.reset();
    const std::string closed = StatusPage(state);
    EXPECT_TRUE(Has(closed, "<td class=\"offline\">not open: no such device</td>")) << closed;
    EXPECT_TRUE(Has(closed, "<td class=\"unknown\">not yet heard</td>"));
}

TEST(Health, EveryThreadMustHaveTurnedWithinTheLimit) {
    // Any fixed number will do, since the judgement takes the time as an argument. The cases are
    // given relative to it.
    const int64_t now = 100'000;
    const struct {
        int64_t busMs, brokerMs;
        const char* text;
    } cases[] = {
        {now - 1000, now - 500, "ok: 2 threads turning"},
        {now - 15000, now, "ok: 2 threads turning"},  // at the limit, not past it
        {now - 15001, now, "stuck: bus bench (no progress for 15 s)"},
        {now, now - 40000, "stuck: broker connection (no progress for 40 s)"},
        {now - 20000, now - 30000, "stuck: bus bench (no progress for 20 s); broker connection (no progress for 30 s)"},
    };
    // The two cases around the limit place it at exactly 15000 ms: that much is still fine, one
    // more is stuck. The seconds in the text are cut, not rounded up, so 15001 ms reads 15 s.
    for (const auto& c : cases) {
        ServiceState state;
        // One bus and the broker connection give the two threads of the healthy text.
        state.buses.resize(1);
        state.buses[0].name = "bench";
        state.buses[0].progressMs = c.busMs;
        state.brokerProgressMs = c.brokerMs;
        const Health health = Judge(ProgressOf(state), now, kStuckMs);
        EXPECT_EQ(health.Text(), c.text);
        // The expected verdict is read from the start of the expected text, so the two cannot
        // disagree within a case.
        EXPECT_EQ(health.Ok(), std::string(c.text).rfind("ok", 0) == 0);
    }
}

TEST(Health, StatusLineCountsStationsOnlineAndTheBroker) {
    ServiceState state = TwoStations();
    EXPECT_EQ(StatusLine(state), "1 of 2 stations online; broker connected");
    state.brokerConnected = false;
    // With a single station left the line must say station, not stations.
    state.buses[0].stations.resize(1);
    // A station not yet heard from does not count as online.
    state.buses[0].stations[0].live.online.reset();
    EXPECT_EQ(StatusLine(state), "0 of 1 station online; broker not connected");
}

TEST(HttpConfig, OffUnlessGivenAndAnAddressNeverAName) {
    const std::string bus = "[b]\nport = COM1\nstations = 1:a\n";
    ConfigError error;
    auto none = ParseConfig(bus, "gw.conf", "h", error);
    ASSERT_TRUE(none);
    // Without the section there is no HTTP configuration at all, which is different from one with
    // defaults.
    EXPECT_FALSE(none->http);

    // The bare header is enough to switch the server on, with a default for every key.
    auto plain = ParseConfig(bus + "[http]\n", "gw.conf", "h", error);
    ASSERT_TRUE(plain) << error.Text();
    ASSERT_TRUE(plain->http);
    EXPECT_EQ(plain->http->host, "127.0.0.1");
    EXPECT_EQ(plain->http->port, 9480);
    EXPECT_EQ(plain->http->allow.Text(), "127.0.0.0/8 ::1/128") << "loopback only, whatever listen says";
    EXPECT_EQ(plain->http->maxClients, 64);
    EXPECT_EQ(plain->http->idleTimeoutS, 30);

    // Listening on every interface is combined with a narrow allow list, and each value differs
    // from its default, so a key that was ignored would show.
    auto bounded = ParseConfig(bus +
                                   "[http]\nlisten = 0.0.0.0:9480\nallow = 10.1.2.0/24\nmax_clients = 4\n"
                                   "idle_timeout_s = 120\n",
                               "gw.conf", "h", error);
    ASSERT_TRUE(bounded && bounded->http) << error.Text();
    EXPECT_EQ(bounded->http->allow.Text(), "10.1.2.0/24");
    EXPECT_EQ(bounded->http->maxClients, 4);
    EXPECT_EQ(bounded->http->idleTimeoutS, 120);
    EXPECT_FALSE(*bounded->http == *plain->http) << "a changed [http] to a reload";
    const struct {
        const char* line;
        const char* key;
        const char* says;
    } faults[] = {
        {"allow = plant.local", "allow", "plant.local"},
        {"max_clients = 0", "max_clients", "1 to 256"},
        {"max_clients = 257", "max_clients", "1 to 256"},
        {"idle_timeout_s = 0", "idle_timeout_s", "1 to 86400"},
    };
    // A refusal must name the key and say what was wrong: the offending text for the address, the
    // permitted range for the numbers. 0 and 257 lie just outside 1 to 256.
    for (const auto& f : faults) {
        EXPECT_FALSE(ParseConfig(bus + "[http]\n" + f.line + "\n", "gw.conf", "h", error)) << f.line;
        EXPECT_EQ(error.key, f.key) << f.line;
        EXPECT_NE(error.message.find(f.says), std::string::npos) << error.message;
    }

    const struct {
        const char* listen;
        const char* host;  // nullptr: refused
        int port;
    } cases[] = {
        {"0.0.0.0:9100", "0.0.0.0", 9100}, {"[::1]:0", "::1", 0},           {"localhost:9480", nullptr, 0},
        {"::1:9480", nullptr, 0},          {"127.0.0.1:65536", nullptr, 0}, {"127.0.0.1", nullptr, 0},
    };
    // An IPv6 address needs brackets, since in ::1:9480 the port cannot be told from the address.
    // Port 0 is accepted, while 65536 is one more than a port can be, and an address without a
    // port is refused too.
    for (const auto& c : cases) {
        auto config = ParseConfig(bus + "[http]\nlisten = " + c.listen + "\n", "gw.conf", "h", error);
        if (!c.host) {
            EXPECT_FALSE(config) << c.listen;
            EXPECT_EQ(error.line, 5) << c.listen;
            EXPECT_EQ(error.key, "listen") << c.listen;
            continue;
        }
        ASSERT_TRUE(config) << c.listen << ": " << error.Text();
        EXPECT_EQ(config->http->host, c.host);
        EXPECT_EQ(config->http->port, c.port);
    }
    // The port belongs to listen and has no key of its own. An unknown key is an error rather than
    // being passed over, and the message lists the ones that exist.
    EXPECT_FALSE(ParseConfig(bus + "[http]\nport = 9480\n", "gw.conf", "h", error));
    EXPECT_EQ(error.Text(), "gw.conf:5: port: unknown key; [http] takes listen, allow, max_clients, idle_timeout_s");
}

}  // namespace
