// trm4820-cli profile, calibrate and history against the simulator: a
// profile saved from one module and applied to another, only the settings
// that differ written, a module followed to its new line, refused writes,
// cut runs, calibration, the record, and module after module on one port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commission/record.h"
#include "tests/support/cliprocess.h"
#include "tests/support/simprocess.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The search resumes after the end of each hit, so matches do not overlap: "aa" counts once in
// "aaa". The text looked for must not be empty, since the position would then never move on.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

// Records go to a folder of the test's own.
class Commissioning : public ::testing::Test {
protected:
    // data_ is a member, so its folder exists before this body runs. The variable is set in the
    // test process itself, because both RecordPath() called here and the command line runs have to
    // arrive at the same record.
    Commissioning() { setenv("XDG_DATA_HOME", data_.path().toLocal8Bit().constData(), 1); }

    // Reads the record in this process rather than through the history command, so the tests of
    // apply and calibrate do not depend on how history prints. The skipped count and the reason
    // are dropped; a test notices trouble only through the size or content of the vector.
    std::vector<QJsonObject> Records() const {
        int skipped = 0;
        std::string why;
        return commission::ReadRecords(commission::RecordPath(), std::nullopt, skipped, why);
    }
    QString File(const QString& name) const { return files_.filePath(name); }
    // The settings text is pasted in behind the version, so it must be empty or begin with a
    // comma: `, "station": 3` gives an object with format, version and station. A name used again
    // replaces the earlier file, which the loop over sensor type names relies on.
    QString WriteProfile(const QString& name, const std::string& settings) const {
        QFile file(File(name));
        file.open(QIODevice::WriteOnly);
        file.write(("{\"format\": \"trm4820-profile\", \"version\": 1" + settings + "}").c_str());
        return File(name);
    }

    // Everything but the readings: what save puts in a profile.
    static QJsonObject Settings(const QStringList& port) {
        // The port arguments are copied before the command is appended, because << changes the
        // list on its left. They may carry line options as well as the port, as with a module that
        // is set to two stop bits.
        QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(Cli(QStringList(port) << "--json"
                                                                                                  << "read"
                                                                                                  << "all")
                                                                                .out))
                              .object();
        // These belong to the one module and its surroundings. Left in, two simulators with
        // different hardware IDs could never compare equal after a profile was applied.
        for (const char* reading : {"temperatures", "module_temperature", "hardware_id"})
            all.remove(reading);
        return all;
    }

    // Two folders, so that the record never appears among the profiles: one test lists files_ and
    // expects exactly the names it put there. Both are removed with the fixture.
    QTemporaryDir data_, files_;
};

// The request frames a --trace run sent with function 06, as "AAAA=VVVV".
std::vector<std::string> SingleWrites(const std::string& trace) {
    // The writes are kept in the order sent, repeats included, so a test can compare the whole
    // sequence and not just the set of registers.
    std::vector<std::string> writes;
    const std::string sent = "sent: ";
    for (const auto& line : Lines(trace)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind(sent, 0) != 0)
            continue;
        // Each byte takes two digits and a space, which puts the function at 3, the register at 6
        // and 9 and the value at 12 and 15. The example frame becomes "02F9=000F".
        const std::string f = line.substr(sent.size());  // "01 06 02 F9 00 0F CRC CRC"
        // The last value digit is at index 16, so 17 characters are the least that can be cut up.
        // The length is tested first because substr throws when it starts beyond the end.
        if (f.size() >= 17 && f.substr(3, 2) == "06")
            writes.push_back(f.substr(6, 2) + f.substr(9, 2) + "=" + f.substr(12, 2) + f.substr(15, 2));
    }
    return writes;
}

// Two simulators publish their links in folders of their own, so the
// command line reaches each by its device.
QStringList DeviceArgs(const SimProcess& sim) {
    // The 3 skips the arrow and its space, so "COM1 -> /dev/pts/3" gives --port /dev/pts/3.
    const std::string& announced = sim.Announced();  // "COM1 -> /dev/pts/3"
    return {"--port", QString::fromStdString(announced.substr(announced.find("-> ") + 3))};
}

