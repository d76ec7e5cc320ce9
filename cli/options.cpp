/*
 * Walks argv once, storing line settings and flags in an Options value and leaving the command and
 * its arguments, in order, in words for the command's own code to interpret. Bad input is not
 * reported to the caller: the argument checkers end the process through UsageError, so whoever
 * gets a value back can use it directly. The commands call the same checkers later on their words,
 * as watch does for its count. A request for help is only noted during the pass and answered after
 * the last argument, when the command it concerns is known.
 */
#include "cli/options.h"

#include <cstdio>
#include <cstdlib>

#include "commission/settings.h"
#include "module/catalogue.h"
#include "module/model.h"
#include "module/numbers.h"
#include "module/registers.h"

namespace cli {

namespace {

// Also the answer to --help for a command without a text of its own, such as ports. The defaults
// and exit codes are typed out by hand: they have to follow LineOptions and enum Exit, where 6
// stands for both kNotTaken and kNotWritten, hence its two groups of causes.
const char kHelp[] =
    "Usage: trm4820-cli [options] COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  read ITEM [CHANNEL]      read a reading or setting; ITEM is one of\n"
    "                           temps, temp CH, offsets, offset CH, enables, enable CH,\n"
    "                           id, ntc, addr, baud, parity, stop, backlight, sensor, all\n"
    "  write ITEM ...           change a setting and read it back; ITEM is one of\n"
    "                           offset CH DEG, offsets DEG*8, enable CH on|off, enables on|off,\n"
    "                           addr N, baud RATE, parity none|odd|even, stop 1|1.5|2,\n"
    "                           backlight on|off, sensor NAME|CODE, restart, reset\n"
    "  scan                     find the port (COM1-COM16) and rate a module answers at\n"
    "  scan --stations A-B      list the modules on one bus (needs --port and --baud)\n"
    "  ports                    every port the tool can name: device, adapter, state\n"
    "  watch [--interval SECONDS] [--count N] [--csv FILE]\n"
    "                           the temperatures at an interval, one line per sample, until\n"
    "                           N samples or Ctrl-C; --csv appends them to FILE\n"
    "  profile save|diff|apply FILE\n"
    "                           every setting of the module into a profile, the settings\n"
    "                           that differ from one, or the profile written to the module\n"
    "  calibrate CH REFERENCE | CH=REFERENCE...\n"
    "                           set offsets so that channels read reference temperatures\n"
    "  history [--id N]         what was applied and calibrated, module by module\n"
    "\n"
    "Options:\n"
    "  --port COMn|PATH|tcp://HOST:PORT\n"
    "                           the serial port: a COM number (see the README for how\n"
    "                           numbers map to devices), a device path, or a serial\n"
    "                           server's address\n"
    "  --baud RATE              line rate (default 9600)\n"
    "  --parity none|odd|even   line parity (default none)\n"
    "  --stop 1|2               line stop bits (default 1)\n"
    "  --addr N                 station address, 0 for any (default 1)\n"
    "  --model R|P|K            module model, to name sensor types\n"
    "  --timeout MS             answer timeout (default 1000; 200 per station in a bus scan)\n"
    "  --retries N              further tries after no or a bad answer (default 1)\n"
    "  --json                   machine-readable output (watch: one JSON object per line)\n"
    "  --trace                  print every frame sent and received on standard error\n"
    "  --force                  write a module baud rate or stop bits this tool cannot open\n"
    "                           (43000, 56000, 1.5 stop bits); it would no longer reach the\n"
    "                           module after its restart\n"
    "  --follow                 write addr|baud|parity|stop: restart the module and reopen\n"
    "                           the port where it then answers, confirming its hardware ID\n"
    "  --no-restart             profile apply: leave the restart to the user\n"
    "  --each                   profile apply: module after module on one port until Ctrl-C\n"
    "  --help                   this text; COMMAND --help for one command\n"
    "\n"
    "Exit codes: 0 success, 1 profile diff: the module differs from the profile, 2 usage\n"
    "(or the --csv file of watch cannot be opened or is no log of this tool), 3 port cannot\n"
    "be opened or went away, 4 no answer (watch: to none of its reads), 5 bad answer (CRC,\n"
    "exception, unexpected content), 6 the module did not take a write (or a calibration\n"
    "was refused or not verified, or a commissioning run was interrupted), or a file could\n"
    "not be written (the --csv log, the record, a saved profile; a full disk).\n";

const char kReadHelp[] =
    "Usage: trm4820-cli --port P [options] read ITEM [CHANNEL]\n"
    "  temps | temp CH        live temperatures (°C, one decimal; a failed sensor shows\n"
    "                         \"sensor_error\", with --json too)\n"
    "  offsets | offset CH    offsets (°C)\n"
    "  enables | enable CH    channel enables (on/off)\n"
    "  id                     hardware ID\n"
    "  ntc                    module (cold-junction) temperature\n"
    "  addr, baud, parity, stop, backlight\n"
    "  sensor                 sensor type (named with --model)\n"
    "  all                    everything above\n"
    "Example: trm4820-cli --port COM3 --json read all\n";

// Stop bits of 1.5 appear here as a value for the module, while Parse refuses --stop 1.5 for the
// tool's own line. A negative offset such as -1.5 needs no quoting, because Parse takes only words
// with two leading dashes for options.
const char kWriteHelp[] =
    "Usage: trm4820-cli --port P [options] write ITEM VALUE...\n"
    "  offset CH DEG          -12.8 to 12.7 (beyond only with --force), e.g. write offset 2 -1.5\n"
    "  offsets DEG x8         all eight in one request\n"
    "  enable CH on|off, enables on|off\n"
    "  addr N                 station address (takes effect after restart)\n"
    "  baud RATE, parity none|odd|even, stop 1|1.5|2   (take effect after restart)\n"
    "                         43000, 56000 and stop 1.5 only with --force: this tool cannot\n"
    "                         open such a line, so it would lose the module after its restart\n"
    "  backlight on|off\n"
    "  sensor NAME|CODE       e.g. --model K write sensor \"type J thermocouple\", or\n"
    "                         write sensor 17\n"
    "  restart                restart the module\n"
    "  addr|baud|parity|stop ... --follow\n"
    "                         then restart the module and reopen where it answers now\n"
    "  reset                  back to 9600 8N1 station 1; only within 2 s of power-up\n"
    "Each write reads the value back; exit code 6 when the module did not take it. With\n"
    "--json: {\"write\", \"value\", \"read_back\", \"taken\"}, the values in the form of read\n"
    "--json (numbers as numbers; a list for offsets and enables).\n";

// The limits 1 and 247 are literals here, but StationsArg checks against model::kFirstStation and
// model::kLastStation; a change to those has to be carried over by hand.
const char kScanHelp[] =
    "Usage: trm4820-cli [options] scan\n"
    "       trm4820-cli --port P --baud RATE [options] scan --stations A-B\n"
    "The first form probes COM1 to COM16 at 300 to 38400 baud, one module connected.\n"
    "The second asks every station from A to B (1 <= A <= B <= 247; one station: A) on one\n"
    "bus for its hardware ID and sensor type, and prints each that answers as it answers;\n"
    "on a terminal, a line on standard error tells which station it is asking (not with\n"
    "--trace, and never when standard error is a file or a pipe).\n";

// Describes output that scripts read, so it has to stay in step with watch.cpp: "error" and "-"
// come from Cell, the object's keys from JsonRow, and the limit of 3600 from kLongestIntervalS.
const char kWatchHelp[] =
    "Usage: trm4820-cli --port P [options] watch [--interval SECONDS] [--count N] [--csv FILE]\n"
    "Reads the eight temperatures and the module temperature again and again, one line per\n"
    "sample on standard output: the local time (ISO 8601, milliseconds, UTC offset), CH1 to\n"
    "CH8 and the module temperature in °C. \"error\" is a sensor the module reports as faulty,\n"
    "\"-\" a value no answer brought; with --json each line is an object\n"
    "{\"time\", \"temperatures\" (eight), \"module_temperature\"}, each value a number,\n"
    "\"sensor_error\" or null (no answer).\n"
    "  --interval SECONDS     from one sample's start to the next's, 0 to 3600, \".\" before a\n"
    "                         fraction (default 1); 0 samples as fast as the line answers\n"
    "  --count N              stop after N samples (default 0: until Ctrl-C or SIGTERM)\n"
    "  --csv FILE             also append each sample to FILE as a row\n"
    "                         time,ch1,...,ch8,module (NaN: a sensor error, empty cell: no\n"
    "                         answer); the header goes only into a new or empty file. A\n"
    "                         file that cannot be opened, or whose first line is not that\n"
    "                         header (another program's file), is a usage error (exit\n"
    "                         code 2), before the port is opened, and is left as it is. A\n"
    "                         last row left cut by a full disk or a crash is removed, and\n"
    "                         named on standard error. A header or a row that cannot be\n"
    "                         written (a full disk) ends the watch with exit code 6\n"
    "A missed answer leaves its values empty and is counted on standard error; the watch\n"
    "goes on. Ctrl-C or SIGTERM ends it with exit code 0 once the request on the line is\n"
    "done: a sample cut short is left out, every row of the file stays whole. A second\n"
    "Ctrl-C ends it at once. A port that goes away ends it with exit code 3. When the\n"
    "module answered none of its reads, the watch ends with exit code 4 (5 when bad\n"
    "answers came back); one answer in the watch makes it a success.\n"
    "Example: trm4820-cli --port COM3 watch --interval 0.5 --csv temps.csv\n";

// The two indented flags are read by Parse like the general options, so they work before the
// command as well as after it. Exit code 1 for a difference is kDiffers, kept apart from the codes
// for trouble, which start at 2.
const char kProfileHelp[] =
    "Usage: trm4820-cli --port P [options] profile save|diff|apply FILE\n"
    "  save FILE     reads every setting of the module into FILE (JSON; --model names the\n"
    "                sensor type in it)\n"
    "  diff FILE     lists each setting that differs: setting, module, file; exit code 0\n"
    "                when none does, 1 when one does, as diff(1) (above 1: trouble)\n"
    "  apply FILE    writes only what differs, channel settings first and the line settings\n"
    "                last, and reads each back; exit code 6 when a write was not taken, with\n"
    "                the list. When a line setting changed, it restarts the module, reopens\n"
    "                the port at the new settings and confirms the module by its hardware ID\n"
    "    --no-restart   write, but leave the restart to the user\n"
    "    --each         module after module on one port: wait until one answers at --baud/\n"
    "                   --addr, apply, ring the bell, wait until it is disconnected, again;\n"
    "                   until Ctrl-C. A line on standard error counts the done and failed\n"
    "A profile may leave any setting out (null for one channel): apply leaves it alone.\n"
    "Ctrl-C or a lost port stops a run after the request on the line and lists what was\n"
    "written. Every apply is recorded (see trm4820-cli history --help).\n"
    "Example: trm4820-cli --port COM3 --model K profile save cabinet.json\n";

const char kCalibrateHelp[] =
    "Usage: trm4820-cli --port P [options] calibrate CH REFERENCE | CH=REFERENCE...\n"
    "                   [--samples N] [--interval SECONDS]\n"
    "Sets each channel's offset so that it reads the reference temperature (°C):\n"
    "new offset = offset + (reference - mean of N readings, default 5, SECONDS apart,\n"
    "default 0.5). A channel that shows a sensor error, or whose offset would fall outside\n"
    "-12.8 to 12.7, is refused and left alone. Each new offset is read back, then the\n"
    "channel read again: verified when it reads the reference to 0.1 °C. Exit code 6\n"
    "when a channel was refused or not verified. Every calibration is recorded.\n"
    "Example: trm4820-cli --port COM3 calibrate 1=0.0 2=0.0 3=100.0\n";

// The usage line names no --port, and Parse does not insist on one: an empty port is rejected only
// in ResolvePort, when a command needs to reach a module.
const char kHistoryHelp[] =
    "Usage: trm4820-cli [--json] history [--id N]\n"
    "Prints the record of every apply and calibration, of the module with hardware ID N\n"
    "when given: time, hardware ID, port, operator, what was written and what read back.\n"
    "The record is $XDG_DATA_HOME/trm4820/commissioning.jsonl (~/.local/share/...), one JSON\n"
    "object per line; --json prints those objects. A record file whose first line is no\n"
    "record of this tool is not written to: the job's exit code is then 6.\n";

}  // namespace

// Being noreturn, it lets callers dereference an optional right after their check without an else
// branch. The message goes to standard error, which keeps standard output clear for data.
// std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "trm4820-cli: %s\n(see trm4820-cli --help)\n", message.c_str());
    std::exit(kUsage);
}

