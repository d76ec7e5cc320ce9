// The gateway as a service: systemd's notify socket (READY=1, STATUS=,
// WATCHDOG=1), /metrics read by Prometheus's own text parser, the status
// page in a headless browser and /healthz, against simulated modules and a
// real mosquitto; and a bus thread held on purpose, which stops the
// watchdog and turns /healthz to 503.

#include <QProcess>
#include <QTcpServer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gateway/bus.h"
#include "gateway/service.h"
#include "tests/gateway/gateway_fixture.h"
#include "tests/gateway/service_client.h"
#include "tests/support/programoutput.h"

#ifndef TRM_SCRAPE
#error "TRM_SCRAPE must name the metrics scraping script"
#endif

namespace {

using gatewaytest::kBusStations;
using servicetest::Has;
using servicetest::Http;
using servicetest::HttpReply;
using servicetest::NotifySocket;
using servicetest::ServiceEnvironment;

// "sample NAME LABELS VALUE" lines of the parsed metrics, by NAME LABELS.
struct Scrape {
    std::string text;

    // Each construction runs the script once and keeps its output, so a Scrape is a snapshot. To
    // see a later state, build a new one.
    explicit Scrape(int port)
        : text(ProgramOutput("/usr/bin/python3",
                             {TRM_SCRAPE, "http://127.0.0.1:" + QString::number(port) + "/metrics"})) {}
    // The value of a sample; nothing when the parser did not find it.
    std::optional<double> Value(const std::string& name, const std::string& labels) const {
        // The leading newline ties the match to the start of a line and the trailing space ends
        // the labels, so a longer name or label set cannot match by its beginning. A sample
        // without labels gets two spaces here.
        const std::string key = "\nsample " + name + " " + labels + " ";
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return std::nullopt;
        // The key ends where the number begins, and atof stops at the first character that is not
        // part of it, here the end of the line.
        return std::atof(text.c_str() + at + key.size());
    }
    // The parser gives a counter's family without its suffix: the family is trm4820_requests,
    // while its sample is trm4820_requests_total.
    bool Family(const std::string& name, const std::string& type) const {
        return Has(text, "\nfamily " + name + " " + type + "\n");
    }
};

// Builds the labels as the scraped lines spell them, in alphabetical order and without quotes, for
// example bus=bench,channel=ch1,station=boiler. Value compares text, so another order would find
// nothing.
std::string Temperature(const char* bus, const char* station, const char* channel) {
    return std::string("bus=") + bus + ",channel=" + channel + ",station=" + station;
}

// The table row of a station on the status page, as the browser built it.
std::string Row(const std::string& dom, const std::string& station) {
    // The whole cell is searched for, tags included, so kiln does not match the row of kiln2. A
    // station that is not on the page gives an empty row, and every check for text in it then
    // fails.
    const size_t cell = dom.find("<td>" + station + "</td>");
    if (cell == std::string::npos)
        return "";
    // From the cell back to the nearest row start and forward to the nearest row end, so one
    // station's state cannot be taken for its neighbour's.
    const size_t begin = dom.rfind("<tr>", cell);
    const size_t end = dom.find("</tr>", cell);
    return dom.substr(begin, end - begin);
}

class GatewayService : public gatewaytest::Gateway {
protected:
    // Held by the fixture rather than by the test body, so it is still destroyed when an ASSERT
    // leaves a test early. It is null until a test starts the gateway.
    std::unique_ptr<CliRunning> gw;
    int httpPort = 0;

