/*
 * Turns the --port argument into a port and the library that reaches it, and turns failed requests
 * into a message on standard error and an exit code. ResolvePort comes first and OpenFailure
 * explains a refused open; after that a Session sends requests through its Line. Read, Write and
 * Failed all pass the reply to Check, the one place where a failure is mapped to its code.
 */
#include "cli/session.h"

#include <cstdio>

#include "module/numbers.h"
#include "serial/portmap.h"
#include "serial/portproblem.h"

namespace cli {

Port ResolvePort(const Options& o, SettingsStore& settings) {
    Port p;
    if (o.port.empty())
        UsageError("give the port with --port COMn, --port /dev/... or --port tcp://HOST:PORT");
    // A well-formed address passes this test and is handled below like a device path.
    if (portmap::IsNetworkAddress(o.port) && !portmap::ParseNetworkAddress(o.port))
        UsageError("--port " + o.port + ": write a serial server's address tcp://HOST:PORT with PORT 1 to 65535");
    // The prefix is case-sensitive: "COM3" is looked up as number 3, while "com3" is taken for a
    // device path.
    if (o.port.rfind("COM", 0) == 0) {
        const auto number = numbers::ParseWhole(o.port.substr(3), portmap::kFirstPort, portmap::kLastPort);
        if (!number)
            UsageError("--port " + o.port + ": COM numbers go from COM" + std::to_string(portmap::kFirstPort) +
                       " to COM" + std::to_string(portmap::kLastPort) + "; give any other port by its device path");
        p.number = static_cast<int>(*number);
        p.device = portmap::ResolveDevice(p.number, portmap::OverridesFrom(settings));
        p.library = std::make_unique<PosixPComm>(portmap::OverridesFrom(settings));
    } else {
        p.device = o.port;
        const std::string path = o.port;
        // The resolver ignores the number it is given, so p.number can keep its default of 1. It
        // holds its own copy of the path and depends on neither o nor p staying alive.
        p.library = std::make_unique<PosixPComm>([path](int) { return path; });
    }
    return p;
}

// A refused parameter concerns the line settings, not the device, so it gets its own wording; the
// exit code is the same for both.
int OpenFailure(const Options& o, const Port& p, int refusal) {
    std::string why;
    if (refusal == pcomm::kBadParameter)
        why = "the line cannot run at " + Describe(o.line);
    else
        why = portproblem::OpenProblem(p.number, p.device, refusal);
    // A COM number is shown with the device it maps to; a path would only be printed twice.
    const std::string what = o.port == p.device ? o.port : o.port + " (" + p.device + ")";
    std::fprintf(stderr, "trm4820-cli: cannot open %s: %s\n", what.c_str(), why.c_str());
    return kCannotOpen;
}

// exitCode is written only on failure, so after a success it still holds whatever the caller put
// there.
std::optional<std::vector<uint16_t>> Session::Read(uint16_t address, int count, int* exitCode) {
    const auto reply = line_.Transact(engine::Request::Read(Station(), address, static_cast<uint16_t>(count)));
    if (!Check(reply, exitCode, false))
        return std::nullopt;
    return reply.registers;
}

bool Session::Write(uint16_t address, const std::vector<uint16_t>& values, int* exitCode) {
    return Check(line_.Transact(engine::Request::Write(Station(), address, values)), exitCode, true);
}

// For callers that used Transact and judged the reply themselves. A reply without a failure prints
// nothing and gives kOk.
int Session::Failed(const engine::Reply& reply, bool write) {
    int exitCode = kOk;
    Check(reply, &exitCode, write);
    return exitCode;
}

// The write flag matters only for an exception reply: a refused write is kNotTaken, a refused read
// kBadAnswer.
bool Session::Check(const engine::Reply& reply, int* exitCode, bool write) {
    using engine::Failure;
    const std::string problem = Problem(reply, line_.Options().timeoutMs);
    switch (reply.failure) {
    case Failure::None:
        return true;
    case Failure::NoAnswer:
        Complain(problem + " from station " + std::to_string(o_.station) + " at " + Describe(line_.Options()) + " on " +
                 o_.port +
                 ". Check the wiring (A/B), the station (--addr) and the line settings, or find them with "
                 "'trm4820-cli scan'.");
        *exitCode = kNoAnswer;
        return false;
    case Failure::Exception:
        Complain(problem + (write ? ": the module did not take the write" : ""));
        *exitCode = write ? kNotTaken : kBadAnswer;
        return false;
    case Failure::WrongEcho:
        Complain(problem + ": the module answered, but not with the write it was sent");
        *exitCode = kBadAnswer;
        return false;
    case Failure::PortLost:
    case Failure::PortClosed:
        Complain(problem);
        *exitCode = kCannotOpen;
        return false;
    default:
        // Any failure not listed above ends here, including one added to the enum later, and
        // counts as a bad answer.
        Complain(problem + ". Noise on the line, or another device answering?");
        *exitCode = kBadAnswer;
        return false;
    }
}

void Session::Complain(const std::string& text) { std::fprintf(stderr, "trm4820-cli: %s\n", text.c_str()); }

}  // namespace cli
