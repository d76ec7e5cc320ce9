/*
 * Turns the simulator's command line into Options and expands those into the modules on one line.
 * ParseOptions lets getopt_long match names against kOptions and calls the matched row's take
 * function, which writes into a shared Draft or returns the reason for a refusal; an empty string
 * means taken. What depends on several options waits until the scan ends: first the sensor type
 * against the model, then the --hold registers, then the stations. ModulesOnLine works on the
 * finished Options and derives the further stations from the first module.
 */
#include "sim/options.h"

#include <getopt.h>

#include <set>

#include "module/catalogue.h"
#include "module/lists.h"
#include "module/model.h"
#include "module/numbers.h"
#include "module/registers.h"
#include "serial/portmap.h"

namespace sim {

namespace {

// Written by hand, not derived from kOptions: names, ranges and defaults stand here a second time.
// A changed row needs its text changed too, e.g. the 1-8 of --disable is both here and in that
// row's TakeWhole call.
const char kHelp[] =
    "Usage: trm4820-sim [options]\n"
    "A simulated TRM4820 module on a pseudo-terminal. It prints \"COM<n> -> <device>\"\n"
    "and the tool finds it under that port number.\n"
    "With --tcp it is a serial server on the network instead: it prints \"tcp://HOST:PORT\"\n"
    "and the tool reaches it with that text as the port (--port, or a [Ports] entry).\n"
    "\n"
    "  --com N             port number to publish (default: lowest free of 1-16)\n"
    "  --tcp HOST:PORT     listen at HOST:PORT instead (PORT 0: any free port); serves one\n"
    "                      connection at a time, the others wait until it closes; the tool's\n"
    "                      line settings do not cross, so any rate it asks is understood\n"
    "  --model R|P|K       module model (default R)\n"
    "  --type CODE         sensor-type code (default: the model's first)\n"
    "  --addr N            station address (default 1)\n"
    "  --also-station N    another module on the same line at station N (1-247), or A-B:\n"
    "                      one at each station from A to B; may repeat; a line holds at\n"
    "                      most 32 stations, the first module's included, each once\n"
    "  --baud RATE         line rate, one of the module's rates (default 9600)\n"
    "  --stop 1|2          stop bits (default 1)\n"
    "  --parity none|odd|even   parity setting held by the module (default none);\n"
    "                      a pseudo-terminal does not carry parity, so it is not checked\n"
    "  --backlight 0|1     display backlight (default 1)\n"
    "  --disable CH        channel CH (1-8) disabled; may repeat\n"
    "  --offset CH=DEG     offset of channel CH, added to its readings; may repeat\n"
    "  --temp CH=DEG       the sensor's own temperature at channel CH; a reading is it\n"
    "                      plus the channel's offset (a sensor fault stays -204.8); may repeat\n"
    "  --ntc DEG           module (cold-junction) temperature (default 25)\n"
    "  --id N              hardware ID (default 4660)\n"
    "  --drift DEG         temperatures drift by up to DEG over a minute\n"
    "  --sensor-error CH   channel CH reports a sensor fault; may repeat\n"
    "  --hold ADDR=VALUE   holding register ADDR holds VALUE at start, also one this tool would\n"
    "                      not write (as other equipment may leave it), e.g. 0x27=0x101; may repeat\n"
    "  --refuse ADDR       writes touching holding register ADDR (decimal, or hex as 0x1E)\n"
    "                      get exception 04 and change nothing; reads work; may repeat\n"
    "  --fault NAME        none, silent, badcrc, split, exception, garbage\n"
    "  --split-ms MS       pause inside a split answer (default 150)\n"
    "  --turnaround MS     delay from the request's last byte on the line to the answer (default 5)\n"
    "  --quiet             no traffic lines on standard error\n"
    "  --stamp             print \"sent <microseconds>\" (monotonic clock) after each answer's last byte\n"
    "\n"
    "Commands on standard input, each answered \"ok ...\" on standard output:\n"
    "  temp CH DEG | ntc DEG | error CH on|off | fault NAME | power | unplug | plug\n"
    "  flood BYTES | refuse ADDR|none | detach | attach [ID] | silent N on|off | quit\n"
    "  temp CH DEG     the sensor's own temperature, as --temp sets it\n"
    "  at N CMD ...    temp, ntc or error for the module answering at station N instead\n"
    "                  of the first, e.g. at 3 temp 1 30.5\n"
    "  silent N on|off the module answering at station N hears nothing and answers\n"
    "                  nothing, as if dead, until silent N off; the others go on\n"
    "  refuse ADDR     every module on the line refuses writes to ADDR, as with --refuse;\n"
    "                  refuse none lets every write through again\n"
    "  detach          takes every module off the line: the port stays, nothing answers\n"
    "  attach [ID]     puts a fresh module in place of the first (also while attached): as\n"
    "                  the options made it at start, commands since not carried over, with\n"
    "                  hardware ID ID (0-65535; default: the first module's ID + 1), just\n"
    "                  powered up; the other stations come back as they were\n"
    "With --tcp, unplug closes the connection and stops listening (a tool that connects\n"
    "is refused), and plug listens again at the same address and prints it.\n";

// The options as they come in; the sensor type is checked against the model
// once all are in, since --model may follow --type.
struct Draft {
    // The rows write here as the scan meets them, so for an option with a single value, such as
    // --baud, the last one given wins.
    Options options;
    // -1 stands for no --type; 0 cannot, as it is a code the option accepts.
    int typeCode = -1;
    std::vector<std::pair<uint16_t, uint16_t>> holds;  // register, value: set last, over what the options made
};

// Takes one option's argument; returns why it is refused, empty when taken.
using Take = std::string (*)(const std::string& arg, Draft& d);

// The outer lambdas in kOptions capture nothing, which is what lets them convert to the plain
// function pointer take. Whatever a row has to keep must therefore go into the Draft.
struct OptionRow {
    // Without the leading dashes, the form getopt_long compares.
    const char* name;
    // When false, getopt leaves optarg null and take is given an empty text.
    bool takesArgument;
    Take take;
};

// Numbers are read as the module's own are, in every locale: "5x" is no
// whole number, and neither "1,5" nor "4.820" is one; "1,5" is no degrees.
std::optional<int> Whole(const std::string& text, int low, int high) {
    // The bounds are ints, so a value accepted between them fits the cast.
    const auto n = numbers::ParseWhole(text, low, high);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

// The comparison is exact, so "09600" does not find the row of "9600". Callers must test for -1
// before they cast the result to a register value, where it would become 65535.
int RowOf(const lists::Rows& rows, const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

// "CH=DEG" handed to a setter of channel CH (0..7 there).
std::string TakeChannelDegrees(const std::string& arg, Module& module, bool (Module::*set)(int, double)) {
    // Splits at the first '='. "3=1.5" gives channel 3 and 1.5 degrees and reaches the setter as
    // (2, 1.5), because the module's calls count channels from 0.
    const auto eq = arg.find('=');
    if (eq == std::string::npos)
        return "expected CH=VALUE, got " + arg;
    const auto ch = Whole(arg.substr(0, eq), 1, 8);
    if (!ch)
        return "channel must be 1 to 8: " + arg;
    const auto degrees = numbers::ParseNumber(arg.substr(eq + 1));
    if (!degrees)
        return "expected degrees such as -1.5 after CH=, got " + arg;
    // The member pointer lets --offset and --temp share the parsing. The permitted range is left
    // to the setter, whose false becomes the refusal.
    if (!(module.*set)(*ch - 1, *degrees))
        return "degrees the module cannot hold: " + arg;
    return {};
}

// A whole number from low to high handed to store; refused with why.
template <typename Store>
std::string TakeWhole(const std::string& arg, int low, int high, const char* why, Store store) {
    // store runs after the value has passed, so a refusal leaves the draft as it was. why goes out
    // unchanged as the error message and therefore has to name the option itself.
    const auto n = Whole(arg, low, high);
    if (!n)
        return why;
    store(*n);
    return {};
}

// "N" or "A-B", the stations added to stations in order.
std::string TakeStations(const std::string& arg, std::vector<int>& stations) {
    // Without a dash, substr(0, npos) is the whole text and last is simply first, so "7" becomes
    // the range 7 to 7. With one, "2-4" adds 2, 3 and 4.
    const auto dash = arg.find('-');
    const auto first = Whole(arg.substr(0, dash), model::kFirstStation, model::kLastStation);
    const auto last =
        dash == std::string::npos ? first : Whole(arg.substr(dash + 1), model::kFirstStation, model::kLastStation);
    const std::string range = std::to_string(model::kFirstStation) + " to " + std::to_string(model::kLastStation);
    if (dash == std::string::npos && !first)
        return "--also-station takes " + range;
    // Tested before anything is added: "9-3" is refused with the list untouched, while "5-5"
    // passes and adds 5 alone.
    if (!first || !last || *last < *first)
        return "--also-station takes a range A-B of stations " + range + ", A not above B, e.g. 2-32; got " + arg;
    // Repeats and the limit of the line are left to CheckStations, because further --also-station
    // options and the first module's address may still follow.
    for (int station = *first; station <= *last; ++station)
        stations.push_back(station);
    return {};
}

// Degrees handed to a setter of the module; refused with the option's name.
std::string TakeDegrees(const std::string& arg, const std::string& option, const char* example, Module& module,
                        bool (Module::*set)(double)) {
    // Two separate refusals: text that is no number is caught here, a number outside the module's
    // range by the setter's result below.
    const auto degrees = numbers::ParseNumber(arg);
    if (!degrees)
        return option + " takes degrees such as " + example;
    return (module.*set)(*degrees) ? "" : option + " takes degrees the module can hold";
}

// The table getopt's long options are made from, in the help text's order.
const OptionRow kOptions[] = {
    {"com", true,
     [](const std::string& a, Draft& d) -> std::string {
         // The range starts at 1 because ParseOptions reads a com of 0 as no --com given.
         return TakeWhole(a, 1, 100, "--com takes 1 to 100", [&](int v) { d.options.serve.com = v; });
     }},
    {"tcp", true,
     [](const std::string& a, Draft& d) -> std::string {
         // Stored before it is tested. A refused address leaves tcp empty, and the message ends
         // the scan.
         d.options.serve.tcp = portmap::ParseHostPort(a, 0);
         return d.options.serve.tcp ? "" : "--tcp takes HOST:PORT with PORT 0 to 65535, e.g. 127.0.0.1:4001";
     }},
    {"model", true,
     [](const std::string& a, Draft& d) -> std::string {
         // The size is tested first, so a[0] is read from a text of exactly one character; "RK" is
         // refused without a call of SetModel.
         return a.size() != 1 || !d.options.module.SetModel(a[0]) ? "--model takes R, P or K" : "";
     }},
    {"type", true,
     [](const std::string& a, Draft& d) -> std::string {
         // A first, coarse limit. A code within 0 to 255 can still be refused by CheckSensorType
         // when the model does not have it. The limit also makes the cast to uint8_t there
         // lossless.
         return TakeWhole(a, 0, 255, "--type takes a sensor-type code 0 to 255", [&](int v) { d.typeCode = v; });
     }},
    {"addr", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeWhole(a, 0, 65535, "--addr takes 0 to 65535",
                          [&](int v) { d.options.module.SetRegister(reg::kStationAddress, static_cast<uint16_t>(v)); });
     }},
    {"also-station", true,
     [](const std::string& a, Draft& d) -> std::string { return TakeStations(a, d.options.alsoStations); }},
    {"baud", true,
     [](const std::string& a, Draft& d) -> std::string {
         const int row = RowOf(lists::kBaudRates, a);
         if (row < 0)
             return "--baud takes one of the module's rates, e.g. 9600";
         // The register holds the rate's row in kBaudRates, not the rate itself, so the order of
         // that list is part of the module's register layout.
         d.options.module.SetRegister(reg::kBaudRate, static_cast<uint16_t>(row));
         return {};
     }},
    {"stop", true,
     [](const std::string& a, Draft& d) -> std::string {
         if (a != "1" && a != "2")
             return "--stop takes 1 or 2";
         // Two stop bits are register value 2, not 1. These are the same two values that
         // SimPort::ToolLineMatches accepts as stopRow.
         d.options.module.SetRegister(reg::kStopBits, a == "1" ? 0 : 2);
         return {};
     }},
    {"parity", true,
     [](const std::string& a, Draft& d) -> std::string {
         // The register values follow the order none, odd, even as 0, 1, 2; -1 marks any other
         // text.
         const int row = a == "none" ? 0 : a == "odd" ? 1 : a == "even" ? 2 : -1;
         if (row < 0)
             return "--parity takes none, odd or even";
         d.options.module.SetRegister(reg::kParity, static_cast<uint16_t>(row));
         return {};
     }},
    {"backlight", true,
     [](const std::string& a, Draft& d) -> std::string {
         d.options.module.SetRegister(reg::kBacklight, a == "0" ? 0 : 1);
         return {};
     }},
    {"disable", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeWhole(a, 1, 8, "--disable takes a channel 1 to 8", [&](int v) {
             // The enable registers follow one another by channel: channel 6 is kChannelEnable1 +
             // 5. The sum is an int, hence the cast back to a 16-bit address.
             d.options.module.SetRegister(static_cast<uint16_t>(reg::kChannelEnable1 + v - 1), 0);
         });
     }},
    {"offset", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeChannelDegrees(a, d.options.module, &Module::SetOffset);
     }},
    {"temp", true,
     [](const std::string& a, Draft& d) -> std::string {
         // Kept apart from the offset: a temperature of 24.5 on a channel with an offset of 1.5 is
         // read as 26.0.
         return TakeChannelDegrees(a, d.options.module, &Module::SetTemperature);
     }},
    {"ntc", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeDegrees(a, "--ntc", "25.5", d.options.module, &Module::SetModuleTemperature);
     }},
    {"id", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeWhole(a, 0, 65535, "--id takes 0 to 65535",
                          [&](int v) { d.options.module.SetRegister(reg::kHardwareId, static_cast<uint16_t>(v)); });
     }},
    {"drift", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeDegrees(a, "--drift", "0.5", d.options.module, &Module::SetDrift);
     }},
    {"sensor-error", true,
     [](const std::string& a, Draft& d) -> std::string {
         // Channel 1 to 8 on the command line becomes 0 to 7 for the module.
         return TakeWhole(a, 1, 8, "--sensor-error takes a channel 1 to 8",
                          [&](int v) { d.options.module.SetSensorError(v - 1, true); });
     }},
    {"refuse", true,
     [](const std::string& a, Draft& d) -> std::string {
         // Unlike --hold, this row does not ask HasRegister, so it also accepts an address at
         // which the module has no register.
         const auto address = AddressByText(a);
         if (!address)
             return "--refuse takes a register address 0 to 65535, or 0x0 to 0xFFFF";
         d.options.module.Refuse(*address);
         return {};
     }},
    {"hold", true,
     [](const std::string& a, Draft& d) -> std::string {
         // Without '=', eq is npos and eq + 1 would wrap to 0, which would read the whole text as
         // the value; the nullopt branches prevent that. The value goes through AddressByText as
         // well, as it has the same 16-bit form: "0x27=0x101" is register 39 with value 257.
         const auto eq = a.find('=');
         const auto address = eq == std::string::npos ? std::nullopt : AddressByText(a.substr(0, eq));
         const auto value = eq == std::string::npos ? std::nullopt : AddressByText(a.substr(eq + 1));
         if (!address || !value || !d.options.module.HasRegister(*address))
             return "--hold takes REGISTER=VALUE, a register the module has and a value 0 to 65535 (decimal, or hex "
                    "as 0x1E), e.g. 0x27=0x101; got " +
                    a;
         d.holds.push_back({*address, *value});
         return {};
     }},
    {"fault", true,
     [](const std::string& a, Draft& d) -> std::string {
         const auto f = FaultByName(a);
         if (!f)
             return "unknown fault " + a;
         d.options.serve.fault = *f;
         return {};
     }},
    {"split-ms", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeWhole(a, 0, 60000, "--split-ms takes 0 to 60000", [&](int v) { d.options.serve.splitMs = v; });
     }},
    {"turnaround", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeWhole(a, 0, 60000, "--turnaround takes 0 to 60000",
                          [&](int v) { d.options.serve.turnaroundMs = v; });
     }},
    {"quiet", false,
     [](const std::string&, Draft& d) -> std::string {
         d.options.serve.quiet = true;
         return {};
     }},
    {"stamp", false,
     [](const std::string&, Draft& d) -> std::string {
         d.options.serve.stamp = true;
         return {};
     }},
    {"help", false,
     [](const std::string&, Draft& d) -> std::string {
         d.options.help = true;
         return {};
     }},
};

