// trm4820-cli: what the window does, from scripts. Reads and writes a
// TRM4820 module's readings and settings, finds the port and rate a module
// answers at, and lists the modules on a multi-drop bus.
#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/qtcoreplatform.h"
#include "cli/items.h"
#include "cli/line.h"
#include "detect/cautocomm.h"
#include "device/catalogue.h"
#include "device/decode.h"
#include "device/numbers.h"
#include "device/requests.h"
#include "serial/ccomm.h"
#include "serial/pcomm_posix.h"

namespace {

using namespace cli;

enum Exit { kOk = 0, kUsage = 2, kCannotOpen = 3, kNoAnswer = 4, kBadAnswer = 5, kNotTaken = 6 };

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
    "\n"
    "Options:\n"
    "  --port COMn|PATH         the serial port: a COM number (see the README for how\n"
    "                           numbers map to devices) or a device path\n"
    "  --baud RATE              line rate (default 9600)\n"
    "  --parity none|odd|even   line parity (default none)\n"
    "  --stop 1|2               line stop bits (default 1)\n"
    "  --addr N                 station address, 0 for any (default 1)\n"
    "  --model R|P|K            module model, to name sensor types\n"
    "  --timeout MS             answer timeout (default 1000; 200 per station in a bus scan)\n"
    "  --retries N              further tries after no or a bad answer (default 1)\n"
    "  --json                   machine-readable output\n"
    "  --trace                  print every frame sent and received on standard error\n"
    "  --help                   this text; COMMAND --help for one command\n"
    "\n"
    "Exit codes: 0 success, 2 usage, 3 port cannot be opened, 4 no answer,\n"
    "5 bad answer (CRC, exception, unexpected content), 6 the module did not take a write.\n";

const char kReadHelp[] =
    "Usage: trm4820-cli --port P [options] read ITEM [CHANNEL]\n"
    "  temps | temp CH        live temperatures (°C, one decimal; a failed sensor shows \"sensor error\")\n"
    "  offsets | offset CH    offsets (°C)\n"
    "  enables | enable CH    channel enables (on/off)\n"
    "  id                     hardware ID\n"
    "  ntc                    module (cold-junction) temperature\n"
    "  addr, baud, parity, stop, backlight\n"
    "  sensor                 sensor type (named with --model)\n"
    "  all                    everything above\n"
    "Example: trm4820-cli --port COM3 --json read all\n";

const char kWriteHelp[] =
    "Usage: trm4820-cli --port P [options] write ITEM VALUE...\n"
    "  offset CH DEG          e.g. write offset 2 -1.5\n"
    "  offsets DEG x8         all eight in one request\n"
    "  enable CH on|off, enables on|off\n"
    "  addr N                 station address (takes effect after restart)\n"
    "  baud RATE, parity none|odd|even, stop 1|1.5|2   (take effect after restart)\n"
    "  backlight on|off\n"
    "  sensor NAME|CODE       e.g. --model K write sensor J型热电偶, or write sensor 17\n"
    "  restart                restart the module\n"
    "  reset                  back to 9600 8N1 station 1; only within 2 s of power-up\n"
    "Each write reads the value back; exit code 6 when the module did not take it.\n";

const char kScanHelp[] =
    "Usage: trm4820-cli [options] scan\n"
    "       trm4820-cli --port P --baud RATE [options] scan --stations A-B\n"
    "The first form probes COM1 to COM16 at 300 to 38400 baud, one module connected.\n"
    "The second asks every station from A to B on one bus for its hardware ID and sensor type.\n";

struct Options {
    std::string port;
    LineOptions line;
    int station = 1;
    int modelRow = -1;
    bool json = false;
    bool timeoutGiven = false;
    std::vector<std::string> words;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "trm4820-cli: %s\n(see trm4820-cli --help)\n", message.c_str());
    std::exit(kUsage);
}

int IntArg(const std::string& option, const std::string& value, int low, int high) {
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end || n < low || n > high)
        UsageError(option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(n);
}

// The port number and the library that reaches it.
struct Port {
    int number = 1;
    std::string device;
    std::unique_ptr<PosixPComm> library;
};

Port ResolvePort(const Options& o, QtSettingsStore& settings) {
    Port p;
    if (o.port.empty())
        UsageError("give the port with --port COMn or --port /dev/...");
    if (o.port.rfind("COM", 0) == 0) {
        p.number = IntArg("--port", o.port.substr(3), portmap::kFirstPort, portmap::kLastPort);
        p.device = portmap::ResolveDevice(p.number, settings.PortOverrides());
        p.library = std::make_unique<PosixPComm>(settings.PortOverrides());
    } else {
        p.device = o.port;
        const std::string path = o.port;
        p.library = std::make_unique<PosixPComm>([path](int) { return path; });
    }
    return p;
}