// Module b starts with four settings unlike those of a. The test takes the same four through the
// diff, the frames on the wire, a read of both modules and the record, then applies the profile
// again to show that a second run has nothing to do.
TEST_F(Commissioning, SavedFromOneModuleAndAppliedToAnotherWritesOnlyWhatDiffers) {
    // Both modules get offset 1.5 on CH2. It is a value that was set on purpose and is equal on
    // both sides, so it must show up neither in the diff nor among the writes.
    SimProcess a({"--model", "K", "--offset", "2=1.5", "--offset", "8=-12.8", "--disable", "3", "--backlight", "0"});
    SimProcess b({"--model", "K", "--type", "17", "--offset", "2=1.5", "--id", "7"});
    ASSERT_GT(a.Port(), 0);
    ASSERT_GT(b.Port(), 0);
    const QString profile = File("cabinet.json");
    const CliRun saved = Cli(DeviceArgs(a) << "--model"
                                           << "K"
                                           << "profile"
                                           << "save" << profile);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;

    const CliRun diff = Cli(DeviceArgs(b) << "profile"
                                          << "diff" << profile);
    EXPECT_EQ(diff.exitCode, 1) << "as diff(1): they differ\n" << diff.err;
    EXPECT_EQ(Lines(diff.out).size(), 5u) << diff.out;  // a header, then four settings
    // The line count above rules out a fifth difference, and this loop says which four they are.
    // Sensor type differs because b was started with code 17 and a was not.
    for (const char* differs : {"sensor type", "enable CH3", "offset CH8", "backlight"})
        EXPECT_NE(diff.out.find(differs), std::string::npos) << differs << "\n" << diff.out;

    const CliRun applied = Cli(DeviceArgs(b) << "--trace"
                                             << "profile"
                                             << "apply" << profile);
    // The profile is applied with --trace, so the frames arrive on standard error. In the expected
    // list FF80 is -128 in two's complement, which is -12.8 in tenths of a degree for CH8, and
    // 0010 is sensor type code 16.
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
    // One single-register write per difference, in the order of writing,
    // and nothing else written.
    EXPECT_EQ(SingleWrites(applied.err), (std::vector<std::string>{"00DC=0010", "025A=0000", "02FF=FF80", "0027=0000"}))
        << applied.err;
    // SingleWrites sees only function 06. A block write, function 10 hex in Modbus, would escape
    // it, so that one is looked for separately.
    EXPECT_EQ(Count(applied.err, "sent: 01 10"), 0u);
    EXPECT_EQ(Settings(DeviceArgs(b)), Settings(DeviceArgs(a)));

    const auto records = Records();
    // One record after a save, a diff and an apply: only the apply leaves one.
    ASSERT_EQ(records.size(), 1u);
    // The ID is that of b, the module written to, not of a, where the profile came from.
    EXPECT_EQ(records[0].value("hardware_id").toInt(), 7);
    EXPECT_EQ(records[0].value("result").toString(), "ok");
    EXPECT_EQ(records[0].value("written").toObject().size(), 4);
    // The verified object must match the written one key by key, so each setting that was written
    // was also read back with the same value.
    EXPECT_EQ(records[0].value("verified").toObject(), records[0].value("written").toObject());
    // "before" keeps what the module held ahead of the write: b was still on, and the profile
    // turns it off.
    EXPECT_EQ(records[0].value("before").toObject().value("backlight").toString(), "on");

    // Applied again: nothing differs, nothing is written, and it is recorded.
    const CliRun again = Cli(DeviceArgs(b) << "--trace"
                                           << "profile"
                                           << "apply" << profile);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(SingleWrites(again.err).empty());
    // A run that finds nothing to change still adds its record, so the history shows that the
    // module was checked.
    EXPECT_EQ(Records().size(), 2u);

    const CliRun history = Cli({"history", "--id", "7"});
    EXPECT_EQ(history.exitCode, 0) << history.err;
    EXPECT_EQ(Count(history.out, "apply  ID 7"), 2u) << history.out;
    // 4660 is the ID a simulator has when none is given, so it is that of a. Saving from a module
    // leaves no record, hence the empty output.
    EXPECT_EQ(Cli({"history", "--id", "4660"}).out, "");
}

