#include "cli/commands.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/items.h"
#include "commission/settings.h"
#include "detect/cautocomm.h"
#include "detect/devicecodes.h"
#include "detect/scanlog.h"
#include "module/catalogue.h"
#include "module/numbers.h"
#include "qtcore/qtcoreplatform.h"
#include "serial/ccomm.h"
#include "serial/pcomm_posix.h"
#include "serial/portmap.h"

namespace cli {

namespace {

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
        line += Show(*r.item, r.values[i], modelRow).text;
    }
    return line;
}

void AddJson(QJsonObject& out, const Reading& r, int modelRow) {
    QJsonValue value;
    if (r.values.size() > 1) {
        QJsonArray list;
        for (uint16_t v : r.values)
            list.append(Show(*r.item, v, modelRow).json);
        value = list;
    } else {
        value = Show(*r.item, r.values[0], modelRow).json;
    }
    const std::string key = r.channel ? r.item->key + "_ch" + std::to_string(r.channel) : r.item->key;
    out.insert(QString::fromStdString(key), value);
}

}  // namespace

int CmdRead(const Options& o, Session& s) {
    if (o.words.size() < 2)
        UsageError("read what? (see trm4820-cli read --help)");
    std::vector<std::pair<const Item*, int>> wanted;
    if (o.words[1] == "all") {
        for (const char* name :
             {"temps", "offsets", "enables", "id", "ntc", "addr", "baud", "parity", "stop", "backlight", "sensor"})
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
        QJsonObject out;
        for (const auto& r : readings)
            AddJson(out, r, o.modelRow);
        PrintJson(QJsonDocument(out));
    } else {
        for (const auto& r : readings)
            std::printf("%s\n", HumanLine(r, o.modelRow).c_str());
    }
    return kOk;
}

// ---- write ----

namespace {

int Report(const Options& o, const std::string& what, const std::string& wanted, const std::string& readBack,
           bool taken) {
    if (o.json)
        PrintJson(QJsonDocument(QJsonObject{{"write", QString::fromStdString(what)},
                                            {"value", QString::fromStdString(wanted)},
                                            {"read_back", QString::fromStdString(readBack)},
                                            {"taken", taken}}));
    else
        std::printf("%s: wrote %s, read back %s: %s\n", what.c_str(), wanted.c_str(), readBack.c_str(),
                    taken ? "taken" : "NOT TAKEN");
    return taken ? kOk : kNotTaken;
}

// Writes value words to registers from address on, then reads them back.
int WriteAndCheck(const Options& o, Session& s, const Item& item, int channel, const std::vector<uint16_t>& values) {
    const auto address = static_cast<uint16_t>(item.address + (channel ? channel - 1 : 0));
    int exitCode = kOk;
    if (!s.Write(address, values, &exitCode))
        return exitCode;
    const auto back = s.Read(address, static_cast<int>(values.size()), &exitCode);
    if (!back)
        return exitCode;
    std::string wanted, got;
    for (size_t i = 0; i < values.size(); ++i) {
        wanted += (i ? " " : "") + Show(item, values[i], o.modelRow).text;
        got += (i ? " " : "") + Show(item, (*back)[i], o.modelRow).text;
    }
    const std::string what = item.key + (channel ? " CH" + std::to_string(channel) : "");
    return Report(o, what, wanted, got, *back == values);
}

// The module keeps an offset in one signed byte of tenths.
constexpr int kLowestOffsetTenths = -128;
constexpr int kHighestOffsetTenths = 127;

uint16_t OffsetValue(const std::string& word) {
    const auto tenths = numbers::OffsetTenths(word);
    if (!tenths)
        UsageError("'" + word + "' is not an offset in degrees (for example -1.5)");
    if (*tenths < kLowestOffsetTenths || *tenths > kHighestOffsetTenths)
        UsageError("offset " + word + " is out of range: an offset is -12.8 to 12.7 degrees");
    return static_cast<uint16_t>(*tenths);
}

// Whether this tool could open a line at the rate or stop bits a row of the
// module's list names.
bool ToolCanOpen(const Item& item, int row) {
    const char* key = item.name == "baud" ? "baud_rate" : item.name == "stop" ? "stop_bits" : nullptr;
    if (!key)
        return true;
    commission::Values values;
    values[static_cast<size_t>(commission::IndexOfKey(key))] = static_cast<uint16_t>(row);
    std::string why;
    return commission::LineOf(values, why).has_value();
}

uint16_t RowValue(const Options& o, const Item& item, const std::string& word) {
    const auto row = RowOfWord(item, word);
    if (!row)
        UsageError("'" + word + "' is not a value of " + item.name);
    if (!o.force && !ToolCanOpen(item, *row))
        UsageError("after its restart the module would answer only " +
                   (item.name == "baud" ? "at " + word + " baud" : "with " + word + " stop bits") +
                   ", a line this tool cannot open: it could not reach the module any more. Give --force to write "
                   "it all the same");
    return static_cast<uint16_t>(*row);
}

}  // namespace

uint16_t DeviceCode(const devicecodes::Code& code) {
    if (!code.rejected.empty())
        std::fprintf(stderr,
                     "trm4820-cli: warning: %s=\"%s\" in section [%s] of the settings file is not a 16-bit number; "
                     "using %s\n",
                     code.key, code.rejected.c_str(), devicecodes::kSection,
                     devicecodes::HexText(code.fallback).c_str());
    return code.value;
}

