// trm4820-cli: what the window does, from scripts. Reads and writes a
// TRM4820 module's readings and settings, watches its temperatures over
// time, finds the port and rate a module answers at, and lists the modules
// on a multi-drop bus.
#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/commission.h"
#include "cli/ports.h"
#include "cli/watch.h"
#include "qtcore/qtcoreplatform.h"

using namespace cli;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options o = Parse(argc, argv);
    QtSettingsStore settings;
    const std::string& command = o.words[0];

    if (command == "scan" && (o.words.size() == 1)) {
        if (!o.port.empty())
            UsageError("scan probes COM1-COM16 itself; give --port only with --stations");
        return ScanPorts(o, settings);
    }
    if (command == "ports") {
        if (o.words.size() != 1)
            UsageError("ports takes no words; --json for scripts");
        return ListPorts(o, settings);
    }
    if (command == "history")
        return CmdHistory(o);
    if (command != "read" && command != "write" && command != "scan" && command != "watch" && command != "profile" &&
        command != "calibrate")
        UsageError("unknown command '" + command + "'");
    // A command's own options, and the commands that take them.
    const std::pair<const char*, std::vector<std::string>> own[] = {
        {"--interval", {"watch", "calibrate"}}, {"--count", {"watch"}}, {"--csv", {"watch"}},
        {"--samples", {"calibrate"}},           {"--id", {"history"}},  {"--stations", {"scan"}},
    };
    for (const auto& [option, commands] : own) {
        if (std::find(commands.begin(), commands.end(), command) == commands.end() &&
            std::find(o.words.begin(), o.words.end(), option) != o.words.end())
            UsageError(std::string(option) + " is an option of " + commands.front());
    }
    if (o.follow && (command != "write" || o.words.size() < 2 || !Followable(o.words[1])))
        UsageError("--follow goes with write addr, baud, parity or stop");
    if ((o.each || o.noRestart) && command != "profile")
        UsageError(std::string(o.each ? "--each" : "--no-restart") + " goes with profile apply");
    const WatchOptions watchOptions = command == "watch" ? ParseWatch(o.words) : WatchOptions();
    // A profile that cannot be read is known before the line is touched.
    const ProfileCommand profile = command == "profile" ? ParseProfileCommand(o) : ProfileCommand();
    // So are words that make no command, and words beyond a command's form.
    const ReadCommand read = command == "read" ? ParseRead(o) : ReadCommand();
    const WriteCommand write = command == "write" ? ParseWrite(o) : WriteCommand();
    const CalibrateCommand calibrate = command == "calibrate" ? ParseCalibrate(o) : CalibrateCommand();
    StationRange stations;
    if (command == "scan") {
        if (o.words.size() < 3 || o.words[1] != "--stations")
            UsageError("scan takes --stations A-B or nothing");
        NoMoreWords(o, 3, "scan --stations " + o.words[2]);
        stations = StationsArg(o.words[2]);
    }

    Port port = ResolvePort(o, settings);
    // A file that cannot take the samples is known before the line is touched.
    const std::unique_ptr<watch::CsvLog> log = OpenWatchLog(watchOptions);
    Line line(*port.library, port.number, o.line);
    if (const int refused = line.Open())
        return OpenFailure(o, port, refused);

    if (command == "scan")
        return ScanStations(o, line, stations.first, stations.last);
    if (command == "watch")
        return CmdWatch(o, watchOptions, log.get(), line);
    // How records name the port.
    const std::string portName = o.port == port.device ? o.port : o.port + " (" + port.device + ")";
    if (command == "profile")
        return CmdProfile(o, profile, line, settings, portName);
    if (command == "calibrate")
        return CmdCalibrate(o, calibrate, line, portName);
    Session session(o, line);
    if (command == "read")
        return CmdRead(o, read, session);
    const int written = CmdWrite(o, write, session, settings);
    return written == kOk && o.follow ? FollowWrite(o, line, settings) : written;
}