// getopt_long hands back an option's row as kFirstRowId plus its index, well
// clear of the '?' it returns for an option it does not know.
constexpr int kFirstRowId = 1000;
// Counted from the table, so a new row is picked up by LongOptions and by the index check in
// ParseOptions without a number to change.
constexpr size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

// Builds getopt's table in the order of kOptions, so the number in the last field leads back to
// the same row. With a null flag getopt_long returns that number: "tcp", at index 1, comes back as
// 1001. The names point into kOptions, which outlives the vector.
std::vector<struct option> LongOptions() {
    std::vector<struct option> longopts;
    for (size_t i = 0; i < kOptionCount; ++i) {
        longopts.push_back({kOptions[i].name, kOptions[i].takesArgument ? required_argument : no_argument, nullptr,
                            kFirstRowId + static_cast<int>(i)});
    }
    // getopt_long recognises the end of the table by this row of zeros; without it the search
    // would run past the vector.
    longopts.push_back({nullptr, 0, nullptr, 0});
    return longopts;
}

// Without --type nothing is touched and the module keeps the sensor type it has. Otherwise the
// code is written to the register after the lookup has found it for the final model.
std::string CheckSensorType(Draft& d) {
    if (d.typeCode < 0)
        return {};
    Module& module = d.options.module;
    const int modelRow = catalogue::ModelRowByName(std::string(1, module.Model()));
    // Starts negative, so a lookup that leaves it untouched counts as not found.
    int16_t index = -1;
    catalogue::type_to_ListIndex(modelRow, static_cast<uint8_t>(d.typeCode), index);
    if (index < 0)
        return "sensor-type code " + std::to_string(d.typeCode) + " does not exist for model " + module.Model();
    module.SetRegister(reg::kSensorType, static_cast<uint16_t>(d.typeCode));
    return {};
}

