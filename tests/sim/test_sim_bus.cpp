// A whole bus of simulated modules on one line, driven through the simulator
// process and read with the command line, as a script would.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

#include "tests/support/cliprocess.h"
#include "tests/support/simprocess.h"

namespace {

// The command line at one station; a short timeout without retries, since a
// station that does not answer is expected in some cases.
CliRun AtStation(const SimProcess& sim, int station, const QStringList& args) {
    // Each call runs the program afresh through Cli, so state carries over between calls only in
    // the simulator. A run that does not finish comes back with exit code -1, which matches
    // neither the 0 nor the 4 the tests expect.
    return Cli(sim.PortArgs() << "--addr" << QString::number(station) << "--timeout"
                              << "300"
                              << "--retries"
                              << "0" << args);
}

// A failed read is reported but does not end the test here: the caller then gets whatever parsed,
// an empty object if nothing did.
QJsonObject ReadAll(const SimProcess& sim, int station) {
    const CliRun r = AtStation(sim, station, {"--json", "read", "all"});
    EXPECT_EQ(r.exitCode, 0) << "station " << station << ": " << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

// The station number itself is added, not its distance from station 1: 4660 + 17 = 4677 and 4660 +
// 32 = 4692, while station 1 keeps 4660.
TEST(SimBus, ThirtyTwoStationsEachWithItsOwnId) {
    // The first module is at station 1, so 2-32 brings the line to exactly the 32 stations
    // allowed.
    SimProcess sim({"--also-station", "2-32"});
    ASSERT_GT(sim.Port(), 0) << sim.Announced();
    // The others count their IDs on from the first module's (4660) by their
    // station; nothing is past the range's end.
    const struct {
        int station;
        // 4 is the code expected when no answer comes, as for the silenced station in the last
        // test.
        int exitCode;
        const char* expected;
    } cases[] = {
        {1, 0, "hardware_id: 4660"},
        {17, 0, "hardware_id: 4677"},
        {32, 0, "hardware_id: 4692"},
        {33, 4, ""},
    };
    for (const auto& c : cases) {
        const CliRun r = AtStation(sim, c.station, {"read", "id"});
        EXPECT_EQ(r.exitCode, c.exitCode) << "station " << c.station << ": " << r.out << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << "station " << c.station << ": " << r.out;
    }
}

// The limit counts the first module and adds up repeated options: 2-20 is 19 stations and 21-33 is
// 13, which with station 1 makes 33.
TEST(SimBus, StationsOverTheLimitOrTwiceAreRefused) {
    const struct {
        QStringList args;
        const char* reason;
    } cases[] = {
        {{"--also-station", "2-33"}, "at most 32 stations"},
        {{"--also-station", "2-20", "--also-station", "21-33"}, "at most 32 stations"},
        {{"--also-station", "2-5", "--also-station", "5"}, "5 is given twice"},
        {{"--also-station", "1"}, "first module's own station"},
        {{"--also-station", "2-4", "--addr", "3"}, "first module's own station"},  // --addr comes later
        {{"--also-station", "5-3"}, "range A-B of stations 1 to 247"},
        {{"--also-station", "0-4"}, "range A-B of stations 1 to 247"},
        {{"--also-station", "2-248"}, "range A-B of stations 1 to 247"},
        {{"--also-station", "2-"}, "range A-B of stations 1 to 247"},
    };
    for (const auto& c : cases) {
        const std::string args = c.args.join(' ').toStdString();
        SimProcess sim(c.args);
        QProcess& p = sim.Process();
        // The state is looked at first because waitForFinished also returns false for a process
        // that has already ended. A simulator that took the arguments keeps running and fails
        // here, before its exit code is read.
        ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(3000)) << args << " was taken";
        EXPECT_EQ(p.exitCode(), 2) << args;
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.reason), std::string::npos) << args << ": " << err;
    }
}

TEST(SimBus, AtActsOnOneStationOnly) {
    SimProcess sim({"--also-station", "2-3"});
    ASSERT_GT(sim.Port(), 0) << sim.Announced();
    // Commands count channels from 1 and the JSON array from 0, so temp 1 shows up in temps[0] and
    // error 2 in temps[1].
    for (const char* command : {"at 2 temp 1 30.5", "at 3 ntc 40", "at 3 error 2 on"})
        EXPECT_TRUE(sim.Command(command)) << command;
    // No module at the station, a command for the whole line, no command.
    for (const char* command :
         {"at 4 temp 1 30.5", "at 0 temp 1 30.5", "at x temp 1 30.5", "at 2 fault silent", "at 2 silent 3 on", "at 2"})
        EXPECT_FALSE(sim.Command(command)) << command;

    const struct {
        int station;
        double ch1;
        bool ch2Error;
        double ntc;
    } expected[] = {
        {1, 23.5, false, 25.0},
        {2, 30.5, false, 25.0},
        {3, 23.5, true, 40.0},
    };
    // Station 1 got no accepted command and must keep its starting values. These reads also show
    // that the refused commands changed nothing: a 30.5 that leaked to station 1 or 3 would
    // replace the 23.5.
    for (const auto& e : expected) {
        const QJsonObject o = ReadAll(sim, e.station);
        const QJsonArray temps = o["temperatures"].toArray();
        // Stops at an array left empty by a failed read, before its elements are used.
        ASSERT_EQ(temps.size(), 8) << "station " << e.station;
        EXPECT_DOUBLE_EQ(temps[0].toDouble(), e.ch1) << "station " << e.station;
        // A channel in error holds this string in place of a number. Comparing with the flag also
        // checks that stations 1 and 2 do not report it.
        EXPECT_EQ(temps[1] == QJsonValue("sensor_error"), e.ch2Error) << "station " << e.station;
        EXPECT_DOUBLE_EQ(o["module_temperature"].toDouble(), e.ntc) << "station " << e.station;
    }
}

TEST(SimBus, ASilentStationNeitherAnswersNorActs) {
    SimProcess sim({"--also-station", "2-3"});
    ASSERT_GT(sim.Port(), 0) << sim.Announced();
    // In turn: a station without a module, a state that is neither on nor off, no state, and a
    // word too many.
    for (const char* command : {"silent 4 on", "silent 2 maybe", "silent 2", "silent 2 on extra"})
        EXPECT_FALSE(sim.Command(command)) << command;
    ASSERT_TRUE(sim.Command("silent 2 on"));

    EXPECT_EQ(AtStation(sim, 2, {"read", "id"}).exitCode, 4);
    // The exit code shows only that no answer came; whether the write took effect can be read only
    // once the station answers again.
    EXPECT_EQ(AtStation(sim, 2, {"write", "backlight", "off"}).exitCode, 4);
    for (int station : {1, 3}) {
        const CliRun r = AtStation(sim, station, {"read", "id"});
        EXPECT_EQ(r.exitCode, 0) << "station " << station << ": " << r.err;
        // Station 3 has 4660 + 3 = 4663.
        EXPECT_NE(r.out.find("hardware_id: " + std::to_string(station == 1 ? 4660 : 4663)), std::string::npos) << r.out;
    }

    // Back again, with the write it did not hear not taken.
    ASSERT_TRUE(sim.Command("silent 2 off"));
    const CliRun back = AtStation(sim, 2, {"read", "backlight"});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    // This relies on the backlight being on from the start, so that off would reveal a write
    // carried out in silence.
    EXPECT_NE(back.out.find("backlight: on"), std::string::npos) << back.out;
}

}  // namespace
