#include <cstdio>
#include <sstream>

#include "module/numbers.h"
#include "module/registers.h"
#include "sim/lineserver.h"

namespace sim {

// One control command, answered "ok <line>" or "error <line>".
void LineServer::Command(const std::string& line) {
    std::istringstream in(line);
    const bool ok = Run(in);
    std::printf("%s %s\n", ok ? "ok" : "error", line.c_str());
    std::fflush(stdout);
}

// A module's command acts on the first module, or after "at N" on the
// one answering at station N; a command for the whole line takes no "at".
bool LineServer::Run(std::istream& in) {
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
Module* LineServer::StationIn(std::istream& in) {
    std::string text;
    const auto station = (in >> text) ? numbers::ParseWhole(text, 1, 247) : std::nullopt;
    for (auto& m : modules_) {
        if (station && m.Line().station == *station)
            return &m;
    }
    return nullptr;
}

bool LineServer::CmdTemp(Module& module, std::istream& in) {
    int ch = 0;
    double deg = 0;
    // Nothing may follow: "temp 1 1,5" is not 1 degree.
    return (in >> ch >> deg) && (in >> std::ws).eof() && ch >= 1 && ch <= 8 && module.SetTemperature(ch - 1, deg);
}

bool LineServer::CmdNtc(Module& module, std::istream& in) {
    double deg = 0;
    return (in >> deg) && (in >> std::ws).eof() && module.SetModuleTemperature(deg);
}

bool LineServer::CmdError(Module& module, std::istream& in) {
    int ch = 0;
    std::string state;
    if (!(in >> ch >> state) || ch < 1 || ch > 8)
        return false;
    module.SetSensorError(ch - 1, state == "on");
    return true;
}

bool LineServer::CmdFault(std::istream& in) {
    std::string name;
    in >> name;
    const auto f = FaultByName(name);
    if (f)
        opt_.fault = *f;
    return f.has_value();
}

bool LineServer::CmdPower(std::istream&) {
    PowerUp();
    return true;
}

bool LineServer::CmdUnplug(std::istream&) {
    out_.clear();
    rx_.clear();
    port_->Unplug();
    return true;
}

bool LineServer::CmdPlug(std::istream&) {
    std::string error;
    if (!port_->Plug(error))
        return false;
    PowerUp();
    PrintDevice();
    return true;
}

bool LineServer::CmdFlood(std::istream& in) {
    long count = 0;
    if (!(in >> count) || count <= 0)
        return false;
    ByteArray junk(static_cast<size_t>(count));
    for (auto& b : junk)
        b = static_cast<uint8_t>(rng_());
    Send(junk, NowExact());
    return true;
}

bool LineServer::CmdRefuse(std::istream& in) {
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
bool LineServer::CmdDetach(std::istream& in) {
    if (!(in >> std::ws).eof())
        return false;
    attached_ = false;
    out_.clear();
    return true;
}

bool LineServer::CmdAttach(std::istream& in) {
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

bool LineServer::CmdSilent(std::istream& in) {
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

bool LineServer::CmdQuit(std::istream&) {
    quit_ = true;
    return true;
}

}  // namespace sim