    // Starts the gateway with an [http] section on a free port.
    bool StartWithHttp() {
        // Port 0 lets the system pick a free port, so the number is known only from the line the
        // gateway logs once it listens.
        gw = Start(Config("[http]\nlisten = 127.0.0.1:0\n"));
        const std::string listening = "HTTP: listening on 127.0.0.1:";
        if (!gw->WaitForErr(listening))
            return false;
        // The digits follow directly after the logged text, and atoi stops behind them. Without
        // digits it gives 0, which the return below turns into a failed start.
        httpPort = std::atoi(gw->Err().c_str() + gw->Err().find(listening) + listening.size());
        return httpPort > 0;
    }
};

TEST_F(GatewayService, TellsTheServiceManagerReadyStatusAndThatItLives) {
    // Bound before the gateway starts, so that its first message already has a receiver.
    NotifySocket notify(dir.filePath("notify").toStdString());
    ASSERT_TRUE(notify.Bound());
    {
        // The environment object lives only for this block, around the start of the child process.
        // The second value is the watchdog time in microseconds: 1000000 is one second, and a
        // keep-alive is due at half of that.
        ServiceEnvironment env(notify.Path(), "1000000");
        gw = Start(Config());
    }
    ASSERT_TRUE(notify.WaitFor("READY=1")) << gw->Err();
    // Three stations on the bench bus and kiln2 on the remote one make the four.
    EXPECT_TRUE(notify.WaitFor("STATUS=4 of 4 stations online; broker connected")) << gw->Err();
    // Every half second while every thread turns.
    EXPECT_GE(notify.CountFor("WATCHDOG=1", 2000), 3);
    gw->Signal(SIGTERM);
    EXPECT_TRUE(gw->Ended(10000));
    EXPECT_EQ(gw->ExitCode(), 0);
    // Looked for after the process has ended: a message sent before the exit still waits in the
    // socket, which belongs to the test.
    EXPECT_TRUE(notify.WaitFor("STOPPING=1", 1000));
}

TEST_F(GatewayService, MetricsAreTheSimulatorsReadingsAsPrometheusReadsThem) {
    Subscriber sub(broker.Port());
    ASSERT_TRUE(StartWithHttp()) << gw->Err();
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    // Address 2 is the kiln. Changing its channel 1 while the gateway runs shows that the metrics
    // follow the module and are not the values of the first round.
    ASSERT_TRUE(bus.Command("at 2 temp 1 31.5"));
    // Every try scrapes afresh. A sample that is missing compares unequal to 31.5, so the wait
    // simply goes on.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Scrape(httpPort).Value("trm4820_temperature_celsius", Temperature("bench", "kiln", "ch1")) == 31.5;
        },
        10000));
    // One snapshot serves all the checks below, so values compared with each other come from the
    // same moment. Its timeout count is also the base for the silent station further down.
    const Scrape m(httpPort);
    EXPECT_TRUE(Has(m.text, "content-type text/plain; version=0.0.4; charset=utf-8\n")) << m.text;
    EXPECT_TRUE(m.Family("trm4820_requests", "counter")) << m.text;
    EXPECT_TRUE(m.Family("trm4820_timeouts", "counter"));
    EXPECT_TRUE(m.Family("trm4820_crc_errors", "counter"));
    EXPECT_TRUE(m.Family("trm4820_answer_seconds", "histogram"));
    EXPECT_TRUE(m.Family("trm4820_station_up", "gauge"));
    // The temperatures compared here are multiples of a half, which a double holds exactly, so
    // plain equality will do. A missing sample fails the check instead of being read as 0.
    EXPECT_EQ(m.Value("trm4820_temperature_celsius", Temperature("bench", "boiler", "ch1")), 20.5);
    EXPECT_EQ(m.Value("trm4820_temperature_celsius", Temperature("bench", "boiler", "ch2")), 24.0);
    EXPECT_EQ(m.Value("trm4820_temperature_celsius", Temperature("bench", "boiler", "module")), 25.0);
    EXPECT_EQ(m.Value("trm4820_temperature_celsius", Temperature("remote", "kiln2", "ch1")), 40.5);
    EXPECT_FALSE(m.Value("trm4820_temperature_celsius", Temperature("bench", "boiler", "ch8")))
        << "channel 8 reports a sensor fault";
    EXPECT_TRUE(m.Family("trm4820_sensor_error", "gauge"));
    EXPECT_EQ(m.Value("trm4820_sensor_error", Temperature("bench", "boiler", "ch8")), 1.0) << m.text;
    EXPECT_EQ(m.Value("trm4820_sensor_error", Temperature("bench", "boiler", "ch1")), 0.0);
    EXPECT_EQ(m.Value("trm4820_sensor_error", Temperature("remote", "kiln2", "module")), 0.0);
    for (const char* s : kBusStations)
        EXPECT_EQ(m.Value("trm4820_station_up", std::string("bus=bench,station=") + s), 1.0) << s;
    EXPECT_EQ(m.Value("trm4820_station_up", "bus=remote,station=kiln2"), 1.0);
    // A missing sample counts as 0 and so fails as well.
    EXPECT_GT(m.Value("trm4820_requests_total", "bus=bench").value_or(0), 0.0);
    EXPECT_GT(m.Value("trm4820_answer_seconds_count", "bus=bench").value_or(0), 0.0);
    // Every answer falls into the last bucket, so it must equal the count. The check above has
    // already shown that the count exists, so two missing samples cannot pass as equal.
    EXPECT_EQ(m.Value("trm4820_answer_seconds_bucket", "bus=bench,le=+Inf"),
              m.Value("trm4820_answer_seconds_count", "bus=bench"));
    EXPECT_EQ(m.Value("trm4820_port_open", "bus=remote"), 1.0);
    EXPECT_EQ(m.Value("trm4820_broker_connected", ""), 1.0);

    // A sensor that breaks and is mended: its channel's error comes and
    // goes with the temperature, while the station stays up.
    const struct {
        const char* command;
        double error;
    } sensor[] = {{"at 2 error 5 on", 1.0}, {"at 2 error 5 off", 0.0}};
    // The order matters: the second step mends what the first one broke, and it leaves the kiln as
    // it was for the checks that follow.
    for (const auto& step : sensor) {
        ASSERT_TRUE(bus.Command(step.command));
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Scrape(httpPort).Value("trm4820_sensor_error", Temperature("bench", "kiln", "ch5")) ==
                       step.error;
            },
            10000))
            << step.command;
        // A new scrape after the wait. The temperature must be absent while the error is 1 and
        // present again at 0, never both or neither.
        const Scrape now(httpPort);
        EXPECT_EQ(now.Value("trm4820_temperature_celsius", Temperature("bench", "kiln", "ch5")).has_value(),
                  step.error == 0.0)
            << step.command;
        EXPECT_EQ(now.Value("trm4820_station_up", "bus=bench,station=kiln"), 1.0) << step.command;
    }

    // A station that goes silent: down, its temperatures gone, its bus's
    // timeouts counted.
    const double timeouts = m.Value("trm4820_timeouts_total", "bus=bench").value_or(-1);
    ASSERT_TRUE(bus.Command("silent 3 on"));
    // The offline message on the broker marks the moment from which the metrics must show the
    // station as down.
    ASSERT_TRUE(sub.WaitLatest("trm4820/dryer/availability", "offline"));
    const Scrape silent(httpPort);
    EXPECT_EQ(silent.Value("trm4820_station_up", "bus=bench,station=dryer"), 0.0);
    EXPECT_FALSE(silent.Value("trm4820_temperature_celsius", Temperature("bench", "dryer", "ch1")));
    EXPECT_FALSE(silent.Value("trm4820_sensor_error", Temperature("bench", "dryer", "ch1")))
        << "no answer is no sensor error";
    // Compared with the count from before the silence, at least three more requests must have gone
    // unanswered by the time the station is offline.
    EXPECT_GE(silent.Value("trm4820_timeouts_total", "bus=bench").value_or(0), timeouts + 3);
    // Boiler and kiln are left of the three on this bus.
    EXPECT_EQ(silent.Value("trm4820_stations_online", "bus=bench"), 2.0);
}