int OpenFailure(const Options& o, const Port& p, int code) {
    std::string why;
    switch (code) {
    case pcomm::kBusy: why = "it is in use by another program; close that program first"; break;
    case pcomm::kNoPermission:
        why = "permission denied; add yourself to the dialout group (sudo usermod -aG dialout $USER, then log in again)";
        break;
    case pcomm::kBadPort: why = "no serial device is there; check the cable and the port number"; break;
    case pcomm::kBadParameter: why = "the line cannot run at " + Describe(o.line); break;
    default: why = "the system refused it"; break;
    }
    std::fprintf(stderr, "trm4820-cli: cannot open %s (%s): %s\n", o.port.c_str(), p.device.c_str(), why.c_str());
    return kCannotOpen;
}

class Session {
public:
    Session(const Options& o, Line& line) : o_(o), line_(line) {
        token_ = numbers::HexByte(o.station);
    }

    // The register values of a read, or the exit code that ends the command.
    std::optional<std::vector<uint16_t>> Read(uint16_t address, int count, int* exitCode) {
        const Exchange x = line_.Transact(requests::ReadText(token_, address, static_cast<uint16_t>(count)));
        if (!Check(x, exitCode, false))
            return std::nullopt;
        auto values = decode::RegisterValues(x.answer);
        if (static_cast<int>(values.size()) != count) {
            Complain("the answer carries " + std::to_string(values.size()) + " of " + std::to_string(count) +
                     " registers");
            *exitCode = kBadAnswer;
            return std::nullopt;
        }
        return values;
    }

    bool Write(const std::string& text, int* exitCode) {
        return Check(line_.Transact(text), exitCode, true);
    }

    const std::string& Token() const { return token_; }

private:
    bool Check(const Exchange& x, int* exitCode, bool write) {
        switch (x.outcome) {
        case Outcome::Ok:
            return true;
        case Outcome::NoAnswer:
            Complain(x.problem + " from station " + std::to_string(o_.station) + " at " + Describe(line_.Options()) +
                     " on " + o_.port +
                     ". Check the wiring (A/B), the station (--addr) and the line settings, or find them with "
                     "'trm4820-cli scan'.");
            *exitCode = kNoAnswer;
            return false;
        case Outcome::Exception:
            Complain(x.problem + (write ? ": the module did not take the write" : ""));
            *exitCode = write ? kNotTaken : kBadAnswer;
            return false;
        case Outcome::BadAnswer:
            Complain(x.problem + ". Noise on the line, or another device answering?");
            *exitCode = kBadAnswer;
            return false;
        }
        return false;
    }
    void Complain(const std::string& text) { std::fprintf(stderr, "trm4820-cli: %s\n", text.c_str()); }

    const Options& o_;
    Line& line_;
    std::string token_;
};

// ---- read ----

struct Reading {
    const Item* item;
    int channel;  // 1..8 for one channel, 0 for the item as a whole
    std::vector<uint16_t> values;
};

std::string HumanLine(const Reading& r, int modelRow) {
    std::string line = r.item->key;
    if (r.channel)
        line += " CH" + std::to_string(r.channel);
    line += ":";
    for (size_t i = 0; i < r.values.size(); ++i) {
        if (r.values.size() > 1)
            line += " CH" + std::to_string(i + 1) + "=";
        else
            line += " ";
        line += HumanValue(*r.item, r.values[i], modelRow);
    }
    return line;
}

std::string JsonField(const Reading& r, int modelRow) {
    std::string value;
    if (r.values.size() > 1) {
        value = "[";
        for (size_t i = 0; i < r.values.size(); ++i)
            value += (i ? ", " : "") + JsonValue(*r.item, r.values[i], modelRow);
        value += "]";
    } else {
        value = JsonValue(*r.item, r.values[0], modelRow);
    }
    const std::string key = r.channel ? r.item->key + "_ch" + std::to_string(r.channel) : r.item->key;
    return JsonString(key) + ": " + value;
}