// A module left by other equipment with values this tool would not write:
// the backlight register's high byte set, an offset far outside -12.8..12.7.
// Reading, saving and comparing keep them; applying writes them only when
// forced.
TEST_F(Commissioning, ValuesOutsideWhatTheToolWritesSurviveSaveDiffAndApply) {
    // Register 0x2FD holds the offset of CH6, two below the 0x2FF of CH8. 0xF800 is 63488, or
    // -2048 as a signed 16-bit number, which reads as -204.8.
    SimProcess a({"--hold", "0x27=0x101", "--hold", "0x2FD=0xF800", "--parity", "odd", "--stop", "2"});
    SimProcess b({"--id", "7"});
    ASSERT_GT(a.Port(), 0);
    ASSERT_GT(b.Port(), 0);
    // Module a is set to two stop bits, so each command sent to it needs --stop 2. The list is
    // kept as a base and copied for each run.
    const QStringList atA = DeviceArgs(a) << "--stop"
                                          << "2";
    const QString profile = File("odd.json");
    ASSERT_EQ(Cli(QStringList(atA) << "profile"
                                   << "save" << profile)
                  .exitCode,
              0);
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The three heading keys are taken out of the saved file so that only settings are left to
    // compare with what read all prints. Removing a key that is not there does nothing.
    QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    for (const char* head : {"format", "version", "model"})
        saved.remove(head);
    // The same keys and value forms as read all.
    const QJsonObject read = Settings(atA);
    EXPECT_EQ(saved, read);
    // The register holds 0x101, yet it reads as plain "on": the extra high byte does not turn the
    // value into something a profile could not hold.
    EXPECT_EQ(read.value("backlight").toString(), "on");
    EXPECT_DOUBLE_EQ(read.value("offsets").toArray().at(5).toDouble(), -204.8);
    EXPECT_DOUBLE_EQ(read.value("stop_bits").toDouble(), 2.0);
    EXPECT_EQ(read.value("parity").toString(), "odd");

    const CliRun diff = Cli(QStringList(atA) << "profile"
                                             << "diff" << profile);
    EXPECT_EQ(diff.exitCode, 0) << diff.err;
    EXPECT_NE(diff.out.find("no differences"), std::string::npos) << diff.out;

    // One value outside the range stops the whole apply. The exit code is 2, the message names the
    // channel, the value and the option that would allow it, and not even the acceptable settings
    // are written.
    const CliRun refused = Cli(DeviceArgs(b) << "--trace"
                                             << "profile"
                                             << "apply" << profile << "--no-restart");
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("offset CH6 -204.8"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_TRUE(SingleWrites(refused.err).empty()) << refused.err;

    // --no-restart matters for the check that follows. The profile also changes parity and stop
    // bits, and a module that is not restarted goes on answering on its old line, where
    // DeviceArgs(b) without --stop still reaches it.
    const CliRun forced = Cli(DeviceArgs(b) << "--force"
                                            << "profile"
                                            << "apply" << profile << "--no-restart");
    EXPECT_EQ(forced.exitCode, 0) << forced.out << forced.err;
    EXPECT_EQ(Settings(DeviceArgs(b)), read);
}

// Shows that a changed rate and station do not lose the module: the command finds it again on the
// new line and says where. Later commands must then give the new rate and station themselves.
TEST_F(Commissioning, ALineChangeIsFollowedToTheNewRateAndStation) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    // A null in the offsets leaves that channel alone, so this profile holds three settings: the
    // rate, the station and the offset of CH1.
    const QString profile = WriteProfile(
        "line.json",
        R"(, "baud_rate": 19200, "station": 7, "offsets": [0.5, null, null, null, null, null, null, null])");
    const CliRun applied = Cli(sim.PortArgs() << "profile"
                                              << "apply" << profile);
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
    EXPECT_NE(applied.out.find("answers at 19200 8N1, station 7"), std::string::npos) << applied.out;
    // The offset went first, the line last.
    const auto offsetAt = applied.out.find("offset CH1"), baudAt = applied.out.find("baud rate");
    // find returns the first place each name is printed, so the smaller index is the one that was
    // written earlier.
    EXPECT_LT(offsetAt, baudAt);
    // Reading the offset at 19200 and station 7 shows two things at once: the module really moved,
    // and the value written before the move was kept.
    const CliRun there = Cli(sim.PortArgs() << "--baud"
                                            << "19200"
                                            << "--addr"
                                            << "7"
                                            << "read"
                                            << "offset"
                                            << "1");
    EXPECT_EQ(there.exitCode, 0) << there.err;
    EXPECT_EQ(there.out, "offset_ch1: 0.5\n");
    // The record keeps the place where the module was found, with its hardware ID, so that someone
    // reading it later knows how to reach the module.
    EXPECT_EQ(Records().at(0).value("line_after").toString().toStdString(),
              "the module (hardware ID 4660) answers at 19200 8N1, station 7");

    // One line setting at a time, followed the same way.
    const CliRun written = Cli(sim.PortArgs() << "--baud"
                                              << "19200"
                                              << "--addr"
                                              << "7"
                                              << "write"
                                              << "baud"
                                              << "38400"
                                              << "--follow");
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_NE(written.out.find("answers at 38400 8N1, station 7"), std::string::npos) << written.out;
    EXPECT_EQ(Cli(sim.PortArgs() << "--baud"
                                 << "38400"
                                 << "--addr"
                                 << "7"
                                 << "read"
                                 << "addr")
                  .out,
              "station: 7\n");
}

// A station number takes effect only at a restart. With --no-restart the register already holds 3
// while the module still answers at its old address, which is why the last read is made without
// --addr and yet prints "station: 3".
TEST_F(Commissioning, WithoutARestartTheModuleStaysWhereItWasAndTheUserIsTold) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    const QString profile = WriteProfile("line.json", R"(, "station": 3)");
    const CliRun applied = Cli(sim.PortArgs() << "profile"
                                              << "apply" << profile << "--no-restart");
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_NE(applied.out.find("not restarted"), std::string::npos) << applied.out;
    EXPECT_NE(applied.out.find("station 3"), std::string::npos) << applied.out;
    const CliRun stillThere = Cli(sim.PortArgs() << "read"
                                                 << "addr");
    EXPECT_EQ(stillThere.out, "station: 3\n") << stillThere.err;
}