TEST_F(GatewayService, StatusPageShowsEveryStationInABrowser) {
    Subscriber sub(broker.Port());
    ASSERT_TRUE(StartWithHttp()) << gw->Err();
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    // The dryer is silenced and known to be offline before the browser loads the page, so a single
    // load shows both states.
    ASSERT_TRUE(bus.Command("silent 3 on"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/dryer/availability", "offline"));
    // The browser prints the document after parsing it, so the checks see the table as it was
    // built, not the raw reply. Its profile goes into the test's own directory.
    const std::string dom = ProgramOutput(
        "chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + dir.filePath("chromium"),
                     "--dump-dom", "http://127.0.0.1:" + QString::number(httpPort) + "/"});
    for (const char* s : {"boiler", "kiln", "kiln2"})
        EXPECT_TRUE(Has(Row(dom, s), ">online</td>")) << s << "\n" << dom;
    EXPECT_TRUE(Has(Row(dom, "dryer"), ">offline</td>")) << dom;
    EXPECT_TRUE(Has(Row(dom, "dryer"), "no answer within 100 ms")) << "its last error";
    EXPECT_TRUE(Has(Row(dom, "boiler"), "20.5 °C"));
    // The three cells are matched as one string, which ties the open state to this bus and to the
    // port the simulator announced.
    EXPECT_TRUE(Has(dom, "<td>remote</td><td>" + remote.Announced() + "</td><td class=\"online\">open</td>")) << dom;
}

TEST_F(GatewayService, ServesOnlyWhatItHasAndOnlyToRead) {
    ASSERT_TRUE(StartWithHttp()) << gw->Err();
    const HttpReply health = Http(httpPort, "GET", "/healthz");
    EXPECT_EQ(health.status, 200) << health.head;
    // One thread for each of the two buses and one for the broker connection.
    EXPECT_EQ(health.body, "ok: 3 threads turning\n");
    const HttpReply get = Http(httpPort, "GET", "/");
    // HEAD must answer with the headers of the page, its length included, but with an empty body.
    const HttpReply head = Http(httpPort, "HEAD", "/");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(Has(head.head, "Content-Type: text/html; charset=utf-8")) << head.head;
    EXPECT_TRUE(Has(head.head, "Content-Length: ")) << head.head;
    EXPECT_TRUE(head.body.empty());
    EXPECT_TRUE(Has(get.body, "<td>kiln2</td>"));
    // The path exists, so it is the method that is refused, with the permitted ones named. A path
    // that does not exist gives 404 instead.
    const HttpReply post = Http(httpPort, "POST", "/metrics");
    EXPECT_EQ(post.status, 405);
    EXPECT_TRUE(Has(post.head, "Allow: GET, HEAD")) << post.head;
    EXPECT_EQ(Http(httpPort, "GET", "/etc/passwd").status, 404);
}

TEST_F(GatewayService, APortInUseStopsTheStart) {
    // Keeps its port until the end of the test, so the gateway finds it taken however late it
    // tries.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const std::string port = std::to_string(taken.serverPort());
    gw = Start(Config("[http]\nlisten = 127.0.0.1:" + port + "\n"));
    EXPECT_TRUE(gw->Ended(10000));
    EXPECT_EQ(gw->ExitCode(), 1);
    EXPECT_TRUE(Has(gw->Err(), "HTTP: cannot listen on 127.0.0.1:" + port + ": ")) << gw->Err();
}

// A bus thread held inside a job: the watchdog stops at once the stuck limit
// passes, /healthz says which bus, and both come back when it is let go.
TEST(ServiceWatch, AHeldBusThreadStopsTheWatchdogAndHealthz) {
    QTemporaryDir dir;
    SimProcess sim{{"--temp", "1=20.5"}};
    NotifySocket notify(dir.filePath("notify").toStdString());
    ASSERT_TRUE(notify.Bound());
    // Stays for the whole test, because the notifier runs in this process. 200000 microseconds ask
    // for a keep-alive every 100 ms.
    ServiceEnvironment env(notify.Path(), "200000");

    struct : gateway::BusSink {
        void Publish(const gateway::Message&) override {}
        void Log(const std::string&) override {}
    } sink;
    gateway::MqttConfig mqtt;
    gateway::BusConfig config;
    config.name = "bench";
    config.port = sim.Com().toStdString();
    config.intervalMs = 200;
    config.timeoutMs = 100;
    config.stations = {{1, "boiler", 0}};
    gateway::BusCounters counters;
    gateway::BusThread thread(mqtt, config, sink, counters);
    thread.start();

    // What the service judges: the bus's progress comes from the running thread, while the
    // broker's is set to the present moment, so only the bus can be found stuck.
    const auto state = [&] {
        gateway::ServiceState s;
        s.steadyMs = gateway::SteadyMs();
        s.brokerProgressMs = s.steadyMs;
        gateway::BusState bus;
        bus.name = config.name;
        bus.tried = counters.opened;
        bus.progressMs = counters.live.ProgressMs();
        s.buses.push_back(bus);
        return s;
    };
    gateway::SystemdNotifier notifier;
    std::vector<std::string> log;
    gateway::HttpConfig http;
    http.port = 0;
    // The last argument is the stuck limit in milliseconds. It is well above the 200 ms interval
    // and the 100 ms timeout, so an ordinary round does not reach it.
    gateway::Service service(
        state, http, notifier, [&](const std::string& line) { log.push_back(line); }, 1500);
    std::string why;
    ASSERT_TRUE(service.Listen(why)) << why;
    service.Start();
    ASSERT_TRUE(notify.WaitFor("READY=1", 5000));
    EXPECT_GE(notify.CountFor("WATCHDOG=1", 1000), 5) << "every 100 ms";
    EXPECT_EQ(Http(service.HttpPort(), "GET", "/healthz").status, 200);

    // Atomic, since the test's thread sets it while the bus thread reads it.
    std::atomic<bool> release{false};
    // The job runs on the bus thread and does not return until released, so the thread makes no
    // progress meanwhile.
    thread.Post([&](gateway::Bus&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    // Kept outside the wait, so that the reply that ended it can be examined afterwards.
    HttpReply stuck;
    EXPECT_TRUE(WaitUntil(
        [&] {
            stuck = Http(service.HttpPort(), "GET", "/healthz");
            return stuck.status == 503;
        },
        5000));
    EXPECT_TRUE(Has(stuck.body, "stuck: bus bench (no progress for ")) << stuck.body;
    EXPECT_EQ(notify.CountFor("WATCHDOG=1", 1000), 0) << "no keep-alive while a bus thread is held";
    const auto told = [&](const std::string& text) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& line) { return Has(line, text); });
    };
    // The state is judged many times during the wait and the second after it, yet only the change
    // is logged.
    EXPECT_EQ(told("stuck: bus bench (no progress for "), 1) << "told once while it lasts";
    EXPECT_EQ(told("the watchdog is no longer kept alive"), 1);

    release = true;
    EXPECT_TRUE(notify.WaitFor("WATCHDOG=1", 3000));
    EXPECT_GE(notify.CountFor("WATCHDOG=1", 1000), 5);
    EXPECT_EQ(Http(service.HttpPort(), "GET", "/healthz").status, 200);
    EXPECT_EQ(told("every thread turns again"), 1);
    // The service is told first: once the bus thread stops, its progress stands still, and a
    // service still watching would see that.
    service.Stopping();
    thread.Stop();
}

}  // namespace
