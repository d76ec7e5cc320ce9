#include "sim/line.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <istream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "module/lists.h"
#include "module/numbers.h"
#include "module/registers.h"
#include "sim/simport.h"
#include "sim/tcpport.h"

namespace sim {

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

using Clock = std::chrono::steady_clock;

std::unique_ptr<Connection> ConnectionFor(const ServeOptions& options) {
    if (options.tcp)
        return std::make_unique<TcpPort>(*options.tcp);
    return std::make_unique<SimPort>(options.com);
}

class LineServer {
public:
    // The other modules stay silent to station 0, so answers never collide.
    LineServer(std::vector<Module>& modules, const ServeOptions& options)
        : modules_(modules),
          module_(modules.front()),
          asStarted_(modules.front()),
          opt_(options),
          port_(ConnectionFor(options)),
          start_(Clock::now()) {}

    int Run() {
        std::string error;
        if (!port_->Plug(error)) {
            std::fprintf(stderr, "trm4820-sim: %s\n", error.c_str());
            return 1;
        }
        PowerUp();
        PrintDevice();
        std::fflush(stdout);
        while (!g_stop && !quit_)
            Step();
        port_->Unplug();
        return 0;
    }

private:
    struct Pending {
        double due;  // ms since start
        uint8_t byte;
        bool last;  // the final byte of an answer
    };
    using Control = bool (LineServer::*)(std::istream& args);
    // A command that changes one module: the first, or the one "at N" names.
    using ModuleControl = bool (*)(Module& module, std::istream& args);

    void PowerUp() {
        for (auto& m : modules_)
            m.PowerUp(Now());
    }
    void PrintDevice() const { std::printf("%s\n", port_->Where().c_str()); }

    uint64_t Now() const {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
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

    // A real module hears only noise when the tool's side runs at another
    // rate or stop bits; a pseudo-terminal carries the bytes regardless.
    bool LineMatches() const {
        return ModuleBaud() > 0 && port_->ToolLineMatches(ModuleBaud(), module_.Line().stopRow);
    }

    void Log(const char* dir, const ByteArray& bytes) const {
        if (!opt_.quiet)
            std::fprintf(stderr, "%s %s\n", dir, rtu::GetHEXString(bytes).c_str());
    }

    // Queues bytes one byte time apart, after whatever is still queued.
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
        if (!attached_) {
            if (!opt_.quiet)
                std::fprintf(stderr, "-- %zu bytes, no module on the line\n", request.size());
            return;
        }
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
            if (silent_.count(&m))  // a dead module neither answers nor acts
                continue;
            if ((answer = m.Handle(request, Now())))
                break;
        }
        if (!answer || opt_.fault == Fault::Silent)
            return;
        const size_t pauseAfter = Spoil(*answer, request);
        Log("TX", *answer);
        // A pseudo-terminal hands over the request at once; on a line its
        // last byte arrives one byte time per byte after its first, and the
        // module answers its turnaround after that.
        const double requestEndMs = rxStartMs_ + static_cast<double>(request.size()) * ByteMs();
        Send(*answer, std::max(NowExact(), requestEndMs + opt_.turnaroundMs), pauseAfter, opt_.splitMs);
    }

    // Applies the fault switched on to an answer; returns where a split
    // answer pauses, 0 for none.
    size_t Spoil(ByteArray& answer, const ByteArray& request) {
        switch (opt_.fault) {
        case Fault::BadCrc:
            answer.back() ^= 0xFF;
            break;
        case Fault::Split:
            return answer.size() / 2;
        case Fault::Exception:
            answer = {request[0], static_cast<uint8_t>(request[1] | 0x80), 0x04};
            rtu::AppendCrc(answer);
            break;
        case Fault::Garbage:
            for (auto& b : answer)
                b = static_cast<uint8_t>(rng_());
            break;
        default:
            break;
        }
        return 0;
    }

    // One control command, answered "ok <line>" or "error <line>".
    void Command(const std::string& line) {
        std::istringstream in(line);
        const bool ok = Run(in);
        std::printf("%s %s\n", ok ? "ok" : "error", line.c_str());
        std::fflush(stdout);
    }

