// trm4820-sim: a simulated TRM4820 module on a pseudo-terminal, published to
// the tool as a COM number. Speaks Modbus RTU at its own line rate, paces its
// answers like a real line, and takes commands on standard input.
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QSettings>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>

#include "module/catalogue.h"
#include "module/lists.h"
#include "module/registers.h"
#include "sim/module.h"
#include "sim/simport.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

const char kHelp[] =
    "Usage: trm4820-sim [options]\n"
    "A simulated TRM4820 module on a pseudo-terminal. It prints \"COM<n> -> <device>\"\n"
    "and the tool finds it under that port number.\n"
    "\n"
    "  --com N             port number to publish (default: lowest free of 1-16)\n"
    "  --model R|P|K       module model (default R)\n"
    "  --type CODE         sensor-type code (default: the model's first)\n"
    "  --addr N            station address (default 1)\n"
    "  --also-station N    another module on the same line at station N; may repeat\n"
    "  --baud RATE         line rate, one of the module's rates (default 9600)\n"
    "  --stop 1|2          stop bits (default 1)\n"
    "  --parity none|odd|even   parity setting held by the module (default none);\n"
    "                      a pseudo-terminal does not carry parity, so it is not checked\n"
    "  --backlight 0|1     display backlight (default 1)\n"
    "  --disable CH        channel CH (1-8) disabled; may repeat\n"
    "  --offset CH=DEG     offset of channel CH; may repeat\n"
    "  --temp CH=DEG       temperature of channel CH; may repeat\n"
    "  --ntc DEG           module (cold-junction) temperature (default 25)\n"
    "  --id N              hardware ID (default 4660)\n"
    "  --drift DEG         temperatures drift by up to DEG over a minute\n"
    "  --sensor-error CH   channel CH reports a sensor fault; may repeat\n"
    "  --fault NAME        none, silent, badcrc, split, exception, garbage\n"
    "  --split-ms MS       pause inside a split answer (default 150)\n"
    "  --turnaround MS     delay before an answer (default 5)\n"
    "  --quiet             no traffic lines on standard error\n"
    "  --stamp             print \"sent <microseconds>\" (monotonic clock) after each answer's last byte\n"
    "\n"
    "Commands on standard input, each answered \"ok ...\" on standard output:\n"
    "  temp CH DEG | ntc DEG | error CH on|off | fault NAME | power | unplug | plug\n"
    "  flood BYTES | quit\n";

using Clock = std::chrono::steady_clock;

struct Options {
    int com = 0;
    int splitMs = 150;
    int turnaroundMs = 5;
    bool quiet = false;
    bool stamp = false;
    sim::Fault fault = sim::Fault::None;
};

[[noreturn]] void Usage(const std::string& message) {
    std::fprintf(stderr, "trm4820-sim: %s\n(see trm4820-sim --help)\n", message.c_str());
    std::exit(2);
}