// Covers a module that turns down one write of two, and a profile that is turned down before the
// first write. The exit codes keep them apart: 6 when the module may have changed, 2 when nothing
// was sent to change it.
TEST_F(Commissioning, AWriteTheModuleRefusesExitsSixAndIsNamed) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    // 0x0027 is the backlight register. The simulator refuses writes to it, while the offset in
    // the same profile goes through.
    ASSERT_TRUE(sim.Command("refuse 0x0027"));
    const QString profile =
        WriteProfile("p.json", R"(, "backlight": "off", "offsets": [1, null, null, null, null, null, null, null])");
    const CliRun applied = Cli(sim.PortArgs() << "profile"
                                              << "apply" << profile);
    EXPECT_EQ(applied.exitCode, 6);
    EXPECT_NE(applied.err.find("1 of 2 writes taken; not taken:\n  backlight: NOT TAKEN"), std::string::npos)
        << applied.err;
    // The offset stays at 1.0: what was taken is not undone when another write fails.
    EXPECT_EQ(Cli(sim.PortArgs() << "read"
                                 << "offset"
                                 << "1")
                  .out,
              "offset_ch1: 1.0\n");
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value("result").toString(), "failed");
    EXPECT_EQ(records[0].value("not_taken").toArray(), QJsonArray{"backlight"});

    // A line this tool could not open again is refused before anything is written.
    const QString unreachable = WriteProfile("fast.json", R"(, "baud_rate": 43000, "backlight": "off")");
    // The backlight in this profile would be a valid write. That it is not sent either shows that
    // the whole profile is checked first.
    const CliRun refused = Cli(sim.PortArgs() << "--trace"
                                              << "profile"
                                              << "apply" << unreachable);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("43000"), std::string::npos) << refused.err;
    EXPECT_TRUE(SingleWrites(refused.err).empty());
}

// The profile makes 16 writes, eight enables and eight offsets. Each case stops the run partway,
// once by a signal and once by pulling the module, and then checks that the summary agrees with
// the lines printed so far and, where it can still be read, with the module.
TEST_F(Commissioning, ACutRunSaysExactlyWhichWritesWereMade) {
    const QString profile = WriteProfile(
        "all.json",
        R"(, "offsets": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8], "channel_enables": ["off", "off", "off", "off", "off", "off", "off", "off"])");
    const struct {
        const char* name;
        bool unplug;
        int exitCode;
        const char* says;
    } cases[] = {
        {"SIGINT", false, 6, "interrupted: "},
        {"unplugged", true, 3, "writes taken; not taken:"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh simulator, so all 16 settings differ again. The slow turnaround
        // stretches the run so that the cut falls inside it, and the --timeout of 500 stays well
        // above the 150 so that slow replies are not taken for silence.
        SimProcess sim({"--turnaround", "150"});
        ASSERT_GT(sim.Port(), 0);
        CliRunning cli(sim.PortArgs() << "--timeout"
                                      << "500"
                                      << "profile"
                                      << "apply" << profile);
        // The two spaces after the line break belong to the next setting's line. Waiting for them
        // means that one write is finished and the output has moved on to the next.
        ASSERT_TRUE(cli.WaitForOut(": taken\n  ")) << c.name << cli.Err();
        // The GoogleTest macros guard against a dangling else, so the else below belongs to this
        // if even without braces.
        if (c.unplug)
            ASSERT_TRUE(sim.Command("unplug"));
        else
            cli.Signal(SIGINT);
        ASSERT_TRUE(cli.Ended(10000)) << c.name;
        EXPECT_EQ(cli.ExitCode(), c.exitCode) << c.name << cli.Err();
        const std::string err = cli.Err();
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << err;
        // What it printed as taken is what the summary counts.
        const size_t taken = Count(cli.Out(), ": taken\n");
        // The lower bound follows from the wait above. The upper one proves that the run was
        // really cut: a run that finished all 16 writes would otherwise look like a pass.
        EXPECT_GE(taken, 1u);
        EXPECT_LT(taken, 16u);
        // The taken lines are on standard output and the summary is on standard error, so this
        // compares two separate accounts of the same run.
        EXPECT_NE(err.find(std::to_string(taken) + " of 16 writes taken"), std::string::npos) << c.name << err;
        // Only the interrupted module can still be asked; the unplugged one no longer answers.
        if (!c.unplug) {
            // And what the module holds: the enables first, then offsets, each
            // one written whole or not at all.
            const CliRun enables = Cli(sim.PortArgs() << "read"
                                                      << "enables");
            // With 5 writes taken 5 channels are off; with 10 taken all 8 are off and the other
            // two writes were offsets. The template argument is spelled out because the 8 is an
            // int and taken is a size_t.
            EXPECT_EQ(Count(enables.out, "=off"), std::min<size_t>(taken, 8)) << enables.out;
        }
    }
    // One record for each cut run. Index 0 is the first case, the one stopped by SIGINT.
    EXPECT_EQ(Records().size(), 2u);
    EXPECT_EQ(Records().at(0).value("result").toString(), "interrupted");
}

// The new offset is the old one plus the reference minus the mean reading. On CH1 the module shows
// 24.6 + 0.2 = 24.8, so the offset becomes 0.2 + (25.0 - 24.8) = 0.4 and the channel then reads
// 25.0.
TEST_F(Commissioning, CalibrationSetsTheOffsetThatReadsTheReference) {
    SimProcess sim({"--temp", "1=24.6", "--offset", "1=0.2", "--temp", "2=10", "--sensor-error", "4"});
    ASSERT_GT(sim.Port(), 0);
    const CliRun one = Cli(sim.PortArgs() << "calibrate"
                                          << "1"
                                          << "25.0"
                                          << "--samples"
                                          << "3"
                                          << "--interval"
                                          << "0");
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_NE(one.out.find("CH1: reference 25.0, mean of 3 readings 24.8, offset 0.2 -> 0.4: taken, reads 25.0 now: "
                           "verified"),
              std::string::npos)
        << one.out;

    // Pairs: one out of range, one with a sensor error, one fine.
    const CliRun pairs = Cli(sim.PortArgs() << "--json"
                                            << "calibrate"
                                            << "2=25"
                                            << "4=25"
                                            << "3=24"
                                            << "--interval"
                                            << "0");
    // A channel that cannot be calibrated does not stop the others. The exit code is 6 because not
    // all were done, although CH3 was.
    EXPECT_EQ(pairs.exitCode, 6);
    EXPECT_NE(pairs.err.find("CH2 reads 10.0 against 25.0: the offset would be 15.0, outside -12.8 to 12.7"),
              std::string::npos)
        << pairs.err;
    EXPECT_NE(pairs.err.find("CH4 shows a sensor error"), std::string::npos) << pairs.err;
    const QJsonArray results = QJsonDocument::fromJson(QByteArray::fromStdString(pairs.out)).array();
    // All three channels have a result, in the order given on the command line, so index 2 is CH3.
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[2].toObject().value("verified").toBool()) << pairs.out;
    EXPECT_EQ(results[2].toObject().value("offset").toDouble(), -0.5);  // 24.5 read, 24.0 wanted
    // CH2 and CH4 were rejected and still hold 0.0, while CH1 keeps the 0.4 from the first run.
    EXPECT_EQ(Cli(sim.PortArgs() << "read"
                                 << "offsets")
                  .out,
              "offsets: CH1=0.4 CH2=0.0 CH3=-0.5 CH4=0.0 CH5=0.0 CH6=0.0 CH7=0.0 CH8=0.0\n");

    const auto records = Records();
    // There is one record for each run, not for each channel. The second is marked failed as a
    // whole but lists all three channels it was asked for.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].value("action").toString(), "calibrate");
    EXPECT_EQ(records[1].value("result").toString(), "failed");
    EXPECT_EQ(records[1].value("channels").toArray().size(), 3);

    // Refused before the line is touched.
    for (const QStringList& bad : {QStringList{"calibrate", "9", "25"}, QStringList{"calibrate", "1=2,5"},
                                   QStringList{"calibrate", "1=25", "1=26"}, QStringList{"calibrate"}}) {
        const CliRun r = Cli(sim.PortArgs() << bad);
        EXPECT_EQ(r.exitCode, 2) << bad.join(' ').toStdString() << r.err;
    }
}