    // A module's command acts on the first module, or after "at N" on the
    // one answering at station N; a command for the whole line takes no "at".
    bool Run(std::istream& in) {
        static const struct {
            const char* name;
            ModuleControl run;
        } kModuleControls[] = {
            {"temp", &LineServer::CmdTemp},
            {"ntc", &LineServer::CmdNtc},
            {"error", &LineServer::CmdError},
        };
        static const struct {
            const char* name;
            Control run;
        } kLineControls[] = {
            {"fault", &LineServer::CmdFault},   {"power", &LineServer::CmdPower},   {"unplug", &LineServer::CmdUnplug},
            {"plug", &LineServer::CmdPlug},     {"flood", &LineServer::CmdFlood},   {"refuse", &LineServer::CmdRefuse},
            {"detach", &LineServer::CmdDetach}, {"attach", &LineServer::CmdAttach}, {"silent", &LineServer::CmdSilent},
            {"quit", &LineServer::CmdQuit},
        };
        std::string cmd;
        in >> cmd;
        Module* target = &module_;
        const bool at = cmd == "at";
        if (at && (!(target = StationIn(in)) || !(in >> cmd)))
            return false;
        for (const auto& c : kModuleControls) {
            if (cmd == c.name)
                return c.run(*target, in);
        }
        for (const auto& c : kLineControls) {
            if (cmd == c.name)
                return !at && (this->*c.run)(in);
        }
        return false;
    }

    // The module answering at the station read next; nothing when none does.
    Module* StationIn(std::istream& in) {
        std::string text;
        const auto station = (in >> text) ? numbers::ParseWhole(text, 1, 247) : std::nullopt;
        for (auto& m : modules_) {
            if (station && m.Line().station == *station)
                return &m;
        }
        return nullptr;
    }

    static bool CmdTemp(Module& module, std::istream& in) {
        int ch = 0;
        double deg = 0;
        // Nothing may follow: "temp 1 1,5" is not 1 degree.
        return (in >> ch >> deg) && (in >> std::ws).eof() && ch >= 1 && ch <= 8 && module.SetTemperature(ch - 1, deg);
    }
    static bool CmdNtc(Module& module, std::istream& in) {
        double deg = 0;
        return (in >> deg) && (in >> std::ws).eof() && module.SetModuleTemperature(deg);
    }
    static bool CmdError(Module& module, std::istream& in) {
        int ch = 0;
        std::string state;
        if (!(in >> ch >> state) || ch < 1 || ch > 8)
            return false;
        module.SetSensorError(ch - 1, state == "on");
        return true;
    }
    bool CmdFault(std::istream& in) {
        std::string name;
        in >> name;
        const auto f = FaultByName(name);
        if (f)
            opt_.fault = *f;
        return f.has_value();
    }
    bool CmdPower(std::istream&) {
        PowerUp();
        return true;
    }
    bool CmdUnplug(std::istream&) {
        out_.clear();
        rx_.clear();
        port_->Unplug();
        return true;
    }
    bool CmdPlug(std::istream&) {
        std::string error;
        if (!port_->Plug(error))
            return false;
        PowerUp();
        PrintDevice();
        return true;
    }
    bool CmdFlood(std::istream& in) {
        long count = 0;
        if (!(in >> count) || count <= 0)
            return false;
        ByteArray junk(static_cast<size_t>(count));
        for (auto& b : junk)
            b = static_cast<uint8_t>(rng_());
        Send(junk, NowExact());
        return true;
    }
    bool CmdRefuse(std::istream& in) {
        std::string what;
        if (!(in >> what) || !(in >> std::ws).eof())
            return false;
        const auto address = AddressByText(what);
        if (what != "none" && !address)
            return false;
        for (auto& m : modules_) {
            if (address)
                m.Refuse(*address);
            else
                m.RefuseNone();
        }
        return true;
    }
    // The wires leave mid-answer too: what was still to go never reaches
    // the line.
    bool CmdDetach(std::istream& in) {
        if (!(in >> std::ws).eof())
            return false;
        attached_ = false;
        out_.clear();
        return true;
    }
    bool CmdAttach(std::istream& in) {
        // Counting on from the module before lets a run of attaches give
        // each module its own ID without the caller keeping count.
        uint16_t id = static_cast<uint16_t>(module_.Register(reg::kHardwareId, 0) + 1);
        std::string text;
        if (in >> text) {
            const auto n = numbers::ParseWhole(text, 0, 0xFFFF);
            if (!n || !(in >> std::ws).eof())
                return false;
            id = static_cast<uint16_t>(*n);
        }
        out_.clear();
        silent_.erase(&module_);  // a fresh module, not the dead one
        module_ = asStarted_;
        module_.SetRegister(reg::kHardwareId, id);
        module_.PowerUp(Now());
        attached_ = true;
        return true;
    }
    bool CmdSilent(std::istream& in) {
        Module* module = StationIn(in);
        std::string state;
        if (!module || !(in >> state) || (state != "on" && state != "off") || !(in >> std::ws).eof())
            return false;
        if (state == "on")
            silent_.insert(module);
        else
            silent_.erase(module);
        return true;
    }
    bool CmdQuit(std::istream&) {
        quit_ = true;
        return true;
    }

