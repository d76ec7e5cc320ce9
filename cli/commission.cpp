/*
 * Carries out the profile command: saves a module's settings to a file, compares the two, or
 * writes a file's settings to one module or to a succession of them. ParseProfileCommand checks
 * the words and loads the file, and CmdProfile then chooses the path. Save and diff need one full
 * read of the module, while apply hands a plan to a Run, listens to its events and turns its
 * ending into messages, a record entry and an exit code. One StopSignals object is passed down
 * through these calls. Following a module can leave the shared Line at new settings, so ApplyEach
 * restores the starting ones before the next module.
 */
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
#include "cli/jobs.h"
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
// With no retries, a silent station is asked about every 800 ms: up to 300 ms for the answer, then
// the 500 ms pause.
constexpr int kPresenceTimeoutMs = 300;

// ---- profile apply ----

struct Applied {
    int exitCode = kOk;
    int station = 1;  // where the module answers afterwards
    uint16_t hardwareId = 0;
};

// Runs one profile against one module and reports it in three stages: listeners print while the
// Run works, its ending is turned into text and an exit code, and the run is added to the record.
// A failed read, a refusal and a run with an empty record return early and leave the record alone.
Applied ApplyOnce(const Options& o, const ProfileCommand& command, Line& line, int station, SettingsStore& settings,
                  const std::string& portName, const StopSignals& stop) {
    Applied out;
    // Stays the old station unless the follow below succeeds, so a caller polls where the module
    // can still be found.
    out.station = station;
    const int modelRow = o.modelRow >= 0 ? o.modelRow : ModelRow(command.profile);
    QtTimer followTimer;
    // Declared after followTimer and therefore destroyed before it, so the timer outlives the run
    // that was given it.
    Run run(SubmitTo(line), followTimer, ReopenOf(line));
    // Listeners are attached before Start so that no event is missed. A failed read or a refusal
    // prints nothing here, because the switch below reports both.
    run.Read.Listen([&] {
        if (!o.json && run.ReadFailure().Ok() && run.Refusal().empty())
            std::printf("hardware ID %u at %s: %zu setting%s to change\n", run.Before().hardwareId,
                        Describe(line.Options(), station).c_str(), run.Changes().size(),
                        run.Changes().size() == 1 ? "" : "s");
    });
    run.RowDone.Listen([&](int i) {
        // With --json, standard output must hold one document only, so finished rows wait for the
        // summary.
        if (o.json)
            return;
        const Row& r = run.Rows()[static_cast<size_t>(i)];
        std::printf("  %s: %s -> %s: %s%s\n", SettingName(r.change.index).c_str(),
                    ValueText(r.change.index, r.change.from, modelRow).c_str(),
                    ValueText(r.change.index, r.change.to, modelRow).c_str(), OutcomeWord(r.outcome),
                    r.problem.empty() ? "" : (" (" + r.problem + ")").c_str());
        // Standard output is buffered in blocks when it goes to a pipe or file; flushing shows
        // each row as it is finished.
        std::fflush(stdout);
    });
    // The restart code is looked up while the plan is built, so a warning from DeviceCode appears
    // before any setting is written.
    const RunPlan plan{static_cast<uint8_t>(station),
                       command.profile.values,
                       command.path,
                       portName,
                       modelRow,
                       o.force,
                       !o.noRestart,
                       DeviceCode(devicecodes::Restart(settings))};
    // A stop signal cancels the run but does not leave the event loop, which goes on until
    // Finished is raised. If the signal came earlier still, Cancel is called first and Start after
    // it. The return value is not needed, as run.Ending() tells how it went.
    RunToEnd(
        run.Finished, [&] { run.Start(plan); }, stop, [&] { run.Cancel(); });
    // Sampled once, so that the messages, the JSON and the exit code below agree even if a signal
    // arrives while they are being put together.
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
        // An empty record here means that no write was begun, so there is nothing to append and no
        // row to list.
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
        // The order of these cases matters: a follow that was never begun must be told apart from
        // one cut short, and target may be dereferenced only once the second case has ruled out an
        // empty one. The first case leaves followExit at kOk, since --no-restart is a choice and
        // an interruption sets the exit code further down.
        if (o.noRestart || (interrupted && !run.FollowBegan())) {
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

    // Only Taken counts as made. Unknown and Waiting rows are listed with the refused ones, so the
    // two lists together hold every row once.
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
            // The key is left out when no value was read back, so a script can tell that from a
            // value of 0.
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
    // A failed follow is told on standard error in both output forms; with --json the same text is
    // also in the summary's "line".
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

    // A row past Waiting may have changed the module even if its outcome is Unknown, and the
    // message about a lost record must then say so.
    const bool writesMade =
        std::any_of(run.Rows().begin(), run.Rows().end(), [](const Row& r) { return r.outcome != Outcome::Waiting; });
    const bool recorded = AppendToRecord(run.Record(), writesMade);
    const bool portGone =
        run.StoppedBy() == engine::Failure::PortLost || run.StoppedBy() == engine::Failure::PortClosed;
    // The gravest cause wins. If the port is lost after 2 of 5 writes, the code is kCannotOpen
    // although 3 rows are also not taken; the follow's code counts only when every row was taken
    // and no signal came.
    const int jobExit = portGone ? kCannotOpen : !notMade.empty() || interrupted ? kNotTaken : followExit;
    out.exitCode = WithRecord(jobExit, recorded);
    return out;
}

// Waits until a module answers at the line's settings and station; its
// hardware ID, or nothing when a signal came first. exitCode is set when
// the port went.
std::optional<uint16_t> WaitForModule(Line& line, int station, const StopSignals& stop, int& exitCode) {
    // A deadline of now makes this a test for a signal without a wait, so the first request goes
    // out at once.
    while (stop.WaitUntil(StopSignals::Clock::now())) {
        const auto id = line.Transact(engine::Request::Read(static_cast<uint8_t>(station), reg::kHardwareId, 1),
                                      kPresenceTimeoutMs, 0);
        if (id.Ok())
            return id.registers[0];
        // Other failures, such as no answer, only mean that no module is there yet; a port that is
        // gone cannot recover by polling.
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
    // Here the pause comes before each request, the reverse of WaitForModule.
    while (stop.WaitUntil(StopSignals::Clock::now() + kPresencePoll)) {
        const auto id = line.Transact(engine::Request::Read(static_cast<uint8_t>(station), reg::kHardwareId, 1),
                                      kPresenceTimeoutMs, 0);
        if (id.failure == engine::Failure::PortLost || id.failure == engine::Failure::PortClosed) {
            std::fprintf(stderr, "trm4820-cli: %s\n", Problem(id, kPresenceTimeoutMs).c_str());
            exitCode = kCannotOpen;
            return false;
        }
        // A different hardware ID counts as gone too: the next module may have been connected
        // between two polls.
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
        // A followed module leaves the port at its new settings. If the last one went from 9600 to
        // 19200 baud, the port must return to 9600 to find the next; when nothing changed, the
        // port is left open as it is.
        if (cli::Describe(line.Options()) != cli::Describe(start) && line.Reopen(start) != 0) {
            std::fprintf(stderr, "trm4820-cli: cannot reopen %s at %s\n", portName.c_str(),
                         cli::Describe(start).c_str());
            return kCannotOpen;
        }
        progress("waiting for a module at " + Describe(start, o.station) + " (Ctrl-C ends)");
        // Nothing comes back either for a signal, with exitCode still kOk, or for a lost port,
        // with kCannotOpen. Both leave the loop and reach the closing tally.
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
        // Polls at applied.station, as the profile may have moved the module to another address.
        // Without this wait the same module would be found and applied again.
        if (!WaitUntilGone(line, applied.station, applied.hardwareId, stop, exitCode))
            break;
    }
    progress("ended");
    // Ending by signal is the normal way out: 5 done and 0 failed gives kOk, while a single failed
    // module gives kNotTaken.
    return exitCode != kOk ? exitCode : failed ? kNotTaken : kOk;
}

}  // namespace

ProfileCommand ParseProfileCommand(const Options& o) {
    const auto& w = o.words;
    // The size is tested first, so w[1] is read only when it exists.
    if (w.size() != 3 || (w[1] != "save" && w[1] != "diff" && w[1] != "apply"))
        UsageError("profile takes save FILE, diff FILE or apply FILE");
    ProfileCommand command{w[1], w[2], {}};
    if (o.each && command.action != "apply")
        UsageError("--each goes with profile apply");
    if (o.noRestart && command.action != "apply")
        UsageError("--no-restart goes with profile apply");
    // Returns before the load, since the file to save need not exist yet.
    if (command.action == "save")
        return command;
    std::string why;
    const auto profile = LoadProfile(command.path, why);
    // The dereference below depends on UsageError not returning.
    if (!profile)
        UsageError("profile " + command.path + ": " + why);
    command.profile = *profile;
    return command;
}

int CmdProfile(const Options& o, const ProfileCommand& command, Line& line, SettingsStore& settings,
               const std::string& portName) {
    const StopSignals stop;
    // Checked before the module is touched, so that settings are not changed when the record of it
    // could not be kept.
    if (command.action == "apply" && !RecordTakes())
        return kNotWritten;
    if (command.action == "apply")
        return o.each ? ApplyEach(o, command, line, settings, portName, stop)
                      : ApplyOnce(o, command, line, o.station, settings, portName, stop).exitCode;
    ModuleState state;
    // A nonzero result is the exit code of a read that failed or was interrupted; state is filled
    // only on success.
    if (const int failed = ReadModule(o, line, o.station, stop, state))
        return failed;
    const int modelRow = o.modelRow >= 0 ? o.modelRow : ModelRow(command.profile);
    if (command.action == "save") {
        Profile profile;
        // Uses the option rather than modelRow, because command.profile is still empty for save.
        // Without a matching row the profile is saved with no model name.
        if (const auto* model = catalogue::ModelAt(o.modelRow))
            profile.model = model->name;
        profile.values = state.values;
        std::string why;
        if (!SaveProfile(command.path, profile, why)) {
            std::fprintf(stderr, "trm4820-cli: cannot save %s: %s\n", command.path.c_str(), why.c_str());
            return kNotWritten;
        }
        if (o.json)
            PrintJson(QJsonDocument(QJsonObject{{"saved", Q(command.path)}, {"hardware_id", state.hardwareId}}));
        else
            std::printf("saved the settings of hardware ID %u to %s\n", state.hardwareId, command.path.c_str());
        return kOk;
    }
    // As diff(1): 1 when the module is unlike the profile, so that a script
    // tells that from a failure (2 and above).
    const std::vector<Change> changes = Diff(state.values, command.profile.values);
    // In each change, from is the module's value and to is the file's.
    const int differs = changes.empty() ? kOk : kDiffers;
    if (o.json) {
        QJsonArray rows;
        for (const Change& c : changes) {
            const commission::Setting& s = Settings()[static_cast<size_t>(c.index)];
            rows.append(QJsonObject{{"setting", Q(s.key)},
                                    {"module", model::ToJson(s, c.from, modelRow)},
                                    {"file", model::ToJson(s, c.to, modelRow)}});
        }
        // Equal settings still print an empty array, so a script gets a document either way.
        PrintJson(QJsonDocument(rows));
        return differs;
    }
    if (changes.empty()) {
        std::printf("no differences: the module holds every setting of %s\n", command.path.c_str());
        return kOk;
    }
    std::printf("%-18s %-30s %s\n", "setting", "module", "file");
    for (const Change& c : changes)
        std::printf("%-18s %-30s %s\n", SettingName(c.index).c_str(), ValueText(c.index, c.from, modelRow).c_str(),
                    ValueText(c.index, c.to, modelRow).c_str());
    return differs;
}

}  // namespace cli