// With --each the command stays on the port and applies the profile to one module after another.
// The profile moves each module to 19200 and station 4, while the next one arrives with factory
// settings, so the search has to begin again on the line the command was started with.
TEST_F(Commissioning, EachModuleInTurnUntilInterrupted) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    const QString profile = WriteProfile(
        "each.json",
        R"(, "baud_rate": 19200, "station": 4, "offsets": [null, 1.0, null, null, null, null, null, null])");
    CliRunning cli(sim.PortArgs() << "profile"
                                  << "apply" << profile << "--each");
    ASSERT_TRUE(cli.WaitForErr("module 4660 done", 15000)) << cli.Err();
    // Taken off the bench; the next one, fresh from the factory.
    ASSERT_TRUE(sim.Command("detach"));
    // The second "waiting" message shows that the command has noticed the removal. Attaching the
    // next module before that would leave the test depending on timing.
    ASSERT_TRUE(cli.WaitFor([&] { return Count(cli.Err(), "waiting for a module") == 2; }, 15000)) << cli.Err();
    ASSERT_TRUE(sim.Command("attach 5000"));
    ASSERT_TRUE(cli.WaitForErr("module 5000 done", 15000)) << cli.Err();
    // Between modules an interrupt is the normal way to end, so the exit code is 0 here, unlike
    // the 6 for a run cut in the middle of its writes.
    cli.Signal(SIGINT);
    ASSERT_TRUE(cli.Ended(10000));
    EXPECT_EQ(cli.ExitCode(), 0) << cli.Err();
    const std::string err = cli.Err();
    EXPECT_NE(err.find("[done 2, failed 0] ended"), std::string::npos) << err;
    // One bell for each module that is done.
    EXPECT_EQ(Count(err, "\a"), 2u);
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].value("hardware_id").toInt(), 4660);
    EXPECT_EQ(records[1].value("hardware_id").toInt(), 5000);
    EXPECT_EQ(records[1].value("result").toString(), "ok");
    // The second module answers at 19200 and station 4 with its own ID, so the line change was
    // applied to it as well.
    EXPECT_EQ(Cli(sim.PortArgs() << "--baud"
                                 << "19200"
                                 << "--addr"
                                 << "4"
                                 << "read"
                                 << "id")
                  .out,
              "hardware_id: 5000\n");
}