    // Waits for the port, standard input, the end of a frame or the next
    // byte due, then does what is due.
    void Step() {
        const double now = NowExact();
        double timeout = 200;
        if (!rx_.empty())
            timeout = std::min(timeout, lastRxMs_ + FrameGapMs() - now);
        if (!out_.empty())
            timeout = std::min(timeout, out_.front().due - now);
        struct pollfd fds[2] = {{port_->Fd(), POLLIN, 0}, {stdinOpen_ ? 0 : -1, POLLIN, 0}};
        poll(fds, 2, std::max(0, static_cast<int>(std::ceil(timeout))));

        if (fds[0].fd >= 0 && (fds[0].revents & POLLIN))
            ReadPort();
        if (fds[1].revents & (POLLIN | POLLHUP))
            ReadControl();
        // A frame ends with a silence of three and a half byte times.
        if (!rx_.empty() && NowExact() - lastRxMs_ >= FrameGapMs()) {
            ByteArray frame;
            frame.swap(rx_);
            Answer(frame);
        }
        WriteDue();
    }

    void ReadPort() {
        uint8_t buf[4096];
        const ssize_t n = port_->Read(buf, sizeof buf);
        if (n > 0) {
            if (rx_.empty())
                rxStartMs_ = NowExact();
            rx_.insert(rx_.end(), buf, buf + n);
            lastRxMs_ = NowExact();
        } else if (n < 0) {  // the tool left: its half frame and answers go nowhere
            rx_.clear();
            out_.clear();
        }
    }

    void ReadControl() {
        char buf[1024];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) {
            stdinOpen_ = false;
            return;
        }
        pendingInput_.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pendingInput_.find('\n')) != std::string::npos) {
            const std::string line = pendingInput_.substr(0, nl);
            pendingInput_.erase(0, nl + 1);
            if (!line.empty())
                Command(line);
        }
    }

    void WriteDue() {
        ByteArray due;
        bool answerEnds = false;
        while (!out_.empty() && out_.front().due <= NowExact()) {
            due.push_back(out_.front().byte);
            answerEnds = out_.front().last;
            out_.pop_front();
        }
        if (!due.empty())
            port_->Write(due.data(), due.size());
        if (answerEnds && opt_.stamp) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
            std::printf("sent %lld\n", static_cast<long long>(us.count()));
        }
    }

    std::vector<Module>& modules_;
    Module& module_;
    const Module asStarted_;  // the first module as the options made it, for attach
    ServeOptions opt_;
    std::unique_ptr<Connection> port_;
    Clock::time_point start_;
    ByteArray rx_;
    double rxStartMs_ = 0;  // when the frame's first bytes came
    double lastRxMs_ = 0;
    std::deque<Pending> out_;
    std::string pendingInput_;
    bool stdinOpen_ = true;
    bool quit_ = false;
    bool attached_ = true;            // false from detach to attach: no module hears the line
    std::set<const Module*> silent_;  // modules that hear nothing, as if dead
    std::minstd_rand rng_{4820};
};

}  // namespace

void StopOnSignals() {
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int Serve(std::vector<Module>& modules, const ServeOptions& options) { return LineServer(modules, options).Run(); }

}  // namespace sim