int CmdRead(const Options& o, Session& s) {
    if (o.words.size() < 2)
        UsageError("read what? (see trm4820-cli read --help)");
    std::vector<std::pair<const Item*, int>> wanted;
    if (o.words[1] == "all") {
        for (const char* name : {"temps", "offsets", "enables", "id", "ntc", "addr", "baud", "parity", "stop",
                                 "backlight", "sensor"})
            wanted.push_back({FindItem(name), 0});
    } else {
        const Item* item = FindItem(o.words[1]);
        if (!item)
            UsageError("unknown item '" + o.words[1] + "' (see trm4820-cli read --help)");
        int channel = 0;
        if (item->perChannel) {
            if (o.words.size() < 3)
                UsageError("read " + item->name + " needs a channel 1 to 8");
            channel = IntArg(item->name, o.words[2], 1, 8);
        }
        wanted.push_back({item, channel});
    }
    std::vector<Reading> readings;
    int exitCode = kOk;
    for (const auto& [item, channel] : wanted) {
        const auto address = static_cast<uint16_t>(item->address + (channel ? channel - 1 : 0));
        const auto values = s.Read(address, item->channels, &exitCode);
        if (!values)
            return exitCode;
        readings.push_back({item, channel, *values});
    }
    if (o.json) {
        std::string out = "{";
        for (size_t i = 0; i < readings.size(); ++i)
            out += (i ? ", " : "") + JsonField(readings[i], o.modelRow);
        std::printf("%s}\n", out.c_str());
    } else {
        for (const auto& r : readings)
            std::printf("%s\n", HumanLine(r, o.modelRow).c_str());
    }
    return kOk;
}

// ---- write ----

int Report(const Options& o, const std::string& what, const std::string& wanted, const std::string& readBack,
           bool taken) {
    if (o.json)
        std::printf("{\"write\": %s, \"value\": %s, \"read_back\": %s, \"taken\": %s}\n", JsonString(what).c_str(),
                    JsonString(wanted).c_str(), JsonString(readBack).c_str(), taken ? "true" : "false");
    else
        std::printf("%s: wrote %s, read back %s: %s\n", what.c_str(), wanted.c_str(), readBack.c_str(),
                    taken ? "taken" : "NOT TAKEN");
    return taken ? kOk : kNotTaken;
}

// Writes value words to registers from address on, then reads them back.
int WriteAndCheck(const Options& o, Session& s, const Item& item, int channel, const std::vector<uint16_t>& values) {
    const auto address = static_cast<uint16_t>(item.address + (channel ? channel - 1 : 0));
    std::vector<std::string> bytes;
    for (uint16_t v : values)
        bytes.push_back(requests::Hex16(v));
    const std::string text = values.size() == 1 ? requests::WriteSingleText(s.Token(), address, bytes[0])
                                                : requests::WriteBlockText(s.Token(), address, bytes);
    int exitCode = kOk;
    if (!s.Write(text, &exitCode))
        return exitCode;
    const auto back = s.Read(address, static_cast<int>(values.size()), &exitCode);
    if (!back)
        return exitCode;
    std::string wanted, got;
    for (size_t i = 0; i < values.size(); ++i) {
        wanted += (i ? " " : "") + HumanValue(item, values[i], o.modelRow);
        got += (i ? " " : "") + HumanValue(item, (*back)[i], o.modelRow);
    }
    const std::string what = item.key + (channel ? " CH" + std::to_string(channel) : "");
    return Report(o, what, wanted, got, *back == values);
}

uint16_t OffsetValue(const std::string& word) {
    const auto tenths = numbers::OffsetTenths(word);
    if (!tenths)
        UsageError("'" + word + "' is not an offset in degrees (for example -1.5)");
    return static_cast<uint16_t>(*tenths);
}

uint16_t RowValue(const Item& item, const std::string& word) {
    const auto row = RowOfWord(item, word);
    if (!row || (item.name == "baud" && *row == lists::kBaudRow43000))
        UsageError("'" + word + "' is not a value of " + item.name);
    return static_cast<uint16_t>(*row);
}