// profile diff exits as diff(1) does: 0 when the module holds the
// profile, 1 when it differs, above 1 when it could not tell.
TEST_F(Commissioning, DiffExitsOneWhenTheModuleDiffers) {
    // CH2 starts at 1.5 so that the matching profile agrees on a value other than the default. Its
    // null entries are not compared.
    SimProcess sim({"--offset", "2=1.5"});
    ASSERT_GT(sim.Port(), 0);
    const QString same = WriteProfile("same.json", R"(, "offsets": [0, 1.5, null, null, null, null, null, null])");
    // The station in this profile equals the module's own, so the backlight must be the only
    // difference reported.
    const QString other = WriteProfile("other.json", R"(, "backlight": "off", "station": 1)");
    const QString broken = WriteProfile("broken.json", R"(, "backlight": "dim")");
    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        const char* says;  // on standard output
    } cases[] = {
        {"the same", {"profile", "diff", same}, 0, "no differences"},
        {"the same, JSON", {"--json", "profile", "diff", same}, 0, "[]\n"},
        {"differs", {"profile", "diff", other}, 1, "backlight          on"},
        {"differs, JSON",
         {"--json", "profile", "diff", other},
         1,
         R"([{"file":"off","module":"on","setting":"backlight"}])"},
        {"no such profile", {"profile", "diff", File("missing.json")}, 2, ""},
        {"not a profile", {"profile", "diff", broken}, 2, ""},
    };
    for (const auto& c : cases) {
        const CliRun r = Cli(sim.PortArgs() << c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
    }
    // A module that stops answering must not look like one that differs: the code is 4, not 1, and
    // nothing goes to standard output that a script could take for a result.
    ASSERT_TRUE(sim.Command("fault silent"));
    const CliRun silent = Cli(sim.PortArgs() << "--timeout"
                                             << "100"
                                             << "profile"
                                             << "diff" << same);
    EXPECT_EQ(silent.exitCode, 4) << silent.err;
    EXPECT_TRUE(silent.out.empty()) << silent.out;
}

// A profile names its sensor type as the sensor list does ("J型热电偶"), as
// profiles always have; one that names it in English is read as well, and
// a name that is not the code's is refused.
TEST_F(Commissioning, AProfileNamesItsSensorTypeEitherWay) {
    // The module is set to code 17, the same code as in each profile below. An accepted name
    // therefore gives no difference and exit 0, and a 2 can come only from the name.
    SimProcess sim({"--model", "K", "--type", "17"});
    ASSERT_GT(sim.Port(), 0);
    const struct {
        const char* name;
        int exitCode;
    } cases[] = {
        {"J型热电偶", 0}, {"type J thermocouple", 0}, {"type K thermocouple", 2}, {"K型热电偶", 2}, {"J", 2},
    };
    for (const auto& c : cases) {
        const QString profile =
            WriteProfile("named.json", std::string(R"(, "model": "TRM4820K", "sensor_type": {"code": 17, "name": ")") +
                                           c.name + "\"}");
        const CliRun r = Cli(sim.PortArgs() << "profile"
                                            << "diff" << profile);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.out << r.err;
        if (c.exitCode == 2) {
            // The same message covers both ways to fail: a real type name that belongs to another
            // code, and a text such as "J" that is no type name.
            EXPECT_NE(r.err.find("not a sensor type of TRM4820K, or a name that is not its code's"), std::string::npos)
                << c.name << ": " << r.err;
        }
    }
    // What is saved stays what profiles have held: the list's name.
    const QString saved = File("saved.json");
    ASSERT_EQ(Cli(sim.PortArgs() << "--model"
                                 << "K"
                                 << "profile"
                                 << "save" << saved)
                  .exitCode,
              0);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole object is compared, so the file must hold the code and the list's name and no
    // further key such as an English name.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("sensor_type").toObject(),
              (QJsonObject{{"code", 17}, {"name", "J型热电偶"}}));
}

// No simulator is started. Each command must end with 2 from its arguments or its files alone,
// without a module to talk to.
TEST_F(Commissioning, OptionsThatDoNotBelongAreRefusedBeforeThePort) {
    const QString profile = WriteProfile("p.json", "");
    const QString broken = WriteProfile("broken.json", R"(, "offsets": 1)");
    // The cases in turn: a profile that is missing, one whose offsets are not an array, --each
    // with save, an unknown profile action, --follow on a setting that is not a line setting,
    // --each with read, and an ID that is not a number.
    const QStringList cases[] = {
        {"--port", "COM1", "profile", "diff", File("missing.json")},
        {"--port", "COM1", "profile", "apply", broken},
        {"--port", "COM1", "profile", "save", profile, "--each"},
        {"--port", "COM1", "profile", "load", profile},
        {"--port", "COM1", "write", "offset", "1", "0.5", "--follow"},
        {"--port", "COM1", "read", "id", "--each"},
        {"history", "--id", "x"},
    };
    for (const auto& args : cases) {
        const CliRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << "\n" << r.err;
    }
}

