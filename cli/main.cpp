// trm4820-cli: what the window does, from scripts. Reads and writes a
// TRM4820 module's readings and settings, watches its temperatures over
// time, finds the port and rate a module answers at, and lists the modules
// on a multi-drop bus.
#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <string>

#include "cli/commands.h"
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
    if (command != "read" && command != "write" && command != "scan" && command != "watch")
        UsageError("unknown command '" + command + "'");
    for (const char* own : {"--interval", "--count", "--csv"}) {
        if (command != "watch" && std::find(o.words.begin(), o.words.end(), own) != o.words.end())
            UsageError(std::string(own) + " is an option of watch");
    }
    const WatchOptions watchOptions = command == "watch" ? ParseWatch(o.words) : WatchOptions();

    Port port = ResolvePort(o, settings);
    // A file that cannot take the samples is known before the line is touched.
    const std::unique_ptr<watch::CsvLog> log = OpenWatchLog(watchOptions);
    Line line(*port.library, port.number, o.line);
    if (const int refused = line.Open())
        return OpenFailure(o, port, refused);

    if (command == "scan") {
        if (o.words.size() != 3 || o.words[1] != "--stations")
            UsageError("scan takes --stations A-B or nothing");
        const std::string range = o.words[2];
        const auto dash = range.find('-');
        const int first = IntArg("--stations", range.substr(0, dash), 1, 247);
        const int last = dash == std::string::npos ? first : IntArg("--stations", range.substr(dash + 1), first, 247);
        return ScanStations(o, line, first, last);
    }
    if (command == "watch")
        return CmdWatch(o, watchOptions, log.get(), line);
    Session session(o, line);
    return command == "read" ? CmdRead(o, session) : CmdWrite(o, session, settings);
}