int CmdWrite(const Options& o, Session& s) {
    const auto& w = o.words;
    if (w.size() < 2)
        UsageError("write what? (see trm4820-cli write --help)");
    const std::string& what = w[1];
    auto need = [&](size_t n) {
        if (w.size() != n)
            UsageError("wrong number of values for write " + what + " (see trm4820-cli write --help)");
    };
    if (what == "restart" || what == "reset") {
        need(2);
        const bool restart = what == "restart";
        const uint16_t address = restart ? reg::kRestart : reg::kCommReset;
        const uint16_t code = restart ? reg::kRestartCode : reg::kResetCode;
        int exitCode = kOk;
        if (!s.Write(requests::WriteSingleText(s.Token(), address, requests::Hex16(code)), &exitCode)) {
            if (!restart && exitCode == kNotTaken)
                std::fprintf(stderr, "trm4820-cli: the reset works only within 2 s after the module powers up\n");
            return exitCode;
        }
        if (o.json)
            std::printf("{\"write\": %s, \"taken\": true}\n", JsonString(what).c_str());
        else
            std::printf("%s: the module echoed the code: taken\n", what.c_str());
        return kOk;
    }
    const Item* item = FindItem(what);
    if (!item || item->encoding == reg::Encoding::Temperature || item->name == "id")
        UsageError("cannot write '" + what + "' (see trm4820-cli write --help)");
    if (item->name == "offsets") {
        need(10);
        std::vector<uint16_t> values;
        for (size_t i = 2; i < 10; ++i)
            values.push_back(OffsetValue(w[i]));
        return WriteAndCheck(o, s, *item, 0, values);
    }
    if (item->perChannel) {
        need(4);
        const int channel = IntArg(what, w[2], 1, 8);
        const uint16_t value = item->encoding == reg::Encoding::Offset ? OffsetValue(w[3]) : RowValue(*item, w[3]);
        return WriteAndCheck(o, s, *item, channel, {value});
    }
    need(3);
    if (item->name == "enables")
        return WriteAndCheck(o, s, *item, 0, std::vector<uint16_t>(reg::kChannels, RowValue(*item, w[2])));
    if (item->name == "addr")  // the stations a Modbus bus can address one by one
        return WriteAndCheck(o, s, *item, 0, {static_cast<uint16_t>(IntArg("addr", w[2], 1, 247))});
    if (item->encoding == reg::Encoding::SensorType) {
        int code = -1;
        if (const catalogue::Model* model = catalogue::ModelAt(o.modelRow)) {
            for (const auto& t : model->types) {
                if (t.name == w[2])
                    code = t.code;
            }
        }
        if (code < 0) {
            char* end = nullptr;
            const long n = std::strtol(w[2].c_str(), &end, 10);
            if (!w[2].empty() && !*end && n >= 0 && n <= 255)
                code = static_cast<int>(n);
        }
        if (code < 0 || (o.modelRow >= 0 && !catalogue::TypeOfCode(o.modelRow, static_cast<uint8_t>(code))))
            UsageError("'" + w[2] + "' is not a sensor type" +
                       (o.modelRow >= 0 ? " of " + catalogue::ModelAt(o.modelRow)->name : " code (or give --model)"));
        return WriteAndCheck(o, s, *item, 0, {static_cast<uint16_t>(code)});
    }
    return WriteAndCheck(o, s, *item, 0, {RowValue(*item, w[2])});
}

// ---- scan ----

int ScanPorts(const Options& o, QtSettingsStore& settings) {
    PosixPComm library(settings.PortOverrides());
    SystemClock clock;
    QtTimer poll, timer;
    QtEventPump pump;
    cComm comm(library, clock);
    comm.InitObject(poll);
    int foundPort = 0, foundRate = 0;
    auto* engine = new cAutoComm(pump);
    engine->StartDetect = [&](int port, int rate) {
        if (o.line.trace)
            std::fprintf(stderr, "开始检测: COM-%d, 波特率 = %d\n", port, rate);
    };
    engine->EndDetect = [&](int port, int rate, bool ok) {
        if (o.line.trace)
            std::fprintf(stderr, "完成检测: COM-%d, 波特率 = %d, %s\n", port, rate, ok ? "通讯正常" : "通讯超时");
    };
    engine->RecvData = [&](ByteArray& data, bool& isContinue) {
        if (o.line.trace)
            std::fprintf(stderr, "收到: \n    %s\n", cAutoComm::GetHEXString(data).c_str());
        isContinue = false;
        foundPort = engine->ComPort();
        foundRate = engine->Baudrate();
    };
    QEventLoop loop;
    engine->AllOK = [&] {
        delete engine;
        loop.quit();
    };
    const auto probe = rtu::FrameRequest(requests::ReadText("00", reg::kProbeBlock, reg::kProbeCount));
    engine->InitComm(comm, timer, *probe);
    engine->StartAutoDetect();
    loop.exec();
    if (!foundPort) {
        std::fprintf(stderr,
                     "trm4820-cli: no module answered on COM1-COM16 at 300-38400 baud. Is it powered, wired (A/B) "
                     "and alone on the bus?\n");
        return kNoAnswer;
    }
    const std::string device = portmap::ResolveDevice(foundPort, settings.PortOverrides());
    if (o.json)
        std::printf("{\"port\": \"COM%d\", \"device\": %s, \"baud_rate\": %d}\n", foundPort, JsonString(device).c_str(),
                    foundRate);
    else
        std::printf("found: COM%d (%s) at %d baud\n", foundPort, device.c_str(), foundRate);
    return kOk;
}