// Both limits are included and are ints themselves, so narrowing the parsed number back to int
// loses nothing.
int IntArg(const std::string& option, const std::string& value, int low, int high) {
    const auto n = numbers::ParseWhole(value, low, high);
    if (!n)
        UsageError(option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(*n);
}

// The channel stays counted from 1, as the user typed it; code that indexes an array from 0 has to
// subtract one.
int ChannelArg(const std::string& what, const std::string& value) {
    const auto n = numbers::ParseWhole(value, 1, reg::kChannels);
    if (!n)
        UsageError(what + " takes a channel from 1 to " + std::to_string(reg::kChannels) + ", not '" + value + "'");
    return static_cast<int>(*n);
}

// "3-12" splits at the first dash into 3 and 12. "7" has no dash, so find gives npos, substr(0,
// npos) is the whole text, and last is copied from first, giving the range 7 to 7.
StationRange StationsArg(const std::string& value) {
    const auto dash = value.find('-');
    const auto first = numbers::ParseWhole(value.substr(0, dash), model::kFirstStation, model::kLastStation);
    const auto last = dash == std::string::npos
                          ? first
                          : numbers::ParseWhole(value.substr(dash + 1), model::kFirstStation, model::kLastStation);
    // The two presence tests must come before the comparison, which dereferences both values.
    // "12-3" parses on both sides and fails only here, on the order.
    if (!first || !last || *first > *last)
        UsageError("--stations takes a range A-B with " + std::to_string(model::kFirstStation) +
                   " <= A <= B <= " + std::to_string(model::kLastStation) + ", or one station, not '" + value + "'");
    return {static_cast<int>(*first), static_cast<int>(*last)};
}

// The command name counts as a used word. For "read temps 3" a caller passes 2, and words[2], the
// "3", is the one named in the message. Reading words[0] is within bounds, since a size above used
// means at least one word.
void NoMoreWords(const Options& o, size_t used, const std::string& form) {
    if (o.words.size() > used)
        UsageError("unexpected '" + o.words[used] + "' after " + form + " (see trm4820-cli " + o.words[0] + " --help)");
}

// LineText takes parity before stop bits, while LineOptions declares them the other way round.
// Both are ints, so swapping them would compile and print the wrong line settings.
std::string Describe(const LineOptions& o) { return commission::LineText(o.baud, o.parityIndex, o.stopIndex); }

Options Parse(int argc, char** argv) {
    Options o;
    // Kept as a flag instead of printing at once, so that "--help read" and "read --help" show the
    // same text. A usage error elsewhere in the arguments still wins, because it exits during the
    // loop.
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances the loop's own index, so the value is not looked at again as an option or a
        // word. Each call consumes one argument, which is why a branch that compares the value
        // several times first stores it. The argument is taken as it stands, even if it starts
        // with a dash.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                UsageError(a + " needs a value");
            return argv[++i];
        };
        if (a == "--port") {
            o.port = value();
        } else if (a == "--baud") {
            // This only bounds the number. A rate within the range that the port cannot run at
            // shows up when the port is opened, and OpenFailure then words it.
            o.line.baud = IntArg(a, value(), 1, 921600);
        } else if (a == "--parity") {
            const std::string v = value();
            // These indices are the ones LineOptions documents, and -1 marks an unknown word for
            // the check below.
            o.line.parityIndex = v == "none" ? 0 : v == "odd" ? 1 : v == "even" ? 2 : -1;
            if (o.line.parityIndex < 0)
                UsageError("--parity takes none, odd or even");
        } else if (a == "--stop") {
            const std::string v = value();
            // The index is not the number of stop bits: "1" becomes 0 and "2" becomes 1.
            o.line.stopIndex = v == "1" ? 0 : v == "2" ? 1 : -1;
            if (o.line.stopIndex < 0)
                UsageError("--stop takes 1 or 2");
        } else if (a == "--addr") {
            // The limit of 255 is what fits the uint8_t that Session::Station and the watch
            // command cast the station to. Station 0 is allowed here, unlike in --stations.
            o.station = IntArg(a, value(), 0, 255);
        } else if (a == "--model") {
            // A negative row means no such model. It is also the default in Options, so leaving
            // --model out looks the same to later code as having no model to name sensor types by.
            o.modelRow = catalogue::ModelRowByName(value());
            if (o.modelRow < 0)
                UsageError("--model takes R, P or K");
        } else if (a == "--timeout") {
            o.line.timeoutMs = IntArg(a, value(), 1, 600000);
            // Recorded separately because the value alone cannot tell an explicit "--timeout 1000"
            // from the default of 1000, and the help promises a bus scan a different default.
            o.timeoutGiven = true;
        } else if (a == "--retries") {
            o.line.retries = IntArg(a, value(), 0, 100);
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--trace") {
            o.line.trace = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--follow") {
            o.follow = true;
        } else if (a == "--no-restart") {
            o.noRestart = true;
        } else if (a == "--each") {
            o.each = true;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--stations" || a == "--interval" || a == "--count" || a == "--csv" || a == "--samples" ||
                   a == "--id") {
            // A command's own options stay among its words, for it to check.
            o.words.push_back(a);
            // Option and value go in as a pair, the name first. "watch --count 3" leaves the words
            // watch, --count, 3, and ParseWatch relies on this when it steps through them by two
            // from index 1.
            o.words.push_back(value());
        } else if (a.rfind("--", 0) == 0) {
            // rfind with position 0 matches only at the start of the argument. Options with a
            // known name were handled above, so this branch has to stay below them.
            UsageError("unknown option " + a);
        } else {
            o.words.push_back(a);
        }
    }
    if (help) {
        const std::string cmd = o.words.empty() ? "" : o.words[0];
        // An empty or unknown command falls through to the general text. fputs prints the text as
        // it is, so a percent sign in it would need no escaping.
        std::fputs(cmd == "read"        ? kReadHelp
                   : cmd == "write"     ? kWriteHelp
                   : cmd == "scan"      ? kScanHelp
                   : cmd == "watch"     ? kWatchHelp
                   : cmd == "profile"   ? kProfileHelp
                   : cmd == "calibrate" ? kCalibrateHelp
                   : cmd == "history"   ? kHistoryHelp
                                        : kHelp,
                   stdout);
        // Leaving here, ahead of the check for an empty command, is what makes a bare --help a
        // success instead of a usage error.
        std::exit(kOk);
    }
    // Only the presence of a word is checked; whether it names a command is left to the caller.
    if (o.words.empty())
        UsageError("no command given");
    return o;
}

}  // namespace cli
