#include "sim/options.h"

#include <getopt.h>

#include <cstdlib>

#include "module/catalogue.h"
#include "module/lists.h"
#include "module/registers.h"

namespace sim {

namespace {

const char kHelp[] =
    "Usage: trm4820-sim [options]\n"
    "A simulated TRM4820 module on a pseudo-terminal. It prints \"COM<n> -> <device>\"\n"
    "and the tool finds it under that port number.\n"
    "\n"
    "  --com N             port number to publish (default: lowest free of 1-16)\n"
    "  --model R|P|K       module model (default R)\n"
    "  --type CODE         sensor-type code (default: the model's first)\n"
    "  --addr N            station address (default 1)\n"
    "  --also-station N    another module on the same line at station N; may repeat\n"
    "  --baud RATE         line rate, one of the module's rates (default 9600)\n"
    "  --stop 1|2          stop bits (default 1)\n"
    "  --parity none|odd|even   parity setting held by the module (default none);\n"
    "                      a pseudo-terminal does not carry parity, so it is not checked\n"
    "  --backlight 0|1     display backlight (default 1)\n"
    "  --disable CH        channel CH (1-8) disabled; may repeat\n"
    "  --offset CH=DEG     offset of channel CH; may repeat\n"
    "  --temp CH=DEG       temperature of channel CH; may repeat\n"
    "  --ntc DEG           module (cold-junction) temperature (default 25)\n"
    "  --id N              hardware ID (default 4660)\n"
    "  --drift DEG         temperatures drift by up to DEG over a minute\n"
    "  --sensor-error CH   channel CH reports a sensor fault; may repeat\n"
    "  --fault NAME        none, silent, badcrc, split, exception, garbage\n"
    "  --split-ms MS       pause inside a split answer (default 150)\n"
    "  --turnaround MS     delay before an answer (default 5)\n"
    "  --quiet             no traffic lines on standard error\n"
    "  --stamp             print \"sent <microseconds>\" (monotonic clock) after each answer's last byte\n"
    "\n"
    "Commands on standard input, each answered \"ok ...\" on standard output:\n"
    "  temp CH DEG | ntc DEG | error CH on|off | fault NAME | power | unplug | plug\n"
    "  flood BYTES | quit\n";

// The options as they come in; the sensor type is checked against the model
// once all are in, since --model may follow --type.
struct Draft {
    Options options;
    int typeCode = -1;
};

// Takes one option's argument; returns why it is refused, empty when taken.
using Take = std::string (*)(const std::string& arg, Draft& d);

struct OptionRow {
    const char* name;
    bool takesArgument;
    Take take;
};

int AsInt(const std::string& text) { return std::atoi(text.c_str()); }

int RowOf(const lists::Rows& rows, const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

// "CH=DEG" handed to a setter of channel CH (0..7 there).
std::string TakeChannelDegrees(const std::string& arg, Module& module, bool (Module::*set)(int, double)) {
    const auto eq = arg.find('=');
    if (eq == std::string::npos)
        return "expected CH=VALUE, got " + arg;
    const int ch = AsInt(arg.substr(0, eq));
    if (ch < 1 || ch > 8)
        return "channel must be 1 to 8: " + arg;
    if (!(module.*set)(ch - 1, std::atof(arg.substr(eq + 1).c_str())))
        return "degrees the module cannot hold: " + arg;
    return {};
}

// The table getopt's long options are made from, in the help text's order.
const OptionRow kOptions[] = {
    {"com", true,
     [](const std::string& a, Draft& d) -> std::string {
         d.options.serve.com = AsInt(a);
         return d.options.serve.com < 1 || d.options.serve.com > 100 ? "--com takes 1 to 100" : "";
     }},
    {"model", true,
     [](const std::string& a, Draft& d) -> std::string {
         return a.size() != 1 || !d.options.module.SetModel(a[0]) ? "--model takes R, P or K" : "";
     }},
    {"type", true,
     [](const std::string& a, Draft& d) -> std::string {
         d.typeCode = AsInt(a);
         return {};
     }},
    {"addr", true,
     [](const std::string& a, Draft& d) -> std::string {
         d.options.module.SetRegister(reg::kStationAddress, static_cast<uint16_t>(AsInt(a)));
         return {};
     }},
    {"also-station", true,
     [](const std::string& a, Draft& d) -> std::string {
         const int station = AsInt(a);
         if (station < 1 || station > 247)
             return "--also-station takes 1 to 247";
         d.options.alsoStations.push_back(station);
         return {};
     }},
    {"baud", true,
     [](const std::string& a, Draft& d) -> std::string {
         const int row = RowOf(lists::kBaudRates, a);
         if (row < 0)
             return "--baud takes one of the module's rates, e.g. 9600";
         d.options.module.SetRegister(reg::kBaudRate, static_cast<uint16_t>(row));
         return {};
     }},
    {"stop", true,
     [](const std::string& a, Draft& d) -> std::string {
         if (a != "1" && a != "2")
             return "--stop takes 1 or 2";
         d.options.module.SetRegister(reg::kStopBits, a == "1" ? 0 : 2);
         return {};
     }},
    {"parity", true,
     [](const std::string& a, Draft& d) -> std::string {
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
         const int ch = AsInt(a);
         if (ch < 1 || ch > 8)
             return "--disable takes a channel 1 to 8";
         d.options.module.SetRegister(static_cast<uint16_t>(reg::kChannelEnable1 + ch - 1), 0);
         return {};
     }},
    {"offset", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeChannelDegrees(a, d.options.module, &Module::SetOffset);
     }},
    {"temp", true,
     [](const std::string& a, Draft& d) -> std::string {
         return TakeChannelDegrees(a, d.options.module, &Module::SetTemperature);
     }},
    {"ntc", true,
     [](const std::string& a, Draft& d) -> std::string {
         const bool held = d.options.module.SetModuleTemperature(std::atof(a.c_str()));
         return held ? "" : "--ntc takes degrees the module can hold";
     }},
    {"id", true,
     [](const std::string& a, Draft& d) -> std::string {
         d.options.module.SetRegister(reg::kHardwareId, static_cast<uint16_t>(AsInt(a)));
         return {};
     }},
    {"drift", true,
     [](const std::string& a, Draft& d) -> std::string {
         const bool held = d.options.module.SetDrift(std::atof(a.c_str()));
         return held ? "" : "--drift takes degrees the module can hold";
     }},
    {"sensor-error", true,
     [](const std::string& a, Draft& d) -> std::string {
         const int ch = AsInt(a);
         if (ch < 1 || ch > 8)
             return "--sensor-error takes a channel 1 to 8";
         d.options.module.SetSensorError(ch - 1, true);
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
         d.options.serve.splitMs = AsInt(a);
         return {};
     }},
    {"turnaround", true,
     [](const std::string& a, Draft& d) -> std::string {
         d.options.serve.turnaroundMs = AsInt(a);
         return {};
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
constexpr size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

std::vector<struct option> LongOptions() {
    std::vector<struct option> longopts;
    for (size_t i = 0; i < kOptionCount; ++i) {
        longopts.push_back({kOptions[i].name, kOptions[i].takesArgument ? required_argument : no_argument, nullptr,
                            kFirstRowId + static_cast<int>(i)});
    }
    longopts.push_back({nullptr, 0, nullptr, 0});
    return longopts;
}

std::string CheckSensorType(Draft& d) {
    if (d.typeCode < 0)
        return {};
    Module& module = d.options.module;
    const int modelRow = catalogue::ModelRowByName(std::string(1, module.Model()));
    int16_t index = -1;
    catalogue::type_to_ListIndex(modelRow, static_cast<uint8_t>(d.typeCode), index);
    if (index < 0)
        return "sensor-type code " + std::to_string(d.typeCode) + " does not exist for model " + module.Model();
    module.SetRegister(reg::kSensorType, static_cast<uint16_t>(d.typeCode));
    return {};
}

}  // namespace

const char* HelpText() { return kHelp; }

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    const std::vector<struct option> longopts = LongOptions();
    Draft d;
    optind = 0;  // getopt keeps its place between scans; 0 starts afresh
    int c;
    while ((c = getopt_long(argc, argv, "", longopts.data(), nullptr)) != -1) {
        const auto row = static_cast<size_t>(c - kFirstRowId);
        if (c < kFirstRowId || row >= kOptionCount) {
            error = "unknown option";
            return std::nullopt;
        }
        error = kOptions[row].take(optarg ? optarg : "", d);
        if (!error.empty())
            return std::nullopt;
        if (d.options.help)
            return d.options;
    }
    if (optind < argc) {
        error = std::string("unexpected argument ") + argv[optind];
        return std::nullopt;
    }
    error = CheckSensorType(d);
    if (!error.empty())
        return std::nullopt;
    return d.options;
}

std::vector<Module> ModulesOnLine(const Options& options) {
    std::vector<Module> modules = {options.module};
    for (int station : options.alsoStations) {
        Module other = options.module;  // same model and settings...
        other.SetRegister(reg::kStationAddress, static_cast<uint16_t>(station));
        other.SetRegister(reg::kHardwareId,
                          static_cast<uint16_t>(options.module.Register(reg::kHardwareId, 0) + station));
        modules.push_back(other);  // ...its own station and hardware ID
    }
    return modules;
}

}  // namespace sim