int RowOf(const lists::Rows& rows, const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

std::pair<int, double> ChannelValue(const std::string& arg) {
    const auto eq = arg.find('=');
    if (eq == std::string::npos)
        Usage("expected CH=VALUE, got " + arg);
    const int ch = std::atoi(arg.substr(0, eq).c_str());
    if (ch < 1 || ch > 8)
        Usage("channel must be 1 to 8: " + arg);
    return {ch - 1, std::atof(arg.substr(eq + 1).c_str())};
}

class Simulator {
public:
    // The first module sets the line; the others share it at their own
    // stations and stay silent to station 0, so answers never collide.
    Simulator(std::vector<sim::Module>& modules, Options options)
        : modules_(modules), module_(modules.front()), opt_(options), start_(Clock::now()) {}

    int Run() {
        std::string error;
        if (!port_.Plug(opt_.com, error)) {
            std::fprintf(stderr, "trm4820-sim: %s\n", error.c_str());
            return 1;
        }
        PowerUp();
        std::printf("COM%d -> %s\n", opt_.com, port_.Device().c_str());
        std::fflush(stdout);
        while (!g_stop && !quit_)
            Step();
        port_.Unplug();
        return 0;
    }

private:
    void PowerUp() {
        for (auto& m : modules_)
            m.PowerUp(Now());
    }

    uint64_t Now() const {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
    }
    double NowExact() const { return std::chrono::duration<double, std::milli>(Clock::now() - start_).count(); }

    // The module's rate; 0 for a row no rate stands in (written by hand).
    long ModuleBaud() const {
        const int row = module_.Line().baudRow;
        if (row < 0 || row >= static_cast<int>(lists::kBaudRates.size()))
            return 0;
        return std::atol(lists::kBaudRates[static_cast<size_t>(row)].c_str());
    }

    double ByteMs() const {
        const long baud = ModuleBaud();
        const int bits = module_.Line().stopRow == 2 ? 11 : 10;
        return baud > 0 ? 1000.0 * bits / baud : 1;
    }
    double FrameGapMs() const { return std::max(3.5 * ByteMs(), 5.0); }

    bool LineMatches() const {
        const auto& line = module_.Line();
        const bool twoStop = port_.LineTwoStopBits();
        const bool stopOk = (line.stopRow == 0 && !twoStop) || (line.stopRow == 2 && twoStop);
        return ModuleBaud() > 0 && port_.LineBaud() == ModuleBaud() && stopOk;
    }

    void Log(const char* dir, const ByteArray& bytes) {
        if (!opt_.quiet)
            std::fprintf(stderr, "%s %s\n", dir, rtu::GetHEXString(bytes).c_str());
    }

    void Send(const ByteArray& bytes, double startMs, size_t pauseAfter = 0, double pauseMs = 0) {
        double t = std::max(startMs, out_.empty() ? startMs : out_.back().due);
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (pauseAfter && i == pauseAfter)
                t += pauseMs;
            out_.push_back({t, bytes[i], i + 1 == bytes.size()});
            t += ByteMs();
        }
    }

    void Answer(const ByteArray& request) {
        if (!LineMatches()) {
            if (!opt_.quiet)
                std::fprintf(stderr, "-- %zu bytes at another line setting, not understood\n", request.size());
            return;
        }
        Log("RX", request);
        std::optional<ByteArray> answer;
        for (auto& m : modules_) {
            if (&m != &module_ && !request.empty() && request[0] == 0)
                continue;
            if ((answer = m.Handle(request, Now())))
                break;
        }
        if (!answer || opt_.fault == sim::Fault::Silent)
            return;
        size_t pauseAfter = 0;
        switch (opt_.fault) {
        case sim::Fault::BadCrc:
            answer->back() ^= 0xFF;
            break;
        case sim::Fault::Split:
            pauseAfter = answer->size() / 2;
            break;
        case sim::Fault::Exception:
            *answer = sim::WithCrc({request[0], static_cast<uint8_t>(request[1] | 0x80), 0x04});
            break;
        case sim::Fault::Garbage:
            for (auto& b : *answer)
                b = static_cast<uint8_t>(rng_());
            break;
        default:
            break;
        }
        Log("TX", *answer);
        Send(*answer, NowExact() + opt_.turnaroundMs, pauseAfter, opt_.splitMs);
    }

    void Command(const std::string& line) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        bool ok = true;
        if (cmd == "temp") {
            int ch = 0;
            double deg = 0;
            ok = static_cast<bool>(in >> ch >> deg) && ch >= 1 && ch <= 8;
            if (ok)
                module_.SetTemperature(ch - 1, deg);
        } else if (cmd == "ntc") {
            double deg = 0;
            ok = static_cast<bool>(in >> deg);
            if (ok)
                module_.SetRegister(reg::kModuleTemperature, static_cast<uint16_t>(static_cast<int16_t>(std::lround(deg * 10))));
        } else if (cmd == "error") {
            int ch = 0;
            std::string state;
            ok = static_cast<bool>(in >> ch >> state) && ch >= 1 && ch <= 8;
            if (ok)
                module_.SetSensorError(ch - 1, state == "on");
        } else if (cmd == "fault") {
            std::string name;
            in >> name;
            const auto f = sim::FaultByName(name);
            ok = f.has_value();
            if (ok)
                opt_.fault = *f;
        } else if (cmd == "power") {
            PowerUp();
        } else if (cmd == "unplug") {
            out_.clear();
            port_.Unplug();
        } else if (cmd == "plug") {
            std::string error;
            ok = port_.Plug(opt_.com, error);
            if (ok) {
                PowerUp();
                std::printf("COM%d -> %s\n", opt_.com, port_.Device().c_str());
            }
        } else if (cmd == "flood") {
            long count = 0;
            ok = static_cast<bool>(in >> count) && count > 0;
            ByteArray junk(static_cast<size_t>(ok ? count : 0));
            for (auto& b : junk)
                b = static_cast<uint8_t>(rng_());
            Send(junk, NowExact());
        } else if (cmd == "quit") {
            quit_ = true;
        } else {
            ok = false;
        }
        std::printf("%s %s\n", ok ? "ok" : "error", line.c_str());
        std::fflush(stdout);
    }

    void Step() {
        const double now = NowExact();
        double timeout = 200;
        if (!rx_.empty())
            timeout = std::min(timeout, lastRxMs_ + FrameGapMs() - now);
        if (!out_.empty())
            timeout = std::min(timeout, out_.front().due - now);
        struct pollfd fds[2] = {{port_.Fd(), POLLIN, 0}, {stdinOpen_ ? 0 : -1, POLLIN, 0}};
        poll(fds, 2, std::max(0, static_cast<int>(std::ceil(timeout))));

        if (port_.Fd() >= 0 && (fds[0].revents & POLLIN)) {
            uint8_t buf[4096];
            const ssize_t n = read(port_.Fd(), buf, sizeof buf);
            if (n > 0) {
                rx_.insert(rx_.end(), buf, buf + n);
                lastRxMs_ = NowExact();
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[1024];
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen_ = false;
            } else {
                pendingInput_.append(buf, static_cast<size_t>(n));
                size_t nl;
                while ((nl = pendingInput_.find('\n')) != std::string::npos) {
                    const std::string line = pendingInput_.substr(0, nl);
                    pendingInput_.erase(0, nl + 1);
                    if (!line.empty())
                        Command(line);
                }
            }
        }
        if (!rx_.empty() && NowExact() - lastRxMs_ >= FrameGapMs()) {
            ByteArray frame;
            frame.swap(rx_);
            Answer(frame);
        }
        ByteArray due;
        bool answerEnds = false;
        while (!out_.empty() && out_.front().due <= NowExact()) {
            due.push_back(out_.front().byte);
            answerEnds = out_.front().last;
            out_.pop_front();
        }
        if (!due.empty() && port_.Fd() >= 0)
            (void)!write(port_.Fd(), due.data(), due.size());
        if (answerEnds && opt_.stamp) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
            std::printf("sent %lld\n", static_cast<long long>(us.count()));
        }
    }

    std::vector<sim::Module>& modules_;
    sim::Module& module_;
    Options opt_;
    SimPort port_;
    Clock::time_point start_;
    ByteArray rx_;
    double lastRxMs_ = 0;
    struct Pending {
        double due;  // ms since start
        uint8_t byte;
        bool last;   // the final byte of an answer
    };
    std::deque<Pending> out_;
    std::string pendingInput_;
    bool stdinOpen_ = true;
    bool quit_ = false;
    std::minstd_rand rng_{4820};
};

}  // namespace

