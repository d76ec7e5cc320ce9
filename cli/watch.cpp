#include "cli/watch.h"

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/stopsignals.h"
#include "cli/items.h"
#include "module/model.h"
#include "module/numbers.h"
#include "watch/sample.h"

namespace cli {

namespace {

constexpr double kLongestIntervalS = 3600;
constexpr int kCellWidth = 7;  // "-1999.9" and "1372.0" both fit

// ---- one sample, as people and scripts see it ----

std::string Cell(int16_t tenths) {
    // Both markers share the int16_t with real temperatures, so they are tested before the number
    // is formatted.
    if (tenths == watch::kMissed)
        return "-";
    if (tenths == watch::kSensorError)
        return "error";
    return numbers::TenthsText(tenths);
}

// Text that is already wide enough is returned whole, never cut; the test also keeps the unsigned
// subtraction from wrapping.
std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string HumanHeader() {
    // As wide as an ISO local time with milliseconds and its offset.
    std::string line = "time" + std::string(IsoLocalTime(0).size() - 4, ' ');
    for (int ch = 1; ch <= watch::kChannels; ++ch)
        line += ' ' + Padded("CH" + std::to_string(ch), kCellWidth);
    return line + ' ' + Padded("module", kCellWidth);
}

// Columns follow the stored order of s.tenths, which has to match the header: the channels first,
// the module last.
std::string HumanRow(const watch::Sample& s) {
    std::string line = IsoLocalTime(s.timeMs);
    for (int16_t tenths : s.tenths)
        line += ' ' + Padded(Cell(tenths), kCellWidth);
    return line;
}

// A value as read --json gives the same reading; null for one no answer
// brought.
QJsonValue JsonDegrees(const model::Setting& reading, int16_t tenths) {
    if (tenths == watch::kMissed)
        return QJsonValue::Null;
    return model::ToJson(reading, static_cast<uint16_t>(tenths), -1);
}

QJsonObject JsonRow(const watch::Sample& s) {
    QJsonArray temperatures;
    for (int ch = 0; ch < watch::kChannels; ++ch)
        temperatures.append(JsonDegrees(model::SettingOf(model::Kind::Temperature, ch + 1), s.Channel(ch)));
    return QJsonObject{{"time", QString::fromStdString(IsoLocalTime(s.timeMs))},
                       {"temperatures", temperatures},
                       {"module_temperature", JsonDegrees(model::SettingOf(model::Kind::ModuleTemperature),
                                                          s.Channel(watch::kModuleChannel))}};
}

int IntervalMs(const std::string& text) {
    const auto seconds = numbers::ParseNumber(text);
    if (!seconds || *seconds < 0 || *seconds > kLongestIntervalS)
        UsageError("--interval takes seconds from 0 to 3600, with \".\" before a fraction (e.g. 0.5)");
    // 0.5 becomes 500, and anything under half a millisecond rounds to 0, which means back to
    // back. The limit of 3600 seconds gives 3600000, well inside an int.
    return static_cast<int>(std::lround(*seconds * 1000));
}

bool PortGone(const engine::Reply& reply) {
    return reply.failure == engine::Failure::PortLost || reply.failure == engine::Failure::PortClosed;
}

}  // namespace

WatchOptions ParseWatch(const std::vector<std::string>& words) {
    WatchOptions w;
    // words[0] is the command itself, so options sit at odd positions with their values after
    // them. A repeated option takes its last value.
    for (size_t i = 1; i < words.size(); i += 2) {
        const std::string& option = words[i];
        if (i + 1 >= words.size())
            UsageError("watch takes --interval SECONDS, --count N and --csv FILE, not '" + option + "'");
        const std::string& value = words[i + 1];
        if (option == "--interval")
            w.intervalMs = IntervalMs(value);
        else if (option == "--count")
            w.count = IntArg(option, value, 0, std::numeric_limits<int>::max());
        else if (option == "--csv")
            w.csvPath = value;
        else
            UsageError("watch takes --interval SECONDS, --count N and --csv FILE, not '" + option + "'");
    }
    return w;
}

std::unique_ptr<watch::CsvLog> OpenWatchLog(const WatchOptions& w) {
    if (w.csvPath.empty())
        return nullptr;
    std::string error;
    bool notWritten = false;
    auto log = watch::CsvLog::Open(w.csvPath, error, &notWritten);
    if (!log && notWritten) {
        std::fprintf(stderr, "trm4820-cli: --csv: cannot write %s\n", error.c_str());
        std::exit(kNotWritten);
    }
    if (!log)
        UsageError("--csv: cannot open " + error);
    if (!log->RemovedCut().empty())
        std::fprintf(stderr, "trm4820-cli: --csv: %s ended with a cut row; removed: %s\n", log->Path().c_str(),
                     LineFile::Shown(log->RemovedCut()).c_str());
    return log;
}

int CmdWatch(const Options& o, const WatchOptions& w, watch::CsvLog* log, Line& line) {
    const StopSignals stop;
    const auto station = static_cast<uint8_t>(o.station);
    const auto interval = std::chrono::milliseconds(w.intervalMs);
    uint64_t asked = 0, missed = 0;
    bool silentOnly = true;  // every missed read went unanswered, none answered wrongly
    // A read that fails on the line leaves its values missed; the count on
    // standard error tells how often, the row shows which.
    const auto miss = [&](const engine::Reply& reply) {
        ++missed;
        silentOnly = silentOnly && reply.failure == engine::Failure::NoAnswer;
        std::fprintf(stderr, "trm4820-cli: missed answers: %llu (%s)\n", static_cast<unsigned long long>(missed),
                     Problem(reply, line.Options().timeoutMs).c_str());
    };
    const auto lost = [&](const engine::Reply& reply) {
        std::fprintf(stderr, "trm4820-cli: %s\n", Problem(reply, line.Options().timeoutMs).c_str());
        return kCannotOpen;
    };

    if (!o.json) {
        std::printf("%s\n", HumanHeader().c_str());
        std::fflush(stdout);
    }
    // Each sample is due a whole number of intervals after the first, so a
    // late one does not push back the ones after it; one that took longer
    // than its interval (a module that stopped answering) is followed by the
    // next slot still ahead, not by a burst of the slots it missed.
    const auto firstAt = StopSignals::Clock::now();
    int64_t slot = 0;
    for (int n = 0; w.count == 0 || n < w.count; ++n) {
        if (!stop.WaitUntil(firstAt + slot * interval))
            break;
        const int64_t timeMs = watch::SystemWallClockMs();
        const engine::Reply temperatures = line.Transact(watch::TemperaturesRead(station));
        ++asked;
        if (PortGone(temperatures))
            return lost(temperatures);
        if (!temperatures.Ok())
            miss(temperatures);
        // Half a sample is not worth another request's wait.
        if (stop.Stopped())
            break;
        const engine::Reply module = line.Transact(watch::ModuleTemperatureRead(station));
        ++asked;
        if (PortGone(module))
            return lost(module);
        if (!module.Ok())
            miss(module);

        const watch::Sample sample = watch::FromRegisters(timeMs, temperatures.Ok() ? &temperatures.registers : nullptr,
                                                          module.Ok() ? &module.registers : nullptr);
        if (log && !log->Append(sample)) {
            std::fprintf(stderr, "trm4820-cli: --csv: cannot write %s\n", log->Error().c_str());
            return kNotWritten;
        }
        if (o.json)
            PrintJson(QJsonDocument(JsonRow(sample)));
        else
            std::printf("%s\n", HumanRow(sample).c_str());
        std::fflush(stdout);
        ++slot;
        if (interval.count() > 0) {
            const auto late = StopSignals::Clock::now() - (firstAt + slot * interval);
            if (late > StopSignals::Clock::duration::zero())
                slot += late / interval + 1;
        }
    }
    // Rows of nothing but gaps are no watch of a module: a script is told
    // as a read would tell it. One answer makes the watch a success.
    if (asked > 0 && missed == asked) {
        std::fprintf(stderr, "trm4820-cli: the module answered none of the %llu reads of the watch\n",
                     static_cast<unsigned long long>(asked));
        return silentOnly ? kNoAnswer : kBadAnswer;
    }
    return kOk;
}

}  // namespace cli
