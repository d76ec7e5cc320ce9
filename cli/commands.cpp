/*
 * Carries out the read, write and scan commands and prints their results as text or JSON.
 * ParseRead and ParseWrite turn the words into a command and settle usage errors without a
 * session; CmdRead and CmdWrite then send it through one. Item writes go through the checked write
 * and are read back, while restart and reset carry no targets and send a code from the settings.
 * ScanPorts builds its own port, timers and event loop, as the line is what it looks for;
 * ScanStations asks station after station on a line that is already open.
 */
#include "cli/commands.h"

#include <unistd.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "cli/items.h"
#include "commission/apply.h"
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
    // Not owned: it points at the item that FindItem gave.
    const Item* item;
    int channel;  // 1..8 for one channel, 0 for the item as a whole
    // Raw registers: one for each channel of a whole item, with CH1 first, otherwise a single one.
    std::vector<uint16_t> values;
};

// In a whole item the position tells the channel, so index 0 is CH1 and index 7 is CH8. For other
// items the index plays no part.
const model::Setting& SettingAt(const Reading& r, size_t i) {
    return SettingOf(*r.item, r.item->whole ? static_cast<int>(i) + 1 : r.channel);
}

// A whole item gives "key: CH1=... CH2=..." on one line, any other item "key: value".
std::string HumanLine(const Reading& r, int modelRow) {
    std::string line = JsonKey(*r.item, r.channel) + ":";
    for (size_t i = 0; i < r.values.size(); ++i) {
        if (r.item->whole)
            line += " CH" + std::to_string(i + 1) + "=";
        else
            line += " ";
        line += model::Text(SettingAt(r, i), r.values[i], modelRow);
    }
    return line;
}

// Uses the same key as the text line. A whole item becomes an array in which index 0 is CH1;
// otherwise the first value stands alone, so the reading must hold at least one.
void AddJson(QJsonObject& out, const Reading& r, int modelRow) {
    QJsonValue value;
    if (r.item->whole) {
        QJsonArray list;
        for (size_t i = 0; i < r.values.size(); ++i)
            list.append(model::ToJson(SettingAt(r, i), r.values[i], modelRow));
        value = list;
    } else {
        value = model::ToJson(SettingAt(r, 0), r.values[0], modelRow);
    }
    out.insert(QString::fromStdString(JsonKey(*r.item, r.channel)), value);
}

}  // namespace

ReadCommand ParseRead(const Options& o) {
    if (o.words.size() < 2)
        UsageError("read what? (see trm4820-cli read --help)");
    ReadCommand wanted;
    if (o.words[1] == "all") {
        NoMoreWords(o, 2, "read all");
        // Each name must be one that FindItem knows, since the pointer is stored unchecked and
        // CmdRead follows it. It must also need no channel, as 0 is given for all of them.
        for (const char* name :
             {"temps", "offsets", "enables", "id", "ntc", "addr", "baud", "parity", "stop", "backlight", "sensor"})
            wanted.push_back({FindItem(name), 0});
        return wanted;
    }
    const Item* item = FindItem(o.words[1]);
    if (!item)
        UsageError("unknown item '" + o.words[1] + "' (see trm4820-cli read --help)");
    // Stays 0 for items that take no channel, the value Reading uses for the item as a whole.
    int channel = 0;
    if (item->perChannel) {
        if (o.words.size() < 3)
            UsageError("read " + item->name + " needs a channel 1 to 8");
        channel = ChannelArg("read " + item->name, o.words[2]);
        NoMoreWords(o, 3, "read " + item->name + " " + o.words[2]);
    } else {
        NoMoreWords(o, 2, "read " + item->name);
    }
    wanted.push_back({item, channel});
    return wanted;
}

