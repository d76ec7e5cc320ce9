/*
 * Calibrates channels against reference temperatures, prints stored records, and follows a module
 * onto the line settings just written to it. ParseCalibrate settles the words before the line is
 * used; CmdCalibrate takes its result, reads the hardware ID, lets Calibration work through the
 * channels in an event loop, then prints each result and appends the run to the record. CmdHistory
 * needs no line at all. FollowWrite reads the module's settings first and hands the line they
 * describe, with the restart code, to RunFollow.
 */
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
#include "cli/commission.h"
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

constexpr double kDefaultCalibrationGapS = 0.5;

}  // namespace

// ---- calibrate ----

CalibrateCommand ParseCalibrate(const Options& o) {
    CalibrateCommand command{{}, Calibration::kDefaultSamples, kDefaultCalibrationGapS};
    std::vector<Reference>& references = command.references;
    int& samples = command.samples;
    double& gapS = command.gapS;
    std::vector<std::string> pairs;
    const auto& w = o.words;
    for (size_t i = 1; i < w.size(); ++i) {
        // An option with nothing after it fails the i + 1 test, falls through to the pairs and is
        // refused there as a malformed pair.
        if (w[i] == "--samples" && i + 1 < w.size())
            samples = IntArg("--samples", w[++i], 1, 100);
        else if (w[i] == "--interval" && i + 1 < w.size()) {
            const auto s = numbers::ParseNumber(w[++i]);
            // Both ends are allowed: 0 takes the readings without a gap, 60 is the longest wait.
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
        // The first '=' splits the pair: "3=25.0" gives channel 3 and the text "25.0", kept as 250
        // tenths. The code below dereferences what was parsed, so it relies on UsageError not
        // returning.
        const auto eq = pair.find('=');
        if (eq == std::string::npos)
            UsageError("'" + pair + "' is not CH=REFERENCE");
        const int channel = ChannelArg("calibrate", pair.substr(0, eq));
        const auto tenths = numbers::TypedTenths(pair.substr(eq + 1));
        if (!tenths)
            UsageError("'" + pair.substr(eq + 1) + "' is not a temperature in degrees (for example 25.0)");
        // A channel may appear once only: "3=25.0 3=26.0" ends in a usage error instead of the
        // later reference replacing the earlier one.
        for (const auto& r : references) {
            if (r.channel == channel)
                UsageError("CH" + std::to_string(channel) + " is given twice");
        }
        references.push_back({channel, *tenths});
    }
    return command;
}

int CmdCalibrate(const Options& o, const CalibrateCommand& command, Line& line, const std::string& portName) {
    const std::vector<Reference>& references = command.references;
    const int samples = command.samples;
    const double gapS = command.gapS;
    const StopSignals stop;
    // Asked before the first request, so that a run whose record cannot be kept ends with the
    // module untouched.
    if (!RecordTakes())
        return kNotWritten;
    // This read serves twice: it shows that the module answers before any calibration starts, and
    // its register is the hardware ID the record is filed under below.
    const auto id = line.Transact(engine::Request::Read(static_cast<uint8_t>(o.station), reg::kHardwareId, 1));
    if (!id.Ok())
        return Session(o, line).Failed(id, false);
    QtTimer timer;
    // The timer is declared before the calibration that uses it, and so is destroyed after it.
    Calibration calibration(SubmitTo(line), timer, static_cast<uint8_t>(o.station));
    // The gap goes from seconds to whole milliseconds, rounded to the nearest: 0.5 s gives 500.5,
    // cut to 500.
    RunToEnd(
        calibration.Finished, [&] { calibration.Start(references, samples, static_cast<int>(gapS * 1000 + 0.5)); },
        stop, nullptr);
    // Taken once, so that the message and the exit code below agree even if a signal comes while
    // the results are printed.
    const bool interrupted = stop.Stopped();

    QJsonArray json;
    for (const ChannelResult& r : calibration.Results()) {
        const std::string ch = "CH" + std::to_string(r.plan.channel);
        // Within this loop the name means the text being built and hides the Line parameter. A
        // channel ends up in one of three forms: refused, with a new offset, or with neither, when
        // only the problem of the write, if there is one, follows the reference.
        std::string line = ch + ": reference " + numbers::TenthsText(r.plan.reference);
        if (!r.plan.refusal.empty()) {
            line += ": refused: " + r.plan.refusal;
        } else if (r.plan.newOffset) {
            // Means are in tenths of a degree with a fraction. The text rounds them to a whole
            // tenth, while the JSON below keeps the fraction: 251.4 reads 25.1 here and 25.14
            // there.
            line += ", mean of " + std::to_string(samples) + " readings " +
                    numbers::TenthsText(numbers::RoundToInt32(r.plan.mean.value_or(0)).value_or(0)) + ", offset " +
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
            // The offset keys are left out when no new offset was worked out, so a reader of the
            // JSON must test for them.
            if (r.plan.newOffset) {
                row.insert("offset_before", r.plan.currentOffset / 10.0);
                row.insert("offset", *r.plan.newOffset / 10.0);
                row.insert("mean_before", r.plan.mean.value_or(0) / 10.0);
            }
            if (r.meanAfter)
                row.insert("mean_after", *r.meanAfter / 10.0);
            json.append(row);
        } else {
            std::printf("%s\n", line.c_str());
        }
        // Refusals go to standard error in both modes, so they are seen when the results are piped
        // elsewhere.
        if (!r.plan.refusal.empty())
            std::fprintf(stderr, "trm4820-cli: %s\n", r.plan.refusal.c_str());
    }
    if (o.json)
        PrintJson(QJsonDocument(json));
    if (!calibration.Problem().empty())
        std::fprintf(stderr, "trm4820-cli: %s\n", calibration.Problem().c_str());
    if (interrupted)
        std::fprintf(stderr, "trm4820-cli: interrupted\n");
    // An outcome other than Waiting counts as a write made, whether or not the module took the
    // value.
    const bool writesMade = std::any_of(calibration.Results().begin(), calibration.Results().end(),
                                        [](const ChannelResult& r) { return r.write.outcome != Outcome::Waiting; });
    const bool recorded =
        AppendToRecord(CalibrationRecord({portName, o.station, id.registers[0]}, calibration), writesMade);
    // Success needs every channel verified and no interruption; WithRecord then weighs in whether
    // the record was written.
    return WithRecord(calibration.AllVerified() && !interrupted ? kOk : kNotTaken, recorded);
}

// ---- history ----

int CmdHistory(const Options& o) {
    // Unset means records of every module. Zero could not stand for that, as 0 is itself an ID the
    // option accepts.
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
    // Skipped lines are only reported; the records that could be read are printed and the command
    // still succeeds.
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
    // These four decide where and how the module is reached on the bus, so a change to one of them
    // can leave the present line unable to talk to it.
    return item == "addr" || item == "baud" || item == "parity" || item == "stop";
}

int FollowWrite(const Options& o, Line& line, SettingsStore& settings) {
    const StopSignals stop;
    ModuleState state;
    // Read over the old line, before the restart, because the target line is worked out from these
    // values. A nonzero result is already the exit code.
    if (const int failed = ReadModule(o, line, o.station, stop, state))
        return failed;
    std::string why;
    // Without a target the command stops here, and the module has not been sent the restart code.
    const auto target = LineOf(state.values, why);
    if (!target) {
        std::fprintf(stderr, "trm4820-cli: not followed: %s\n", why.c_str());
        return kCannotOpen;
    }
    std::string text;
    // The text comes back filled for success and failure alike. With --json a failure is told
    // twice, in the object and on standard error.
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
