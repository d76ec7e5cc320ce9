#include "cli/commission.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/stopsignals.h"
#include "cli/commands.h"
#include "cli/items.h"
#include "cli/session.h"
#include "commission/apply.h"
#include "commission/calibration.h"
#include "commission/follow.h"
#include "commission/readout.h"
#include "commission/record.h"
#include "commission/run.h"
#include "module/catalogue.h"
#include "module/numbers.h"
#include "qtcore/qtcoreplatform.h"

namespace cli {

namespace {

using namespace commission;

// A module is looked for, and watched for going, this often and this long.
constexpr auto kPresencePoll = std::chrono::milliseconds(500);
constexpr int kPresenceTimeoutMs = 300;
constexpr double kDefaultCalibrationGapS = 0.5;

QString Q(const std::string& text) { return QString::fromStdString(text); }

Submit SubmitTo(Line& line) {
    return [&line](const engine::Request& request, engine::RequestEngine::Done done) {
        line.Submit(request, std::move(done));
    };
}

// Runs the event loop until a job raises finished; whether it did. A stop
// signal calls onStop (once), or leaves the loop at once when there is none.
bool RunToEnd(Event<>& finished, const std::function<void()>& start, const StopSignals& stop,
              const std::function<void()>& onStop) {
    bool done = false;
    QEventLoop loop;
    const int id = finished.Listen([&] {
        done = true;
        loop.quit();
    });
    QSocketNotifier wake(stop.WakeFd(), QSocketNotifier::Read);
    QObject::connect(&wake, &QSocketNotifier::activated, [&] {
        wake.setEnabled(false);
        if (onStop)
            onStop();
        else
            loop.quit();
    });
    // A signal that came before the job began: a job that can stop on its
    // own is started to end at once; any other is not begun.
    if (stop.Stopped()) {
        wake.setEnabled(false);
        if (onStop)
            onStop();
    }
    if (!stop.Stopped() || onStop)
        start();
    if (!done && !(stop.Stopped() && !onStop))
        loop.exec();
    finished.Unlisten(id);
    return done;
}

std::string SettingName(int index) { return Settings()[static_cast<size_t>(index)].name; }
std::string ValueText(int index, uint16_t value, int modelRow) {
    return model::Text(Settings()[static_cast<size_t>(index)], value, modelRow);
}

const char* OutcomeWord(Outcome outcome) {
    switch (outcome) {
    case Outcome::Taken:
        return "taken";
    case Outcome::NotTaken:
        return "NOT TAKEN";
    case Outcome::Unknown:
        return "UNKNOWN";
    default:
        return "not written";
    }
}

LineOptions WithLine(LineOptions options, const LineSettings& line) {
    options.baud = static_cast<int>(line.baud);
    options.parityIndex = line.parityIndex;
    options.stopIndex = line.stopIndex;
    return options;
}

std::string Describe(const LineOptions& o, int station) {
    return commission::Describe(LineSettings{o.baud, o.parityIndex, o.stopIndex, station});
}

// Reads every setting; the exit code when that failed.
int ReadModule(const Options& o, Line& line, int station, const StopSignals& stop, ModuleState& state) {
    Readout readout(SubmitTo(line), static_cast<uint8_t>(station));
    if (!RunToEnd(
            readout.Finished, [&] { readout.Start(); }, stop, nullptr)) {
        std::fprintf(stderr, "trm4820-cli: interrupted before anything was written\n");
        return kNotTaken;
    }
    if (!readout.Ok()) {
        Options at = o;
        at.station = station;
        at.line = line.Options();
        return Session(at, line).Failed(readout.Failure(), false);
    }
    state = readout.State();
    return kOk;
}

// Reopens the command line's port at a module's new line.
Follow::Reopen ReopenOf(Line& line) {
    return [&line](const LineSettings& at) -> std::string {
        const int refused = line.Reopen(WithLine(line.Options(), at));
        return refused ? "the system refused it (" + std::to_string(refused) + ")" : "";
    };
}

int FollowExit(Follow::Result result) {
    switch (result) {
    case Follow::Result::Answering:
        return kOk;
    case Follow::Result::RestartRefused:
        return kNotTaken;
    case Follow::Result::CannotReopen:
        return kCannotOpen;
    case Follow::Result::OtherModule:
        return kBadAnswer;
    default:
        return kNoAnswer;
    }
}

// Restarts the module and reopens the port where it now answers. The
// line's station is then target.station.
int RunFollow(Line& line, uint8_t station, uint16_t restartCode, const LineSettings& target, uint16_t hardwareId,
              const StopSignals& stop, std::string& text) {
    QtTimer timer;
    Follow follow(SubmitTo(line), timer, ReopenOf(line));
    if (!RunToEnd(
            follow.Finished, [&] { follow.Start(station, restartCode, target, hardwareId); }, stop, nullptr)) {
        text = "interrupted while following the module to " + commission::Describe(target);
        return kNotTaken;
    }
    text = follow.Text();
    return FollowExit(follow.Outcome());
}

// False, said on standard error, when the record could not be written.
// writesMade: the module may have been changed, and the record of it is
// what is lost.
bool AppendToRecord(const QJsonObject& record, bool writesMade) {
    std::string why;
    if (AppendToUsersRecord(record, why) == RecordFailure::None)
        return true;
    std::fprintf(stderr, "trm4820-cli: %s the record could not be written: %s\n",
                 writesMade ? "the module was changed, but" : "nothing was changed;", why.c_str());
    return false;
}

// A lost record fails a job that went well; a job that failed keeps its own
// code.
int WithRecord(int exitCode, bool recorded) { return exitCode == kOk && !recorded ? kNotTaken : exitCode; }

// ---- profile apply ----

struct Applied {
    int exitCode = kOk;
    int station = 1;  // where the module answers afterwards
    uint16_t hardwareId = 0;
};

Applied ApplyOnce(const Options& o, const ProfileCommand& command, Line& line, int station, SettingsStore& settings,
                  const std::string& portName, const StopSignals& stop) {
    Applied out;
    out.station = station;
    const int modelRow = o.modelRow >= 0 ? o.modelRow : ModelRow(command.profile);
    QtTimer followTimer;
    Run run(SubmitTo(line), followTimer, ReopenOf(line));
    run.Read.Listen([&] {
        if (!o.json && run.ReadFailure().Ok() && run.Refusal().empty())
            std::printf("hardware ID %u at %s: %zu setting%s to change\n", run.Before().hardwareId,
                        Describe(line.Options(), station).c_str(), run.Changes().size(),
                        run.Changes().size() == 1 ? "" : "s");
    });
    run.RowDone.Listen([&](int i) {
        if (o.json)
            return;
        const Row& r = run.Rows()[static_cast<size_t>(i)];
        std::printf("  %s: %s -> %s: %s%s\n", SettingName(r.change.index).c_str(),
                    ValueText(r.change.index, r.change.from, modelRow).c_str(),
                    ValueText(r.change.index, r.change.to, modelRow).c_str(), OutcomeWord(r.outcome),
                    r.problem.empty() ? "" : (" (" + r.problem + ")").c_str());
        std::fflush(stdout);
    });
    const RunPlan plan{static_cast<uint8_t>(station),
                       command.profile.values,
                       command.path,
                       portName,
                       modelRow,
                       o.force,
                       !o.noRestart,
                       DeviceCode(devicecodes::Restart(settings))};
    RunToEnd(
        run.Finished, [&] { run.Start(plan); }, stop, [&] { run.Cancel(); });
    const bool interrupted = stop.Stopped();
    out.hardwareId = run.Before().hardwareId;

    switch (run.Ending()) {
    case Run::End::ReadFailed: {
        Options at = o;
        at.station = station;
        at.line = line.Options();
        out.exitCode = Session(at, line).Failed(run.ReadFailure(), false);
        return out;
    }
    case Run::End::Refused:
        // Before anything is written, unless the user insists.
        std::fprintf(stderr, "trm4820-cli: nothing written: %s; give --force to write it all the same\n",
                     run.Refusal().c_str());
        out.exitCode = kUsage;
        return out;
    default:
        if (run.Record().isEmpty()) {
            std::fprintf(stderr, "trm4820-cli: interrupted before anything was written\n");
            out.exitCode = kNotTaken;
            return out;
        }
    }

    std::string followText;
    int followExit = kOk;
    if (run.LineChanged()) {
        std::string why;
        const auto target = run.Target(why);
        if (o.noRestart || (interrupted && !run.Followed())) {
            followText = "the module answers at " + (target ? commission::Describe(*target) : "its new line settings") +
                         " once it restarts (power, or: write restart); not restarted (" +
                         (interrupted ? "interrupted" : "--no-restart") + ")";
        } else if (!target) {
            followText = "not followed: " + why;
            followExit = kCannotOpen;
        } else if (!run.Followed()) {
            followText = "interrupted while following the module to " + commission::Describe(*target);
            followExit = kNotTaken;
        } else {
            followText = run.Followed()->Text();
            followExit = FollowExit(run.Followed()->Outcome());
            if (followExit == kOk)
                out.station = target->station;
        }
    }

    std::vector<const Row*> made, notMade;
    for (const Row& r : run.Rows())
        (r.outcome == Outcome::Taken ? made : notMade).push_back(&r);
    if (o.json) {
        QJsonArray rows;
        for (const Row& r : run.Rows()) {
            const Setting& s = Settings()[static_cast<size_t>(r.change.index)];
            QJsonObject row{{"setting", Q(s.key)},
                            {"from", model::ToJson(s, r.change.from, modelRow)},
                            {"to", model::ToJson(s, r.change.to, modelRow)},
                            {"outcome", OutcomeWord(r.outcome)}};
            if (r.readBack)
                row.insert("read_back", model::ToJson(s, *r.readBack, modelRow));
            rows.append(row);
        }
        QJsonObject summary{{"hardware_id", run.Before().hardwareId}, {"changes", rows}, {"result", Q(run.Result())}};
        if (!followText.empty())
            summary.insert("line", Q(followText));
        PrintJson(QJsonDocument(summary));
    } else if (!followText.empty() && followExit == kOk) {
        std::printf("%s\n", followText.c_str());
    }
    if (followExit != kOk)
        std::fprintf(stderr, "trm4820-cli: %s\n", followText.c_str());
    if (!notMade.empty() || interrupted) {
        std::string list;
        for (const Row* r : notMade)
            list += std::string("\n  ") + SettingName(r->change.index) + ": " + OutcomeWord(r->outcome) +
                    (r->problem.empty() ? "" : " (" + r->problem + ")");
        std::fprintf(stderr, "trm4820-cli: %s%zu of %zu writes taken; not taken:%s\n",
                     interrupted ? "interrupted: " : "", made.size(), run.Rows().size(),
                     list.empty() ? " none" : list.c_str());
    }

    const bool writesMade =
        std::any_of(run.Rows().begin(), run.Rows().end(), [](const Row& r) { return r.outcome != Outcome::Waiting; });
    const bool recorded = AppendToRecord(run.Record(), writesMade);
    const bool portGone =
        run.StoppedBy() == engine::Failure::PortLost || run.StoppedBy() == engine::Failure::PortClosed;
    const int jobExit = portGone ? kCannotOpen : !notMade.empty() || interrupted ? kNotTaken : followExit;
    out.exitCode = WithRecord(jobExit, recorded);
    return out;
}

// Waits until a module answers at the line's settings and station; its
// hardware ID, or nothing when a signal came first. exitCode is set when
// the port went.
std::optional<uint16_t> WaitForModule(Line& line, int station, const StopSignals& stop, int& exitCode) {
    while (stop.WaitUntil(StopSignals::Clock::now())) {
        const auto id = line.Transact(engine::Request::Read(static_cast<uint8_t>(station), reg::kHardwareId, 1),
                                      kPresenceTimeoutMs, 0);
        if (id.Ok())
            return id.registers[0];
        if (id.failure == engine::Failure::PortLost || id.failure == engine::Failure::PortClosed) {
            std::fprintf(stderr, "trm4820-cli: %s\n", Problem(id, kPresenceTimeoutMs).c_str());
            exitCode = kCannotOpen;
            return std::nullopt;
        }
        stop.WaitUntil(StopSignals::Clock::now() + kPresencePoll);
    }
    return std::nullopt;
}

// Waits until the module with that hardware ID no longer answers there;
// false when a signal came first or the port went.
bool WaitUntilGone(Line& line, int station, uint16_t hardwareId, const StopSignals& stop, int& exitCode) {
    while (stop.WaitUntil(StopSignals::Clock::now() + kPresencePoll)) {
        const auto id = line.Transact(engine::Request::Read(static_cast<uint8_t>(station), reg::kHardwareId, 1),
                                      kPresenceTimeoutMs, 0);
        if (id.failure == engine::Failure::PortLost || id.failure == engine::Failure::PortClosed) {
            std::fprintf(stderr, "trm4820-cli: %s\n", Problem(id, kPresenceTimeoutMs).c_str());
            exitCode = kCannotOpen;
            return false;
        }
        if (!id.Ok() || id.registers[0] != hardwareId)
            return true;
    }
    return false;
}

// Module after module on one port until a stop signal: each found at the
// starting line settings, applied, recorded, and waited for to go.
int ApplyEach(const Options& o, const ProfileCommand& command, Line& line, SettingsStore& settings,
              const std::string& portName, const StopSignals& stop) {
    const LineOptions start = line.Options();
    int done = 0, failed = 0, exitCode = kOk;
    const auto progress = [&](const std::string& what) {
        std::fprintf(stderr, "[done %d, failed %d] %s\n", done, failed, what.c_str());
    };
    while (!stop.Stopped() && exitCode == kOk) {
        if (cli::Describe(line.Options()) != cli::Describe(start) && line.Reopen(start) != 0) {
            std::fprintf(stderr, "trm4820-cli: cannot reopen %s at %s\n", portName.c_str(),
                         cli::Describe(start).c_str());
            return kCannotOpen;
        }
        progress("waiting for a module at " + Describe(start, o.station) + " (Ctrl-C ends)");
        if (!WaitForModule(line, o.station, stop, exitCode))
            break;
        const Applied applied = ApplyOnce(o, command, line, o.station, settings, portName, stop);
        // A port that went (or would not reopen) ends the run.
        if (applied.exitCode == kCannotOpen)
            return kCannotOpen;
        (applied.exitCode == kOk ? done : failed) += 1;
        if (stop.Stopped())
            break;
        // The bell calls the technician back to the bench.
        progress(std::string("\a") + (applied.exitCode == kOk ? "module " : "FAILED: module ") +
                 std::to_string(applied.hardwareId) + " done; disconnect it and connect the next");
        if (!WaitUntilGone(line, applied.station, applied.hardwareId, stop, exitCode))
            break;
    }
    progress("ended");
    return exitCode != kOk ? exitCode : failed ? kNotTaken : kOk;
}

}  // namespace

ProfileCommand ParseProfileCommand(const Options& o) {
    const auto& w = o.words;
    if (w.size() != 3 || (w[1] != "save" && w[1] != "diff" && w[1] != "apply"))
        UsageError("profile takes save FILE, diff FILE or apply FILE");
    ProfileCommand command{w[1], w[2], {}};
    if (o.each && command.action != "apply")
        UsageError("--each goes with profile apply");
    if (o.noRestart && command.action != "apply")
        UsageError("--no-restart goes with profile apply");
    if (command.action == "save")
        return command;
    std::string why;
    const auto profile = LoadProfile(command.path, why);
    if (!profile)
        UsageError("profile " + command.path + ": " + why);
    command.profile = *profile;
    return command;
}

int CmdProfile(const Options& o, const ProfileCommand& command, Line& line, SettingsStore& settings,
               const std::string& portName) {
    const StopSignals stop;
    if (command.action == "apply")
        return o.each ? ApplyEach(o, command, line, settings, portName, stop)
                      : ApplyOnce(o, command, line, o.station, settings, portName, stop).exitCode;
    ModuleState state;
    if (const int failed = ReadModule(o, line, o.station, stop, state))
        return failed;
    const int modelRow = o.modelRow >= 0 ? o.modelRow : ModelRow(command.profile);
    if (command.action == "save") {
        Profile profile;
        if (const auto* model = catalogue::ModelAt(o.modelRow))
            profile.model = model->name;
        profile.values = state.values;
        std::string why;
        if (!SaveProfile(command.path, profile, why)) {
            std::fprintf(stderr, "trm4820-cli: cannot save %s: %s\n", command.path.c_str(), why.c_str());
            return kUsage;
        }
        if (o.json)
            PrintJson(QJsonDocument(QJsonObject{{"saved", Q(command.path)}, {"hardware_id", state.hardwareId}}));
        else
            std::printf("saved the settings of hardware ID %u to %s\n", state.hardwareId, command.path.c_str());
        return kOk;
    }
    const std::vector<Change> changes = Diff(state.values, command.profile.values);
    if (o.json) {
        QJsonArray rows;
        for (const Change& c : changes) {
            const commission::Setting& s = Settings()[static_cast<size_t>(c.index)];
            rows.append(QJsonObject{{"setting", Q(s.key)},
                                    {"module", model::ToJson(s, c.from, modelRow)},
                                    {"file", model::ToJson(s, c.to, modelRow)}});
        }
        PrintJson(QJsonDocument(rows));
        return kOk;
    }
    if (changes.empty()) {
        std::printf("no differences: the module holds every setting of %s\n", command.path.c_str());
        return kOk;
    }
    std::printf("%-18s %-22s %s\n", "setting", "module", "file");
    for (const Change& c : changes)
        std::printf("%-18s %-22s %s\n", SettingName(c.index).c_str(), ValueText(c.index, c.from, modelRow).c_str(),
                    ValueText(c.index, c.to, modelRow).c_str());
    return kOk;
}

// ---- calibrate ----

int CmdCalibrate(const Options& o, Line& line, const std::string& portName) {
    std::vector<Reference> references;
    int samples = Calibration::kDefaultSamples;
    double gapS = kDefaultCalibrationGapS;
    std::vector<std::string> pairs;
    const auto& w = o.words;
    for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "--samples" && i + 1 < w.size())
            samples = IntArg("--samples", w[++i], 1, 100);
        else if (w[i] == "--interval" && i + 1 < w.size()) {
            const auto s = numbers::ParseNumber(w[++i]);
            if (!s || *s < 0 || *s > 60)
                UsageError("--interval takes 0 to 60 seconds, \".\" before a fraction");
            gapS = *s;
        } else {
            pairs.push_back(w[i]);
        }
    }
    // "CH REFERENCE", or any number of "CH=REFERENCE".
    if (pairs.size() == 2 && pairs[0].find('=') == std::string::npos)
        pairs = {pairs[0] + "=" + pairs[1]};
    if (pairs.empty())
        UsageError("calibrate takes CH REFERENCE, or CH=REFERENCE pairs (see trm4820-cli calibrate --help)");
    for (const auto& pair : pairs) {
        const auto eq = pair.find('=');
        if (eq == std::string::npos)
            UsageError("'" + pair + "' is not CH=REFERENCE");
        const int channel = IntArg("calibrate", pair.substr(0, eq), 1, reg::kChannels);
        const auto degrees = numbers::ParseNumber(pair.substr(eq + 1));
        const auto tenths = degrees ? numbers::DegreesToTenths(*degrees) : std::nullopt;
        if (!tenths)
            UsageError("'" + pair.substr(eq + 1) + "' is not a temperature in degrees (for example 25.0)");
        for (const auto& r : references) {
            if (r.channel == channel)
                UsageError("CH" + std::to_string(channel) + " is given twice");
        }
        references.push_back({channel, *tenths});
    }

    const StopSignals stop;
    const auto id = line.Transact(engine::Request::Read(static_cast<uint8_t>(o.station), reg::kHardwareId, 1));
    if (!id.Ok())
        return Session(o, line).Failed(id, false);
    QtTimer timer;
    Calibration calibration(SubmitTo(line), timer, static_cast<uint8_t>(o.station));
    RunToEnd(
        calibration.Finished, [&] { calibration.Start(references, samples, static_cast<int>(gapS * 1000 + 0.5)); },
        stop, nullptr);
    const bool interrupted = stop.Stopped();

    QJsonArray json;
    for (const ChannelResult& r : calibration.Results()) {
        const std::string ch = "CH" + std::to_string(r.plan.channel);
        std::string line = ch + ": reference " + numbers::TenthsText(r.plan.reference);
        if (!r.plan.refusal.empty()) {
            line += ": refused: " + r.plan.refusal;
        } else if (r.plan.newOffset) {
            line += ", mean of " + std::to_string(samples) + " readings " +
                    numbers::TenthsText(numbers::RoundToInt32(r.plan.mean).value_or(0)) + ", offset " +
                    numbers::TenthsText(r.plan.currentOffset) + " -> " + numbers::TenthsText(*r.plan.newOffset) + ": " +
                    OutcomeWord(r.write.outcome);
            if (r.meanAfter)
                line += ", reads " + numbers::TenthsText(numbers::RoundToInt32(*r.meanAfter).value_or(0)) + " now";
            line += r.verified ? ": verified" : r.write.problem.empty() ? "" : ": " + r.write.problem;
        }
        if (o.json) {
            QJsonObject row{
                {"channel", r.plan.channel}, {"reference", r.plan.reference / 10.0}, {"verified", r.verified}};
            if (!r.plan.refusal.empty())
                row.insert("refused", Q(r.plan.refusal));
            if (r.plan.newOffset) {
                row.insert("offset_before", r.plan.currentOffset / 10.0);
                row.insert("offset", *r.plan.newOffset / 10.0);
                row.insert("mean_before", r.plan.mean / 10.0);
            }
            if (r.meanAfter)
                row.insert("mean_after", *r.meanAfter / 10.0);
            json.append(row);
        } else {
            std::printf("%s\n", line.c_str());
        }
        if (!r.plan.refusal.empty())
            std::fprintf(stderr, "trm4820-cli: %s\n", r.plan.refusal.c_str());
    }
    if (o.json)
        PrintJson(QJsonDocument(json));
    if (!calibration.Problem().empty())
        std::fprintf(stderr, "trm4820-cli: %s\n", calibration.Problem().c_str());
    if (interrupted)
        std::fprintf(stderr, "trm4820-cli: interrupted\n");
    const bool writesMade = std::any_of(calibration.Results().begin(), calibration.Results().end(),
                                        [](const ChannelResult& r) { return r.write.outcome != Outcome::Waiting; });
    const bool recorded =
        AppendToRecord(CalibrationRecord({portName, o.station, id.registers[0]}, calibration), writesMade);
    return WithRecord(calibration.AllVerified() && !interrupted ? kOk : kNotTaken, recorded);
}