int ScanStations(const Options& o, Line& line, int first, int last) {
    const int timeoutMs = o.timeoutGiven ? o.line.timeoutMs : 200;
    const Item& sensor = *FindItem("sensor");
    std::string json = "[";
    int found = 0;
    for (int station = first; station <= last; ++station) {
        const std::string token = numbers::HexByte(station);
        const Exchange id = line.Transact(requests::ReadText(token, reg::kHardwareId, 1), timeoutMs, 0);
        const auto ids = decode::RegisterValues(id.answer);
        if (id.outcome != Outcome::Ok || ids.empty())
            continue;
        const uint16_t hardwareId = ids[0];
        const Exchange type = line.Transact(requests::ReadText(token, reg::kSensorType, 1), timeoutMs, 1);
        const auto types = decode::RegisterValues(type.answer);
        const bool typeOk = type.outcome == Outcome::Ok && !types.empty();
        const uint16_t code = typeOk ? types[0] : 0;
        ++found;
        if (o.json) {
            json += std::string(found > 1 ? ", " : "") + "{\"station\": " + std::to_string(station) +
                    ", \"hardware_id\": " + std::to_string(hardwareId) +
                    ", \"sensor_type\": " + (typeOk ? JsonValue(sensor, code, o.modelRow) : "null") + "}";
        } else {
            std::printf("station %d: hardware ID %u, sensor type %s\n", station, hardwareId,
                        typeOk ? HumanValue(sensor, code, o.modelRow).c_str() : "unreadable");
        }
    }
    if (o.json)
        std::printf("%s]\n", json.c_str());
    if (!found) {
        std::fprintf(stderr, "trm4820-cli: no station from %d to %d answered at %s\n", first, last,
                     Describe(o.line).c_str());
        return kNoAnswer;
    }
    return kOk;
}

Options Parse(int argc, char** argv) {
    Options o;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                UsageError(a + " needs a value");
            return argv[++i];
        };
        if (a == "--port") {
            o.port = value();
        } else if (a == "--baud") {
            o.line.baud = IntArg(a, value(), 1, 921600);
        } else if (a == "--parity") {
            const std::string v = value();
            o.line.parityIndex = v == "none" ? 0 : v == "odd" ? 1 : v == "even" ? 2 : -1;
            if (o.line.parityIndex < 0)
                UsageError("--parity takes none, odd or even");
        } else if (a == "--stop") {
            o.line.stopIndex = IntArg(a, value(), 1, 2) - 1;
        } else if (a == "--addr") {
            o.station = IntArg(a, value(), 0, 255);
        } else if (a == "--model") {
            o.modelRow = catalogue::ModelRowByName(value());
            if (o.modelRow < 0)
                UsageError("--model takes R, P or K");
        } else if (a == "--timeout") {
            o.line.timeoutMs = IntArg(a, value(), 1, 600000);
            o.timeoutGiven = true;
        } else if (a == "--retries") {
            o.line.retries = IntArg(a, value(), 0, 100);
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--trace") {
            o.line.trace = true;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--stations") {
            o.words.push_back(a);
            o.words.push_back(value());
        } else if (a.rfind("--", 0) == 0) {
            UsageError("unknown option " + a);
        } else {
            o.words.push_back(a);
        }
    }
    if (help) {
        const std::string cmd = o.words.empty() ? "" : o.words[0];
        std::fputs(cmd == "read" ? kReadHelp : cmd == "write" ? kWriteHelp : cmd == "scan" ? kScanHelp : kHelp, stdout);
        std::exit(kOk);
    }
    if (o.words.empty())
        UsageError("no command given");
    return o;
}

}  // namespace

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
    if (command != "read" && command != "write" && command != "scan")
        UsageError("unknown command '" + command + "'");

    Port port = ResolvePort(o, settings);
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
    Session session(o, line);
    return command == "read" ? CmdRead(o, session) : CmdWrite(o, session);
}
