#include "cli/jobs.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <cstdio>

#include "base/linefile.h"
#include "cli/session.h"
#include "commission/record.h"
#include "qtcore/qtcoreplatform.h"

namespace cli {

using namespace commission;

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
    std::string why, removed;
    if (AppendToUsersRecord(record, why, &removed) == RecordFailure::None) {
        if (!removed.empty())
            std::fprintf(stderr, "trm4820-cli: the record %s ended with a cut line; removed: %s\n",
                         RecordPath().c_str(), LineFile::Shown(removed).c_str());
        return true;
    }
    std::fprintf(stderr, "trm4820-cli: %s the record could not be written: %s\n",
                 writesMade ? "the module was changed, but" : "nothing was changed;", why.c_str());
    return false;
}

bool RecordTakes() {
    std::string why;
    if (UsersRecordTakes(why))
        return true;
    std::fprintf(stderr, "trm4820-cli: nothing was changed; the record could not be written: %s\n", why.c_str());
    return false;
}

// A lost record fails a job that went well; a job that failed keeps its own
// code.
int WithRecord(int exitCode, bool recorded) { return exitCode == kOk && !recorded ? kNotTaken : exitCode; }

}  // namespace cli