// A profile that is a device, a named pipe or far too large is refused at
// once with its name, before the port is opened.
TEST_F(Commissioning, AProfileThatIsNoRegularFileOfBoundedSizeIsRefused) {
    // Opening a named pipe for reading waits until someone writes to it, and /dev/zero never ends.
    // Without a check of the file type, either could hang the command.
    const QString fifo = File("pipe.json");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Two mebibytes of text inside well-formed JSON, twice the limit, so the size is the reason
    // for the refusal and not the syntax.
    const QString big = WriteProfile("big.json", ", \"model\": \"" + std::string(2 * 1024 * 1024, 'K') + "\"");
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {"/dev/zero", "a device, not a regular file"},
        {fifo, "a named pipe, not a regular file"},
        {big, "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        const CliRun r = Cli({"--port", "COM1", "profile", "diff", c.path});
        EXPECT_EQ(r.exitCode, 2) << c.path.toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find("profile " + c.path.toStdString() + ": " + c.reason), std::string::npos) << r.err;
    }
}

// With no folder for the record, the job's writes are made and the user is
// told that their record was not: the exit code says the job is not done.
TEST_F(Commissioning, WithoutAFolderForTheRecordTheJobFailsLoudly) {
    SimProcess sim({"--temp", "1=24.6"});
    ASSERT_GT(sim.Port(), 0);
    const QString profile = WriteProfile("p.json", R"(, "backlight": "off")");
    // Two profiles that are applied in turn. One applied again and again would find nothing to
    // change after the first round, and the test needs a real write each time.
    const QString toOn = WriteProfile("on.json", R"(, "backlight": "on")");
    const std::string dataHome = data_.path().toStdString();
    const char* const home = std::getenv("HOME");
    // The value is copied at once, because the pointer from getenv need not stay valid after the
    // setenv and unsetenv calls below.
    const std::string savedHome = home ? home : "";
    const struct {
        const char* where;
        const char* xdgDataHome;  // nullptr: unset
        const char* home;         // nullptr: unset
    } cases[] = {
        {"neither set", nullptr, nullptr},           {"HOME nowhere", nullptr, "/nonexistent/nowhere"},
        {"HOME relative", nullptr, "relative/home"}, {"XDG_DATA_HOME relative, HOME unset", "relative/data", nullptr},
        {"HOME a file", nullptr, "/dev/null"},
    };
    bool off = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The variables are changed in the test process and inherited by the two runs that follow.
        // A null pointer means unset, which is not the same as set but empty.
        c.xdgDataHome ? setenv("XDG_DATA_HOME", c.xdgDataHome, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        const CliRun applied = Cli(sim.PortArgs() << "profile"
                                                  << "apply" << (off ? profile : toOn));
        const CliRun calibrated = Cli(sim.PortArgs() << "calibrate"
                                                     << "1"
                                                     << "25.0"
                                                     << "--samples"
                                                     << "1"
                                                     << "--interval"
                                                     << "0");
        // Both variables are put back before the checks, so the read below and the final Records()
        // see the usual environment again. The checks in the loop do not return early, so each
        // round gets here.
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
        for (const CliRun* r : {&applied, &calibrated}) {
            EXPECT_EQ(r->exitCode, 6) << r->err;
            EXPECT_NE(r->err.find("the module was changed, but the record could not be written: no folder"),
                      std::string::npos)
                << r->err;
        }
        // Reading the backlight back proves the first half of the message: the write was made even
        // though its record was not.
        EXPECT_EQ(Cli(sim.PortArgs() << "read"
                                     << "backlight")
                      .out,
                  off ? "backlight: off\n" : "backlight: on\n");
        off = !off;
    }
    EXPECT_TRUE(Records().empty());
    // With HOME unset, a path put together from an empty string would begin at the root. No such
    // file may have been created.
    EXPECT_FALSE(QFile::exists("/.local/share/trm4820/commissioning.jsonl"));
}

