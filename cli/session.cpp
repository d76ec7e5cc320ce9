#include "cli/session.h"

#include <cstdio>

#include "serial/portmap.h"

namespace cli {

Port ResolvePort(const Options& o, SettingsStore& settings) {
    Port p;
    if (o.port.empty())
        UsageError("give the port with --port COMn or --port /dev/...");
    if (o.port.rfind("COM", 0) == 0) {
        p.number = IntArg("--port", o.port.substr(3), portmap::kFirstPort, portmap::kLastPort);
        p.device = portmap::ResolveDevice(p.number, portmap::OverridesFrom(settings));
        p.library = std::make_unique<PosixPComm>(portmap::OverridesFrom(settings));
    } else {
        p.device = o.port;
        const std::string path = o.port;
        p.library = std::make_unique<PosixPComm>([path](int) { return path; });
    }
    return p;
}

int OpenFailure(const Options& o, const Port& p, int refusal) {
    std::string why;
    switch (refusal) {
    case pcomm::kBusy:
        why = "it is in use by another program; close that program first";
        break;
    case pcomm::kNoPermission:
        why =
            "permission denied; add yourself to the dialout group (sudo usermod -aG dialout $USER, then log in again)";
        break;
    case pcomm::kBadPort:
        why = "no serial device is there; check the cable and the port number";
        break;
    case pcomm::kBadParameter:
        why = "the line cannot run at " + Describe(o.line);
        break;
    default:
        why = "the system refused it";
        break;
    }
    std::fprintf(stderr, "trm4820-cli: cannot open %s (%s): %s\n", o.port.c_str(), p.device.c_str(), why.c_str());
    return kCannotOpen;
}

std::optional<std::vector<uint16_t>> Session::Read(uint16_t address, int count, int* exitCode) {
    const auto reply = line_.Transact(engine::Request::Read(Station(), address, static_cast<uint16_t>(count)));
    if (!Check(reply, exitCode, false))
        return std::nullopt;
    return reply.registers;
}

bool Session::Write(uint16_t address, const std::vector<uint16_t>& values, int* exitCode) {
    return Check(line_.Transact(engine::Request::Write(Station(), address, values)), exitCode, true);
}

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
    case Failure::PortLost:
    case Failure::PortClosed:
        Complain(problem);
        *exitCode = kCannotOpen;
        return false;
    default:
        Complain(problem + ". Noise on the line, or another device answering?");
        *exitCode = kBadAnswer;
        return false;
    }
}

void Session::Complain(const std::string& text) { std::fprintf(stderr, "trm4820-cli: %s\n", text.c_str()); }

}  // namespace cli