int main(int argc, char** argv) {
    sim::Module module;
    std::vector<int> alsoStations;
    Options opt;
    int typeCode = -1;
    enum { kCom = 1000, kModel, kType, kAddr, kBaud, kStop, kParity, kBacklight, kDisable, kOffset, kTemp, kNtc,
           kId, kDrift, kSensorError, kFault, kSplit, kTurnaround, kQuiet, kStamp, kAlso, kHelpOpt };
    static const struct option longopts[] = {
        {"com", required_argument, nullptr, kCom},       {"model", required_argument, nullptr, kModel},
        {"type", required_argument, nullptr, kType},     {"addr", required_argument, nullptr, kAddr},
        {"baud", required_argument, nullptr, kBaud},     {"stop", required_argument, nullptr, kStop},
        {"parity", required_argument, nullptr, kParity}, {"backlight", required_argument, nullptr, kBacklight},
        {"disable", required_argument, nullptr, kDisable}, {"offset", required_argument, nullptr, kOffset},
        {"temp", required_argument, nullptr, kTemp},     {"ntc", required_argument, nullptr, kNtc},
        {"id", required_argument, nullptr, kId},         {"drift", required_argument, nullptr, kDrift},
        {"sensor-error", required_argument, nullptr, kSensorError}, {"fault", required_argument, nullptr, kFault},
        {"split-ms", required_argument, nullptr, kSplit}, {"turnaround", required_argument, nullptr, kTurnaround},
        {"quiet", no_argument, nullptr, kQuiet},         {"stamp", no_argument, nullptr, kStamp},
        {"also-station", required_argument, nullptr, kAlso},
        {"help", no_argument, nullptr, kHelpOpt},
        {nullptr, 0, nullptr, 0}};
    int c;
    while ((c = getopt_long(argc, argv, "", longopts, nullptr)) != -1) {
        const std::string arg = optarg ? optarg : "";
        switch (c) {
        case kCom: opt.com = std::atoi(arg.c_str()); if (opt.com < 1 || opt.com > 100) Usage("--com takes 1 to 100"); break;
        case kModel: if (arg.size() != 1 || !module.SetModel(arg[0])) Usage("--model takes R, P or K"); break;
        case kType: typeCode = std::atoi(arg.c_str()); break;
        case kAddr: module.SetRegister(reg::kStationAddress, static_cast<uint16_t>(std::atoi(arg.c_str()))); break;
        case kBaud: {
            const int row = RowOf(lists::kBaudRates, arg);
            if (row < 0) Usage("--baud takes one of the module's rates, e.g. 9600");
            module.SetRegister(reg::kBaudRate, static_cast<uint16_t>(row));
            break;
        }
        case kStop: if (arg != "1" && arg != "2") Usage("--stop takes 1 or 2");
            module.SetRegister(reg::kStopBits, arg == "1" ? 0 : 2); break;
        case kParity: {
            const int row = arg == "none" ? 0 : arg == "odd" ? 1 : arg == "even" ? 2 : -1;
            if (row < 0) Usage("--parity takes none, odd or even");
            module.SetRegister(reg::kParity, static_cast<uint16_t>(row));
            break;
        }
        case kBacklight: module.SetRegister(reg::kBacklight, arg == "0" ? 0 : 1); break;
        case kDisable: {
            const int ch = std::atoi(arg.c_str());
            if (ch < 1 || ch > 8) Usage("--disable takes a channel 1 to 8");
            module.SetRegister(static_cast<uint16_t>(reg::kChannelEnable1 + ch - 1), 0);
            break;
        }
        case kOffset: {
            const auto [ch, deg] = ChannelValue(arg);
            module.SetRegister(static_cast<uint16_t>(reg::kOffset1 + ch), static_cast<uint16_t>(static_cast<int16_t>(std::lround(deg * 10))));
            break;
        }
        case kTemp: { const auto [ch, deg] = ChannelValue(arg); module.SetTemperature(ch, deg); break; }
        case kNtc: module.SetRegister(reg::kModuleTemperature, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::atof(arg.c_str()) * 10)))); break;
        case kId: module.SetRegister(reg::kHardwareId, static_cast<uint16_t>(std::atoi(arg.c_str()))); break;
        case kDrift: module.SetDrift(std::atof(arg.c_str())); break;
        case kSensorError: {
            const int ch = std::atoi(arg.c_str());
            if (ch < 1 || ch > 8) Usage("--sensor-error takes a channel 1 to 8");
            module.SetSensorError(ch - 1, true);
            break;
        }
        case kFault: { const auto f = sim::FaultByName(arg); if (!f) Usage("unknown fault " + arg); opt.fault = *f; break; }
        case kSplit: opt.splitMs = std::atoi(arg.c_str()); break;
        case kTurnaround: opt.turnaroundMs = std::atoi(arg.c_str()); break;
        case kQuiet: opt.quiet = true; break;
        case kStamp: opt.stamp = true; break;
        case kAlso: {
            const int station = std::atoi(arg.c_str());
            if (station < 1 || station > 247) Usage("--also-station takes 1 to 247");
            alsoStations.push_back(station);
            break;
        }
        case kHelpOpt: std::fputs(kHelp, stdout); return 0;
        default: Usage("unknown option");
        }
    }
    if (optind < argc)
        Usage(std::string("unexpected argument ") + argv[optind]);
    if (typeCode >= 0) {
        const int modelRow = catalogue::ModelRowByName(std::string(1, module.Model()));
        int16_t index = -1;
        catalogue::type_to_ListIndex(modelRow, static_cast<uint8_t>(typeCode), index);
        if (index < 0)
            Usage("sensor-type code " + std::to_string(typeCode) + " does not exist for model " + module.Model());
        module.SetRegister(reg::kSensorType, static_cast<uint16_t>(typeCode));
    }
    if (opt.com == 0) {
        QSettings settings("trm4820", "trm4820");
        opt.com = SimPort::FreePort([&](int port) { return settings.contains("Ports/COM" + QString::number(port)); });
        if (opt.com == 0)
            Usage("no free port number among 1-16; choose one with --com");
    }

    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<sim::Module> modules = {module};
    for (int station : alsoStations) {
        sim::Module other = module;  // same model and settings...
        other.SetRegister(reg::kStationAddress, static_cast<uint16_t>(station));
        other.SetRegister(reg::kHardwareId, static_cast<uint16_t>(module.Register(reg::kHardwareId, 0) + station));
        modules.push_back(other);  // ...its own station and hardware ID
    }
    return Simulator(modules, opt).Run();
}