// A file the command line cannot write ends the command with the code of a
// file not written, the file named with the reason: a profile it saves, and
// the record, also where the record is another program's file, which is
// left as it was. A file size limit stands in for a full disk.
TEST_F(Commissioning, AFileThatCannotBeWrittenExitsSixAndIsNamed) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    const std::string foreign = "id,name\n1,alpha\n2,beta";
    // Past the size limit the system sends SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with EFBIG instead, and the command gets to report it. This
    // runs as the child's setup, so the test process keeps its own limits.
    const auto full = [] {
        const rlimit small{100, 100};
        setrlimit(RLIMIT_FSIZE, &small);
        signal(SIGXFSZ, SIG_IGN);
    };
    const QString off = WriteProfile("off.json", R"(, "backlight": "off")");
    const QString on = WriteProfile("on.json", R"(, "backlight": "on")");
    const std::string kept = File("kept.json").toStdString();
    const std::string record = commission::RecordPath();
    const struct {
        const char* name;
        QStringList args;
        std::function<void()> childSetup;
        std::string path, before;  // a file there before, to be left as it was; none when before is empty
        std::string says;
    } cases[] = {
        {"a profile over one on a full disk",
         {"profile", "save", Q(kept)},
         full,
         kept,
         R"({"format": "kept"})",
         "cannot save " + kept + ": " + std::strerror(EFBIG)},
        {"a profile into no folder",
         {"profile", "save", File("no/such/folder/p.json")},
         nullptr,
         "",
         "",
         "cannot save " + File("no/such/folder/p.json").toStdString() + ": "},
        {"the record on a full disk",
         {"profile", "apply", off},
         full,
         "",
         "",
         "the module was changed, but the record could not be written: " + record + ": " + std::strerror(EFBIG)},
        // Told before the job, so that the module is left as it was.
        {"the record another program's file",
         {"profile", "apply", on},
         nullptr,
         record,
         foreign,
         "nothing was changed; the record could not be written: " + record +
             ": not a record of this tool (its first line is not a JSON object with \"action\": \"apply\" or "
             "\"calibrate\"); move it aside"},
        {"a calibration with the record another program's file",
         {"calibrate", "1", "31.5", "--samples", "1", "--interval", "0"},
         nullptr,
         record,
         foreign,
         "nothing was changed; the record could not be written: " + record + ": not a record of this tool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a record, so neither another program's text nor the remains of
        // a cut write carry over into the next one.
        QFile::remove(Q(record));
        if (!c.before.empty()) {
            // The tool's folder may not exist yet at this point, and opening a file does not
            // create it.
            QDir().mkpath(QFileInfo(Q(c.path)).absolutePath());
            QFile file(Q(c.path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.before.c_str());
        }
        CliEnv how;
        how.childSetup = c.childSetup;
        const CliRun r = Cli(sim.PortArgs() << c.args, how);
        EXPECT_EQ(r.exitCode, 6) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The old content must survive byte for byte. For the profile this means that a failed
        // save has not already emptied the file it was to replace.
        if (!c.before.empty()) {
            QFile file(Q(c.path));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll().toStdString(), c.before);
        }
    }
    // The apply of "on" and the calibration never began.
    EXPECT_EQ(Cli(sim.PortArgs() << "read"
                                 << "backlight")
                  .out,
              "backlight: off\n");
    EXPECT_EQ(Cli(sim.PortArgs() << "read"
                                 << "offset"
                                 << "1")
                  .out,
              "offset_ch1: 0.0\n");
    // Nothing but the files named: no temporary file is left beside them.
    EXPECT_EQ(QDir(files_.path()).entryList(QDir::Files), (QStringList{"kept.json", "off.json", "on.json"}));
}

// history shows what a record holds without letting it steer the terminal
// or forge a line.
TEST_F(Commissioning, HistoryShowsControlCharactersEscaped) {
    // The record is written by hand, because the test needs contents that a normal run would not
    // produce.
    QDir(data_.path()).mkpath("trm4820");
    QFile file(data_.path() + "/trm4820/commissioning.jsonl");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"time": "t", "action": "apply", "hardware_id": 4660, "port": "COM3\u001b[2J", )"
               R"("operator": "eve\n2026-12-16T00:00:00.000+00:00  apply  ID 4660  COM1 forged\u009b31m\u007f", )"
               R"("written": {"backlight": "off\r"}, "profile": "p.json", "result": "ok"})"
               "\n");
    // Closing flushes the text to disk before the command line reads it.
    file.close();
    const CliRun r = Cli({"history", "--id", "4660"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A line break printed as it stands from the operator field would start a third line, which
    // would look like a record of its own.
    EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
    // The cast is needed where char is signed: a byte of 0x80 or above would be negative there and
    // count as a control character. Line breaks are allowed because the output has lines of its
    // own.
    for (const char ch : r.out)
        EXPECT_FALSE((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7F) << r.out;
    // U+009B alone can start a terminal sequence. In UTF-8 it is the bytes C2 9B, both above 0x7F,
    // so the loop above cannot notice it.
    EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("COM3\\x1B[2J"), std::string::npos) << r.out;
    // Line breaks and carriage returns are shown as \n and \r, other control characters as \x with
    // two hex digits, so U+009B becomes \x9B.
    EXPECT_NE(r.out.find("eve\\n2026-12-16T00:00:00.000+00:00  apply  ID 4660  COM1 forged\\x9B31m\\x7F"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("backlight=off\\r"), std::string::npos) << r.out;
}

}  // namespace