// Checked once all options are in, since --addr may follow --also-station.
// Two modules at one station would answer on top of each other.
std::string CheckStations(const Options& options) {
    // The first module counts as well: 31 further stations make 32 and pass, 32 make 33 and are
    // refused. This comes before the search for repeats, so a list that is too long is reported as
    // such even if it also repeats a station.
    const size_t onLine = 1 + options.alsoStations.size();
    if (onLine > kMaxStations) {
        return "a line holds at most " + std::to_string(kMaxStations) + " stations, the first module's included; " +
               std::to_string(onLine) + " given";
    }
    // The low byte of the register counts as the station: --addr 258 is 0x102 and gives 2, so
    // --also-station 2 clashes with it.
    const int own = options.module.Register(reg::kStationAddress, 0) & 0xFF;
    std::set<int> seen;
    for (int station : options.alsoStations) {
        if (station == own)
            return "--also-station " + std::to_string(station) + " is the first module's own station (--addr)";
        // insert returns false in second for a station already in the set. Overlapping options are
        // caught this way too, e.g. 2-5 together with 4.
        if (!seen.insert(station).second)
            return "--also-station " + std::to_string(station) + " is given twice";
    }
    return {};
}

}  // namespace

const char* HelpText() { return kHelp; }

// On failure error holds the first refusal met; on success, --help included, it is empty.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    const std::vector<struct option> longopts = LongOptions();
    Draft d;
    optind = 0;  // getopt keeps its place between scans; 0 starts afresh
    int c;
    // With an empty string of short options just the long names count. getopt_long also takes an
    // unambiguous beginning, so --mod reaches the model row, and a new row with a similar name can
    // end such a shorthand.
    while ((c = getopt_long(argc, argv, "", longopts.data(), nullptr)) != -1) {
        const auto row = static_cast<size_t>(c - kFirstRowId);
        // An unknown name, an ambiguous beginning and a missing argument all arrive as '?', far
        // below kFirstRowId. The row computed from it is meaningless, so this test has to come
        // before kOptions is indexed.
        if (c < kFirstRowId || row >= kOptionCount) {
            error = "unknown option";
            return std::nullopt;
        }
        // optarg is null for an option without an argument, and a std::string must not be built
        // from null.
        error = kOptions[row].take(optarg ? optarg : "", d);
        if (!error.empty())
            return std::nullopt;
        // Leaves before the checks over several options, so "--type 99 --help" gives the help
        // whether or not the model has such a code. An argument refused ahead of --help still ends
        // the parse with its error.
        if (d.options.help)
            return d.options;
    }
    // After the scan optind stands at the first word that is neither an option nor an option's
    // argument.
    if (optind < argc) {
        error = std::string("unexpected argument ") + argv[optind];
        return std::nullopt;
    }
    // Tested after the scan, as either option may come first.
    if (d.options.serve.tcp && d.options.serve.com != 0) {
        error = "--com and --tcp exclude each other";
        return std::nullopt;
    }
    // The order counts. The held values go in after the sensor type and overwrite whatever the
    // options made, and the stations are compared last, so a --hold on the station register is the
    // address CheckStations sees. An error from the sensor type is kept and skips the station
    // check.
    error = CheckSensorType(d);
    for (const auto& [address, value] : d.holds)
        d.options.module.SetRegister(address, value);
    if (error.empty())
        error = CheckStations(d.options);
    if (!error.empty())
        return std::nullopt;
    return d.options;
}

// The first module is at index 0 and the others follow in the order they were given.
std::vector<Module> ModulesOnLine(const Options& options) {
    std::vector<Module> modules = {options.module};
    for (int station : options.alsoStations) {
        Module other = options.module;  // same model and settings...
        other.SetRegister(reg::kStationAddress, static_cast<uint16_t>(station));
        // The station number is added to the first module's ID: 4660 and station 7 give 4667. The
        // cast keeps 16 bits, so 65530 and station 7 give 65537, stored as 1. Stations that
        // differ, as CheckStations requires, thus get IDs that differ.
        other.SetRegister(reg::kHardwareId,
                          static_cast<uint16_t>(options.module.Register(reg::kHardwareId, 0) + station));
        modules.push_back(other);  // ...its own station and hardware ID
    }
    return modules;
}

}  // namespace sim