// ---- history ----

int CmdHistory(const Options& o) {
    std::optional<int> id;
    const auto& w = o.words;
    if (w.size() == 3 && w[1] == "--id")
        id = IntArg("--id", w[2], 0, 65535);
    else if (w.size() != 1)
        UsageError("history takes [--id N]");
    const std::string path = RecordPath();
    int skipped = 0;
    std::string why;
    const auto records = ReadRecords(path, id, skipped, why);
    if (!why.empty()) {
        std::fprintf(stderr, "trm4820-cli: cannot read %s\n", why.c_str());
        return kUsage;
    }
    for (const auto& r : records) {
        if (o.json)
            PrintJson(QJsonDocument(r));
        else
            std::printf("%s\n", RecordText(r).c_str());
    }
    if (skipped)
        std::fprintf(stderr, "trm4820-cli: %d line%s of %s are not records (cut short?) and were left out\n", skipped,
                     skipped == 1 ? "" : "s", path.c_str());
    if (records.empty() && !o.json)
        std::fprintf(stderr, "trm4820-cli: no records%s in %s\n",
                     id ? (" of hardware ID " + std::to_string(*id)).c_str() : "", path.c_str());
    return kOk;
}

// ---- write --follow ----

bool Followable(const std::string& item) {
    return item == "addr" || item == "baud" || item == "parity" || item == "stop";
}

int FollowWrite(const Options& o, Line& line, SettingsStore& settings) {
    const StopSignals stop;
    ModuleState state;
    if (const int failed = ReadModule(o, line, o.station, stop, state))
        return failed;
    std::string why;
    const auto target = LineOf(state.values, why);
    if (!target) {
        std::fprintf(stderr, "trm4820-cli: not followed: %s\n", why.c_str());
        return kCannotOpen;
    }
    std::string text;
    const int exitCode = RunFollow(line, static_cast<uint8_t>(o.station), DeviceCode(devicecodes::Restart(settings)),
                                   *target, state.hardwareId, stop, text);
    if (o.json)
        PrintJson(QJsonDocument(QJsonObject{{"followed", exitCode == kOk}, {"line", Q(text)}}));
    else if (exitCode == kOk)
        std::printf("%s\n", text.c_str());
    if (exitCode != kOk)
        std::fprintf(stderr, "trm4820-cli: %s\n", text.c_str());
    return exitCode;
}

}  // namespace cli