int CmdRead(const Options& o, const ReadCommand& wanted, Session& s) {
    // All the readings are collected before anything is printed, so a request that fails halfway
    // leaves no partial result on standard output.
    std::vector<Reading> readings;
    int exitCode = kOk;
    for (const auto& [item, channel] : wanted) {
        const int count = item->whole ? reg::kChannels : 1;
        // A whole item is fetched in one request that starts at channel 1's register, which relies
        // on the channels' registers lying side by side in order. On failure Read leaves the exit
        // code to return.
        const auto values = s.Read(SettingOf(*item, item->whole ? 1 : channel).address, count, &exitCode);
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

// The values of a write as read --json gives them: one value, or the list
// of a whole item.
QJsonValue JsonValues(const std::vector<const model::Setting*>& targets, const std::vector<uint16_t>& values,
                      int modelRow) {
    // A lone value is given bare, as read --json does. Otherwise the loop stops at the shorter
    // list, so a read-back with fewer values than targets gives a shorter array and no access past
    // its end.
    if (targets.size() == 1 && values.size() == 1)
        return model::ToJson(*targets.front(), values.front(), modelRow);
    QJsonArray list;
    for (size_t i = 0; i < targets.size() && i < values.size(); ++i)
        list.append(model::ToJson(*targets[i], values[i], modelRow));
    return list;
}

std::string TextValues(const std::vector<const model::Setting*>& targets, const std::vector<uint16_t>& values,
                       int modelRow) {
    std::string text;
    for (size_t i = 0; i < targets.size() && i < values.size(); ++i)
        text += (i ? " " : "") + model::Text(*targets[i], values[i], modelRow);
    return text;
}

// The settings an item writes from a channel on: one, or all eight.
std::vector<const model::Setting*> Targets(const Item& item, int channel) {
    std::vector<const model::Setting*> targets;
    // For an item that is not whole the loop runs exactly once, with channel 0 for a setting of
    // the module itself. The pointers are kept in the WriteCommand, so the settings SettingOf
    // refers to must outlive it.
    for (int ch = item.whole ? 1 : channel; ch <= (item.whole ? reg::kChannels : channel); ++ch)
        targets.push_back(&SettingOf(item, ch));
    return targets;
}

// What a word stands for, refused as a usage error when it stands for
// nothing.
uint16_t ValueOf(const Options& o, const model::Setting& setting, const std::string& word) {
    const model::Parsed parsed = model::FromWord(setting, word, o.modelRow);
    if (!parsed.raw)
        UsageError("'" + word + "' is not a value of " + setting.name + ": " +
                   model::RefusalText(setting, parsed.refusal, o.modelRow));
    return *parsed.raw;
}

// Writes the values and reads them back, through the same checked write as
// commissioning and the gateway.
int WriteAndCheck(const Options& o, Session& s, const std::vector<const model::Setting*>& targets,
                  const std::vector<uint16_t>& values) {
    commission::Written written;
    // The checked write is built for callbacks, but the one given here makes the request and calls
    // done before it returns. The write and its read-back are therefore over, and the result
    // filled in, when the next statement looks at it. The values go out from the first target's
    // address on, so the targets must be neighbouring registers in order.
    commission::WriteChecked([&s](const engine::Request& r, engine::RequestEngine::Done done) { done(s.Transact(r)); },
                             s.Station(), targets.front()->address, values,
                             [&written](const commission::Written& w) { written = w; });
    // A failure has two meanings. If the write was answered, only the read-back failed and the
    // module may well hold the new value, hence the extra message. If it was not, the write itself
    // failed, and that is what the second argument tells Failed.
    if (written.failed) {
        if (written.answered)
            std::fprintf(stderr, "trm4820-cli: the module answered the write as made, but reading it back failed\n");
        return s.Failed(*written.failed, !written.answered);
    }
    const model::Setting& first = *targets.front();
    // A write of several targets is named by their list key, a single one by the setting's own
    // key, so the output names what was really written.
    const std::string what = targets.size() > 1 ? model::ListKey(first.kind) : first.key;
    const bool taken = written.outcome == commission::Outcome::Taken;
    if (o.json)
        PrintJson(QJsonDocument(QJsonObject{{"write", QString::fromStdString(what)},
                                            {"value", JsonValues(targets, values, o.modelRow)},
                                            {"read_back", JsonValues(targets, written.readBack, o.modelRow)},
                                            {"taken", taken}}));
    else
        std::printf("%s: wrote %s, read back %s: %s\n", what.c_str(), TextValues(targets, values, o.modelRow).c_str(),
                    TextValues(targets, written.readBack, o.modelRow).c_str(), taken ? "taken" : "NOT TAKEN");
    return taken ? kOk : kNotTaken;
}

}  // namespace

// Gives the code to send, and warns if the settings file held text that is no 16-bit number. The
// warning does not stop the command.
uint16_t DeviceCode(const devicecodes::Code& code) {
    if (!code.rejected.empty())
        std::fprintf(stderr,
                     "trm4820-cli: warning: %s=\"%s\" in section [%s] of the settings file is not a 16-bit number; "
                     "using %s\n",
                     code.key, code.rejected.c_str(), devicecodes::kSection,
                     devicecodes::HexText(code.fallback).c_str());
    return code.value;
}

WriteCommand ParseWrite(const Options& o) {
    const auto& w = o.words;
    if (w.size() < 2)
        UsageError("write what? (see trm4820-cli write --help)");
    WriteCommand command;
    command.what = w[1];
    const std::string& what = command.what;
    // Counts all the words, the command and the item included: "write restart" is 2.
    auto need = [&](size_t n) {
        if (w.size() != n)
            UsageError("wrong number of values for write " + what + " (see trm4820-cli write --help)");
    };
    // Returned with no targets, which is how CmdWrite tells these two from the write of an item.
    if (what == "restart" || what == "reset") {
        need(2);
        return command;
    }
    const Item* item = FindItem(what);
    // One setting answers for the whole item: channel 1 where there are channels, 0 where there
    // are none. The null test must come first, since SettingOf takes the item itself.
    if (!item || !SettingOf(*item, item->perChannel || item->whole ? 1 : 0).writable)
        UsageError("cannot write '" + what + "' (see trm4820-cli write --help)");
    int channel = 0;
    // Index of the first value word: 2 after "write ITEM", 3 when a channel stands between.
    size_t first = 2;
    if (item->perChannel) {
        if (w.size() < 3)
            UsageError("write " + what + " needs a channel 1 to 8");
        channel = ChannelArg("write " + what, w[2]);
        first = 3;
    }
    command.targets = Targets(*item, channel);
    // "offsets" takes a value for each channel; "enables" one for them all.
    const bool each = item->whole && item->kind == model::Kind::Offset;
    // With eight channels, "offsets" needs 2 + 8 = 10 words. "enables" needs 3, and its one value
    // is used for all eight targets. An item with a channel needs 3 + 1 = 4.
    need(first + (each ? command.targets.size() : 1));
    for (size_t i = 0; i < command.targets.size(); ++i)
        command.values.push_back(ValueOf(o, *command.targets[i], w[first + (each ? i : 0)]));
    // A value outside the range this tool writes, or a line it could not
    // open after the module's restart, goes out only with --force.
    std::vector<commission::Change> changes;
    for (size_t i = 0; i < command.targets.size(); ++i)
        changes.push_back({model::IndexOfKey(command.targets[i]->key), 0, command.values[i]});
    // Nothing has been read from the module yet, so the check gets an empty set of present values
    // and judges by the new ones alone. One value that needs --force holds back the whole write.
    const std::string forcedOnly = commission::ForcedOnly(commission::Values{}, changes, o.modelRow);
    if (!forcedOnly.empty() && !o.force)
        UsageError(forcedOnly + ". Give --force to write it all the same");
    return command;
}

int CmdWrite(const Options& o, const WriteCommand& command, Session& s, SettingsStore& settings) {
    const std::string& what = command.what;
    if (command.targets.empty()) {
        const bool restart = what == "restart";
        const uint16_t address = restart ? reg::kRestart : reg::kCommReset;
        const uint16_t code = DeviceCode(restart ? devicecodes::Restart(settings) : devicecodes::Reset(settings));
        int exitCode = kOk;
        // These codes are not read back: the module's echo of the write is the only sign that it
        // took them.
        if (!s.Write(address, {code}, &exitCode)) {
            // Only the reset has a time window, so the hint is left out for a restart, and also
            // when the failure was of another kind than a refusal.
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
    return WriteAndCheck(o, s, command.targets, command.values);
}

// ---- scan ----

namespace {

// The scan's trace in English: the words the window's monitor shows
// translated, and any it has no English for as they are.
std::string EnglishScanWords(const char* words) {
    // The translations must keep the placeholders with the same meaning, since the caller fills
    // them in afterwards: %1 the port, %2 the baud rate, %3 the outcome.
    static const std::pair<const char*, const char*> english[] = {
        {detect::kStartWords, "trying COM%1 at %2 baud"},
        {detect::kAnswerWords, "received:"},
        {detect::kAnsweredWords, "answered"},
        {detect::kTimedOutWords, "timed out"},
        {detect::kEndWords, "done: COM%1 at %2 baud: %3"},
    };
    for (const auto& [chinese, said] : english) {
        // Compares the text, not the pointers, so a caller's own copy of the words is found too.
        if (std::strcmp(words, chinese) == 0)
            return said;
    }
    return words;
}

// Which station a bus scan is asking, on one line of a terminal that each
// station overwrites; nothing where standard error is a file or a pipe, or
// where the trace already tells it frame by frame.
class ScanProgress {
public:
    ScanProgress(bool shown, int first, int last) : shown_(shown), first_(first), last_(last) {}
    ~ScanProgress() { Clear(); }

    void Asking(int station, int found) {
        if (!shown_)
            return;
        // Station and count only grow, so each line covers the one before.
        const std::string text = "asking station " + std::to_string(station) + " of " + std::to_string(first_) + "-" +
                                 std::to_string(last_) + ", " + std::to_string(found) + " found";
        // The carriage return goes back to the start of the line and no newline follows, so the
        // next station is written over this one.
        std::fprintf(stderr, "\r%s", text.c_str());
        std::fflush(stderr);
        // Kept so that Clear knows how much to blank: "asking station 12 of 1-247, 3 found" takes
        // 35 spaces.
        width_ = text.size();
    }
    // Before a line on standard output, which may be the same terminal.
    void Clear() {
        // A width of 0 means that nothing stands on the line, so a second call, such as the
        // destructor's after an explicit one, prints nothing.
        if (!shown_ || !width_)
            return;
        std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
        std::fflush(stderr);
        width_ = 0;
    }

private:
    bool shown_;
    int first_, last_;
    size_t width_ = 0;
};

}  // namespace

int ScanPorts(const Options& o, SettingsStore& settings) {
    // The library, clock, timers and pump are declared before the objects that use them, so they
    // are destroyed after them. Keep that order.
    PosixPComm library(portmap::OverridesFrom(settings));
    SystemClock clock;
    QtTimer poll, timer;
    QtEventPump pump;
    cComm comm(library, clock);
    comm.InitObject(poll);
    // Port 0 stands for nothing found; it is tested after the loop.
    int foundPort = 0, foundRate = 0;
    // The window's monitor lines, one terminal line each.
    const auto trace = [&](std::string text) {
        if (!o.line.trace)
            return;
        // The search goes on from the place just replaced, so every line end of the text is
        // changed in one pass.
        for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
            text.replace(at, 2, "\n");
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    auto engine = std::make_unique<cAutoComm>(pump);
    engine->StartDetect = [&](int port, int rate) { trace(detect::StartLine(port, rate, EnglishScanWords)); };
    engine->EndDetect = [&](int port, int rate, bool ok) { trace(detect::EndLine(port, rate, ok, EnglishScanWords)); };
    // The first answer settles the scan: clearing isContinue asks for no further tries. Port and
    // rate are copied out here because the engine no longer exists when the result is printed.
    engine->RecvData = [&](ByteArray& data, bool& isContinue) {
        trace(detect::AnswerLines(data, EnglishScanWords));
        isContinue = false;
        foundPort = engine->ComPort();
        foundRate = engine->Baudrate();
    };
    QEventLoop loop;
    engine->AllOK = [&] {
        engine.reset();
        loop.quit();
    };
    // The callbacks must all be in place before this. The scan then lives on the events that
    // loop.exec() delivers, and AllOK is what ends the wait, found or not.
    engine->InitComm(comm, timer, detect::ProbeFrame());
    engine->StartAutoDetect();
    loop.exec();
    if (!foundPort) {
        std::fprintf(stderr,
                     "trm4820-cli: no module answered on COM1-COM16 at 300-38400 baud. Is it powered, wired (A/B) "
                     "and alone on the bus?\n");
        return kNoAnswer;
    }
    // Resolved with the overrides from the same settings as the port library above, so the device
    // named is the one the scan used.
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
    // Most addresses of a bus are usually empty and each costs a full timeout, so the scan waits
    // less unless told otherwise: at 200 ms, 100 silent stations take about 20 s.
    const int timeoutMs = o.timeoutGiven ? o.line.timeoutMs : 200;
    const model::Setting& sensor = model::SettingOf(model::Kind::SensorType);
    QJsonArray json;
    int found = 0;
    ScanProgress progress(isatty(STDERR_FILENO) && !o.line.trace, first, last);
    for (int station = first; station <= last; ++station) {
        progress.Asking(station, found);
        const auto address = static_cast<uint8_t>(station);
        const auto id = line.Transact(engine::Request::Read(address, reg::kHardwareId, 1), timeoutMs, 0);
        // Any failure of the ID read counts as no station there, and the scan goes on.
        if (!id.Ok())
            continue;
        const uint16_t hardwareId = id.registers[0];
        // Only asked of a station that has answered. If this read fails the station still counts
        // as found, with null in the JSON and "unreadable" in the text; the 0 below is then never
        // shown.
        const auto type = line.Transact(engine::Request::Read(address, reg::kSensorType, 1), timeoutMs, 1);
        const uint16_t code = type.Ok() ? type.registers[0] : 0;
        ++found;
        if (o.json) {
            json.append(
                QJsonObject{{"station", station},
                            {"hardware_id", hardwareId},
                            {"sensor_type", type.Ok() ? model::ToJson(sensor, code, o.modelRow) : QJsonValue()}});
        } else {
            progress.Clear();
            std::printf("station %d: hardware ID %u, sensor: %s\n", station, hardwareId,
                        type.Ok() ? model::Text(sensor, code, o.modelRow).c_str() : "unreadable");
            // Flushed at once, so that the line is out before the next progress text is written to
            // what may be the same terminal.
            std::fflush(stdout);
        }
    }
    progress.Clear();
    // The array is printed even when it is empty, so a reader of the JSON gets a valid document
    // along with the no-answer exit code.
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