int CmdWrite(const Options& o, Session& s, SettingsStore& settings) {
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
        const uint16_t code = DeviceCode(restart ? devicecodes::Restart(settings) : devicecodes::Reset(settings));
        int exitCode = kOk;
        if (!s.Write(address, {code}, &exitCode)) {
            if (!restart && exitCode == kNotTaken)
                std::fprintf(stderr, "trm4820-cli: the reset works only within 2 s after the module powers up\n");
            return exitCode;
        }
        if (o.json)
            PrintJson(QJsonDocument(QJsonObject{{"write", QString::fromStdString(what)}, {"taken", true}}));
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
        const uint16_t value = item->encoding == reg::Encoding::Offset ? OffsetValue(w[3]) : RowValue(o, *item, w[3]);
        return WriteAndCheck(o, s, *item, channel, {value});
    }
    need(3);
    if (item->name == "enables")
        return WriteAndCheck(o, s, *item, 0, std::vector<uint16_t>(reg::kChannels, RowValue(o, *item, w[2])));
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
        if (code < 0)
            code = static_cast<int>(numbers::ParseWhole(w[2], 0, 255).value_or(-1));
        if (code < 0 || (o.modelRow >= 0 && !catalogue::TypeOfCode(o.modelRow, static_cast<uint8_t>(code))))
            UsageError("'" + w[2] + "' is not a sensor type" +
                       (o.modelRow >= 0 ? " of " + catalogue::ModelAt(o.modelRow)->name : " code (or give --model)"));
        return WriteAndCheck(o, s, *item, 0, {static_cast<uint16_t>(code)});
    }
    return WriteAndCheck(o, s, *item, 0, {RowValue(o, *item, w[2])});
}

// ---- scan ----

int ScanPorts(const Options& o, SettingsStore& settings) {
    PosixPComm library(portmap::OverridesFrom(settings));
    SystemClock clock;
    QtTimer poll, timer;
    QtEventPump pump;
    cComm comm(library, clock);
    comm.InitObject(poll);
    int foundPort = 0, foundRate = 0;
    // The window's monitor lines, one terminal line each.
    const auto trace = [&](std::string text) {
        if (!o.line.trace)
            return;
        for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
            text.replace(at, 2, "\n");
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    auto engine = std::make_unique<cAutoComm>(pump);
    engine->StartDetect = [&](int port, int rate) { trace(detect::StartLine(port, rate)); };
    engine->EndDetect = [&](int port, int rate, bool ok) { trace(detect::EndLine(port, rate, ok)); };
    engine->RecvData = [&](ByteArray& data, bool& isContinue) {
        trace(detect::AnswerLines(data));
        isContinue = false;
        foundPort = engine->ComPort();
        foundRate = engine->Baudrate();
    };
    QEventLoop loop;
    engine->AllOK = [&] {
        engine.reset();
        loop.quit();
    };
    engine->InitComm(comm, timer, detect::ProbeFrame());
    engine->StartAutoDetect();
    loop.exec();
    if (!foundPort) {
        std::fprintf(stderr,
                     "trm4820-cli: no module answered on COM1-COM16 at 300-38400 baud. Is it powered, wired (A/B) "
                     "and alone on the bus?\n");
        return kNoAnswer;
    }
    const std::string device = portmap::ResolveDevice(foundPort, portmap::OverridesFrom(settings));
    if (o.json)
        PrintJson(QJsonDocument(QJsonObject{{"port", "COM" + QString::number(foundPort)},
                                            {"device", QString::fromStdString(device)},
                                            {"baud_rate", foundRate}}));
    else
        std::printf("found: COM%d (%s) at %d baud\n", foundPort, device.c_str(), foundRate);
    return kOk;
}

int ScanStations(const Options& o, Line& line, int first, int last) {
    const int timeoutMs = o.timeoutGiven ? o.line.timeoutMs : 200;
    const Item& sensor = *FindItem("sensor");
    QJsonArray json;
    int found = 0;
    for (int station = first; station <= last; ++station) {
        const auto address = static_cast<uint8_t>(station);
        const auto id = line.Transact(engine::Request::Read(address, reg::kHardwareId, 1), timeoutMs, 0);
        if (!id.Ok())
            continue;
        const uint16_t hardwareId = id.registers[0];
        const auto type = line.Transact(engine::Request::Read(address, reg::kSensorType, 1), timeoutMs, 1);
        const uint16_t code = type.Ok() ? type.registers[0] : 0;
        ++found;
        if (o.json) {
            json.append(QJsonObject{{"station", station},
                                    {"hardware_id", hardwareId},
                                    {"sensor_type", type.Ok() ? Show(sensor, code, o.modelRow).json : QJsonValue()}});
        } else {
            std::printf("station %d: hardware ID %u, sensor type %s\n", station, hardwareId,
                        type.Ok() ? Show(sensor, code, o.modelRow).text.c_str() : "unreadable");
        }
    }
    if (o.json)
        PrintJson(QJsonDocument(json));
    if (!found) {
        std::fprintf(stderr, "trm4820-cli: no station from %d to %d answered at %s\n", first, last,
                     Describe(o.line).c_str());
        return kNoAnswer;
    }
    return kOk;
}

}  // namespace cli
