// The module the command line talks to: which port, opening it (and saying
// why not), and reads and writes whose failures become the program's exit
// codes and messages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/seams.h"
#include "cli/line.h"
#include "cli/options.h"
#include "engine/request.h"
#include "serial/pcomm_posix.h"

namespace cli {

// The port number and the library that reaches it.
struct Port {
    int number = 1;
    std::string device;
    std::unique_ptr<PosixPComm> library;
};

Port ResolvePort(const Options& o, SettingsStore& settings);

// Says why the port does not open; the exit code.
int OpenFailure(const Options& o, const Port& p, int refusal);

class Session {
public:
    Session(const Options& o, Line& line) : o_(o), line_(line) {}

    // The register values of a read, or the exit code that ends the command.
    std::optional<std::vector<uint16_t>> Read(uint16_t address, int count, int* exitCode);
    bool Write(uint16_t address, const std::vector<uint16_t>& values, int* exitCode);
    // One request as it went, to be judged by the caller.
    engine::Reply Transact(const engine::Request& request) { return line_.Transact(request); }

    uint8_t Station() const { return static_cast<uint8_t>(o_.station); }

    // Says on standard error why a request failed; the exit code for it.
    int Failed(const engine::Reply& reply, bool write);

private:
    bool Check(const engine::Reply& reply, int* exitCode, bool write);
    void Complain(const std::string& text);

    const Options& o_;
    Line& line_;
};

}  // namespace cli
