// The simulated line as one object: what came in and goes out with its
// timing (lineserver.cpp), and the control commands read on standard input
// that change the modules and the line (linecontrol.cpp).
#pragma once

#include <signal.h>

#include <chrono>
#include <deque>
#include <istream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sim/connection.h"
#include "sim/line.h"
#include "sim/module.h"

namespace sim {

class LineServer {
public:
    // The other modules stay silent to station 0, so answers never collide.
    LineServer(std::vector<Module>& modules, const ServeOptions& options);

    // Serves until "quit" or until stop is set; the exit status.
    int Run(const volatile sig_atomic_t& stop);

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        double due;  // ms since start
        uint8_t byte;
        bool last;  // the final byte of an answer
    };
    using Control = bool (LineServer::*)(std::istream& args);
    // A command that changes one module: the first, or the one "at N" names.
    using ModuleControl = bool (*)(Module& module, std::istream& args);

    void PowerUp();
    void PrintDevice() const;
    uint64_t Now() const;
    double NowExact() const;
    long ModuleBaud() const;
    double ByteMs() const;
    double FrameGapMs() const;
    bool LineMatches() const;
    void Log(const char* dir, const ByteArray& bytes) const;

    // Queues bytes one byte time apart, after whatever is still queued.
    void Send(const ByteArray& bytes, double startMs, size_t pauseAfter = 0, double pauseMs = 0);
    void Answer(const ByteArray& request);
    size_t Spoil(ByteArray& answer, const ByteArray& request);

    void Command(const std::string& line);
    bool Run(std::istream& in);
    Module* StationIn(std::istream& in);
    static bool CmdTemp(Module& module, std::istream& in);
    static bool CmdNtc(Module& module, std::istream& in);
    static bool CmdError(Module& module, std::istream& in);
    bool CmdFault(std::istream& in);
    bool CmdPower(std::istream& in);
    bool CmdUnplug(std::istream& in);
    bool CmdPlug(std::istream& in);
    bool CmdFlood(std::istream& in);
    bool CmdRefuse(std::istream& in);
    bool CmdDetach(std::istream& in);
    bool CmdAttach(std::istream& in);
    bool CmdSilent(std::istream& in);
    bool CmdQuit(std::istream& in);

    void Step();
    void ReadPort();
    void ReadControl();
    void WriteDue();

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

}  // namespace sim
