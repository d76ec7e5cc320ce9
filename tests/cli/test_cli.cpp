// The command line against the simulator, as a script would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "tests/support/cliprocess.h"
#include "tests/support/simprocess.h"

namespace {

// Most settings are started away from their defaults, so a read that ignored the module and
// printed the usual value would not match. The temperatures left alone show the simulator's
// starting values: CH1 23.5, CH4 25.0.
TEST(Cli, EveryRead) {
    SimProcess sim({"--model",     "K",   "--temp",    "2=-3.4", "--sensor-error", "5",   "--offset", "3=1.5",
                    "--id",        "777", "--ntc",     "19.5",   "--parity",       "odd", "--stop",   "2",
                    "--backlight", "0",   "--disable", "6",      "--type",         "20"});
    // Without a published port none of the reads below could mean anything, so the test stops here
    // instead of reporting each of them as failed.
    ASSERT_GT(sim.Port(), 0);
    const struct {
        QStringList args;
        // Looked for anywhere in the output, so a case can check part of a line. The temperatures
        // end at "CH6=" because channel 6 is disabled, which leaves open what is printed for it; a
        // text that ends in a line break also proves that nothing follows the value.
        const char* expected;
    } cases[] = {
        {{"read", "temps"},
         "temperatures: CH1=23.5 CH2=-3.4 CH3=26.0 CH4=25.0 CH5=sensor_error CH6="},  // CH3 24.5 + 1.5
        {{"read", "temp", "5"}, "temperature_ch5: sensor_error\n"},
        {{"read", "temp", "2"}, "temperature_ch2: -3.4"},
        {{"read", "offsets"}, "offsets: CH1=0.0 CH2=0.0 CH3=1.5"},
        {{"read", "offset", "3"}, "offset_ch3: 1.5"},
        {{"read", "enables"}, "CH5=on CH6=off CH7=on"},
        {{"read", "enable", "6"}, "enable_ch6: off"},
        {{"read", "id"}, "hardware_id: 777"},
        {{"read", "ntc"}, "module_temperature: 19.5"},
        {{"read", "addr"}, "station: 1"},
        {{"read", "baud"}, "baud_rate: 9600"},
        {{"read", "parity"}, "parity: odd"},
        {{"read", "stop"}, "stop_bits: 2"},
        {{"read", "backlight"}, "backlight: off"},
        {{"--model", "K", "read", "sensor"}, "sensor_type: type T thermocouple (code 20)"},
    };
    // Each read passes --stop 2 because the simulated line drops requests from a tool set to other
    // stop bits than the module's. It compares only rate and stop bits, so the odd parity needs no
    // option here.
    for (const auto& c : cases) {
        // The module's own line is 9600 8N2 here.
        const CliRun r = Cli(sim.PortArgs() << "--stop"
                                            << "2" << c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString() << ": " << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args.join(' ').toStdString() << ": " << r.out;
    }
}

// One run collects the whole module into a single object. The tool is given --model P as well,
// since a sensor code has a meaning only within a model: code 0 is a 2-wire PT100 here but a
// 3-wire one under model R.
TEST(Cli, ReadAllAsJson) {
    SimProcess sim({"--model", "P", "--sensor-error", "8", "--id", "4242"});
    const CliRun r = Cli(sim.PortArgs() << "--json"
                                        << "--model"
                                        << "P"
                                        << "read"
                                        << "all");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    // Text that is not JSON parses to an empty object, so this stops the test with the raw output
    // shown before each missing key fails separately.
    ASSERT_FALSE(o.isEmpty()) << r.out;
    const QJsonArray temps = o["temperatures"].toArray();
    ASSERT_EQ(temps.size(), 8);
    EXPECT_DOUBLE_EQ(temps[0].toDouble(), 23.5);
    // The failed channel keeps its place in the array and holds a word among numbers, so the index
    // still gives the channel: index 7 is CH8.
    EXPECT_EQ(temps[7].toString(), "sensor_error");
    EXPECT_EQ(o["offsets"].toArray().size(), 8);
    EXPECT_EQ(o["hardware_id"].toInt(), 4242);
    EXPECT_DOUBLE_EQ(o["module_temperature"].toDouble(), 25.0);
    EXPECT_EQ(o["station"].toInt(), 1);
    EXPECT_EQ(o["baud_rate"].toInt(), 9600);
    EXPECT_EQ(o["parity"].toString(), "none");
    // Compared as a fraction-capable number because the setting can also be 1.5.
    EXPECT_EQ(o["stop_bits"].toDouble(), 1.0);
    EXPECT_EQ(o["backlight"].toString(), "on");
    EXPECT_EQ(o["channel_enables"].toArray()[0].toString(), "on");
    EXPECT_EQ(o["sensor_type"].toObject()["code"].toInt(), 0);
    // JSON keeps the Chinese name that scripts already match on, while the text output names types
    // in English, as HumanOutputIsInEnglish checks.
    EXPECT_EQ(o["sensor_type"].toObject()["name"].toString().toStdString(), "PT100两线");
}

// All writes go to one module, one after another, and the checks after them rely on what the last
// of each kind left behind. The written line settings wait for a restart, so every run up to that
// point can use the same port arguments although station, rate, parity and stop bits have been
// changed.
TEST(Cli, EveryWriteIsReadBack) {
    SimProcess sim({"--model", "R"});
    // Order matters: the full list of offsets replaces the -1.5 just written to channel 2,
    // switching all enables on undoes channel 4's off, and sensor code 12 replaces the type
    // written by name. Moving the code before the name would break the check for 12 below.
    const QStringList writes[] = {
        {"write", "offset", "2", "-1.5"}, {"write", "offsets", "1", "2", "3", "4", "5", "6", "7", "-12.8"},
        {"write", "enable", "4", "off"},  {"write", "enables", "on"},
        {"write", "addr", "12"},          {"write", "baud", "19200"},
        {"write", "parity", "even"},      {"write", "stop", "2"},
        {"write", "backlight", "off"},    {"--model", "R", "write", "sensor", "PT1000三线"},
        {"write", "sensor", "12"},
    };
    for (const auto& w : writes) {
        const CliRun r = Cli(sim.PortArgs() << w);
        EXPECT_EQ(r.exitCode, 0) << w.join(' ').toStdString() << ": " << r.err;
        // Exit code 0 is not enough: the command also reads the setting back, and ": taken" is its
        // word that the module holds what was written.
        EXPECT_NE(r.out.find(": taken"), std::string::npos) << w.join(' ').toStdString() << ": " << r.out;
    }
    // Still asked on the old line, without station or rate options. The 12 and 19200 it reports
    // are stored registers, not yet what the module answers at.
    const CliRun all = Cli(sim.PortArgs() << "--json"
                                          << "read"
                                          << "all");
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(all.out)).object();
    EXPECT_DOUBLE_EQ(o["offsets"].toArray()[7].toDouble(), -12.8);
    EXPECT_EQ(o["station"].toInt(), 12);
    EXPECT_EQ(o["baud_rate"].toInt(), 19200);
    EXPECT_EQ(o["parity"].toString(), "even");
    EXPECT_EQ(o["sensor_type"].toObject()["code"].toInt(), 12);

    // Restart: the module now answers at station 12, 19200 baud, 8E2.
    EXPECT_EQ(Cli(sim.PortArgs() << "write"
                                 << "restart")
                  .exitCode,
              0);
    // This run spends part of the 2000 ms reset window that the restart opened. A slow step added
    // between the restart and the reset below could let the window close and make the reset fail.
    const CliRun moved = Cli(sim.PortArgs() << "--addr"
                                            << "12"
                                            << "--baud"
                                            << "19200"
                                            << "--parity"
                                            << "even"
                                            << "--stop"
                                            << "2"
                                            << "read"
                                            << "addr");
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_NE(moved.out.find("station: 12"), std::string::npos);
    // Within 2 s of the restart the reset is taken; later it is refused.
    const CliRun reset = Cli(sim.PortArgs() << "--addr"
                                            << "12"
                                            << "--baud"
                                            << "19200"
                                            << "--stop"
                                            << "2"
                                            << "write"
                                            << "reset");
    // The reset was sent without --parity and is still understood, because the simulator does not
    // compare parity.
    EXPECT_EQ(reset.exitCode, 0) << reset.err;
    // The condition is never true, so this waits its full 2100 ms, which is 100 ms past the
    // module's reset window.
    WaitUntil([] { return false; }, 2100);
    const CliRun late = Cli(sim.PortArgs() << "write"
                                           << "reset");
    // Exit code 6 means the module answered and refused the write. As the run names no station or
    // rate, it also shows that the reset brought the module back to its first line settings: one
    // still at station 12 would have stayed silent and given 4.
    EXPECT_EQ(late.exitCode, 6) << late.out << late.err;
}

// Whether text holds a Chinese character.
bool HasChinese(const std::string& text) {
    for (const QChar c : QString::fromStdString(text)) {
        // Going by script leaves other non-ASCII signs, such as a degree sign, uncounted. One Han
        // character is enough, so a mixed name like K型热电偶 is found by its second character.
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

// The module runs at a rate other than the default 9600 and hears nothing at other rates, so the
// scan can succeed only by trying 19200 itself.
TEST(Cli, ScanFindsThePortAndRate) {
    SimProcess sim({"--baud", "19200"});
    // No port arguments here: the scan has to come upon the simulator's published COM number by
    // itself.
    const CliRun r = Cli({"--json", "--trace", "scan"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(o["port"].toString().toStdString(), "COM" + std::to_string(sim.Port()));
    EXPECT_EQ(o["baud_rate"].toInt(), 19200);
    // The trace tells each candidate in English.
    const std::string com = "COM" + std::to_string(sim.Port());
    EXPECT_NE(r.err.find("trying " + com + " at 19200 baud\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("done: " + com + " at 19200 baud: answered\n"), std::string::npos) << r.err;
    // The answer begins with station 0, function 3 and a count of 0x0A, ten bytes or five
    // registers. Asking station 0 lets the scan reach a module whose station is not known; on a
    // shared simulated line only the first module answers it.
    EXPECT_NE(r.err.find("received:\n    00 03 0A"), std::string::npos) << r.err;
    EXPECT_FALSE(HasChinese(r.err)) << r.err;
}

// With a port given, --stations asks each station in the range and returns an array, where the
// scan for a port returns one object. Stations 7 and 30 are copies of the first module.
TEST(Cli, ScanFindsEveryStationOnABus) {
    SimProcess sim({"--model", "K", "--also-station", "7", "--also-station", "30"});
    const CliRun r = Cli(sim.PortArgs() << "--json"
                                        << "--model"
                                        << "K"
                                        << "scan"
                                        << "--stations"
                                        << "1-40");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray found = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    // The size is checked first because the checks below go by position, and the stations are
    // expected in rising order.
    ASSERT_EQ(found.size(), 3) << r.out;
    EXPECT_EQ(found[0].toObject()["station"].toInt(), 1);
    EXPECT_EQ(found[1].toObject()["station"].toInt(), 7);
    EXPECT_EQ(found[2].toObject()["station"].toInt(), 30);
    // Each copy gets a hardware ID of its own, so equal IDs would mean that one module was
    // reported twice.
    EXPECT_NE(found[1].toObject()["hardware_id"].toInt(), found[0].toObject()["hardware_id"].toInt());
    EXPECT_EQ(found[2].toObject()["sensor_type"].toObject()["name"].toString().toStdString(), "K型热电偶");
}

// The codes told apart: 0 for success or help, 2 for a command line that is refused, 3 for a port
// that does not open, 4 for no answer, 5 for a read answered wrongly or with an exception, and 6
// for a write the module refuses. The simulator holds one fault at a time, so each fault command
// replaces the one before.
TEST(Cli, FailuresHaveTheirExitCodes) {
    SimProcess sim({});
    ASSERT_TRUE(sim.Command("fault silent"));
    // The short timeout and single retry keep the wait for a silent module brief, and the message
    // must name the 200 ms given here.
    CliRun r = Cli(sim.PortArgs() << "--timeout"
                                  << "200"
                                  << "--retries"
                                  << "1"
                                  << "read"
                                  << "temps");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("no answer within 200 ms"), std::string::npos) << r.err;

    // The simulator inverts the last byte of a finished answer: a CRC ending in 0B goes out ending
    // in F4. The frame arrives whole and fails only on its CRC.
    ASSERT_TRUE(sim.Command("fault badcrc"));
    r = Cli(sim.PortArgs() << "read"
                           << "temps");
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.err.find("CRC"), std::string::npos) << r.err;

    // The answer is replaced by station, function with its top bit set, and code 04, so a read
    // with function 03 is answered by 83 04. The same fault has to give 5 for the read and 6 for
    // the write.
    ASSERT_TRUE(sim.Command("fault exception"));
    EXPECT_EQ(Cli(sim.PortArgs() << "read"
                                 << "id")
                  .exitCode,
              5);
    EXPECT_EQ(Cli(sim.PortArgs() << "write"
                                 << "backlight"
                                 << "on")
                  .exitCode,
              6);

    EXPECT_EQ(Cli({"--port", "/nonexistent/tty", "read", "id"}).exitCode, 3);
    EXPECT_EQ(Cli({"read", "temps"}).exitCode, 2);
    // The exception fault is still on, so a command that reached the module would end in 5 or 6.
    // Getting 2 here and below shows that the words were refused beforehand.
    EXPECT_EQ(Cli(sim.PortArgs() << "read"
                                 << "bogus")
                  .exitCode,
              2);
    EXPECT_EQ(Cli(sim.PortArgs() << "write"
                                 << "offset"
                                 << "9"
                                 << "1")
                  .exitCode,
              2);
    // The module has a setting for 43000, but the tool cannot open that rate, so it is refused
    // unless --force is given.
    EXPECT_EQ(Cli(sim.PortArgs() << "write"
                                 << "baud"
                                 << "43000")
                  .exitCode,
              2);
    EXPECT_EQ(Cli({"write", "--help"}).exitCode, 0);
}

// Reads the trace, so it tells something only about a run given --trace; without that option a
// frame may have gone out and this is still false.
bool Sent(const CliRun& r) { return r.err.find("sent: ") != std::string::npos; }

// An offset is one signed byte of tenths: -12.8 to 12.7.
TEST(Cli, OffsetsOutsideTheirRangeAreRefused) {
    SimProcess sim({});
    // The values lie on both sides of each limit: 12.7 is 127 tenths and 12.8 would be 128, while
    // -12.8 is -128 and -12.9 would be -129. One bad value among the eight refuses the whole list.
    const struct {
        QStringList write;
        int exitCode;
    } cases[] = {
        {{"offset", "1", "12.8"}, 2},
        {{"offset", "1", "-12.9"}, 2},
        {{"offset", "1", "12.75"}, 2},  // 127.5 tenths round to 128
        {{"offsets", "0", "0", "0", "0", "0", "0", "0", "13"}, 2},
        {{"offset", "1", "12.7"}, 0},
        {{"offset", "1", "-12.8"}, 0},
        {{"offsets", "0", "0", "0", "0", "0", "0", "0", "12.7"}, 0},
    };
    for (const auto& c : cases) {
        const std::string name = c.write.join(' ').toStdString();
        const CliRun r = Cli(sim.PortArgs() << "--trace"
                                            << "write" << c.write);
        EXPECT_EQ(r.exitCode, c.exitCode) << name << ": " << r.err;
        // A frame goes out exactly when the value is accepted, so a refused offset cannot have
        // changed the module.
        EXPECT_EQ(Sent(r), c.exitCode == 0) << name << ": " << r.err;
        if (c.exitCode == 2) {
            EXPECT_NE(r.err.find("-12.8 to 12.7"), std::string::npos) << name << ": " << r.err;
        } else {
            EXPECT_NE(r.out.find(": taken"), std::string::npos) << name << ": " << r.out;
        }
    }
}

// A rate or stop bits this tool cannot open would lose the module after its
// restart: refused unless --force.
TEST(Cli, LinesTheToolCannotOpenNeedForce) {
    SimProcess sim({});
    const struct {
        QStringList write;
        const char* readItem;
        const char* readBack;
    } cases[] = {
        {{"baud", "56000"}, "baud", "baud_rate: 56000"},
        {{"baud", "43000"}, "baud", "baud_rate: 43000"},
        {{"stop", "1.5"}, "stop", "stop_bits: 1.5"},
    };
    for (const auto& c : cases) {
        const std::string name = c.write.join(' ').toStdString();
        const CliRun refused = Cli(sim.PortArgs() << "--trace"
                                                  << "write" << c.write);
        EXPECT_EQ(refused.exitCode, 2) << name;
        // The refusal must come before the write: once stored, the setting would take effect at
        // the module's next restart and put it out of the tool's reach.
        EXPECT_FALSE(Sent(refused)) << name << ": " << refused.err;
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << name << ": " << refused.err;
        EXPECT_NE(refused.err.find("cannot open"), std::string::npos) << name << ": " << refused.err;

        const CliRun forced = Cli(sim.PortArgs() << "--force"
                                                 << "write" << c.write);
        EXPECT_EQ(forced.exitCode, 0) << name << ": " << forced.err;
        EXPECT_NE(forced.out.find(": taken"), std::string::npos) << name << ": " << forced.out;
        // The forced setting is stored but not in use, since nothing here restarts the module.
        // That is why this read, and the cases after it, still get answers on the old line.
        const CliRun back = Cli(sim.PortArgs() << "read" << c.readItem);
        EXPECT_NE(back.out.find(c.readBack), std::string::npos) << name << ": " << back.out;
    }
    // What the tool can open needs no --force.
    for (const char* rate : {"57600", "115200", "300"}) {
        // Taking 57600 while 56000 is refused shows that the rule is which rates can be opened,
        // not how high they are.
        EXPECT_EQ(Cli(sim.PortArgs() << "write"
                                     << "baud" << rate)
                      .exitCode,
                  0)
            << rate;
    }
    EXPECT_EQ(Cli(sim.PortArgs() << "write"
                                 << "stop"
                                 << "2")
                  .exitCode,
              0);
}

// The restart and reset codes come from the settings file; a value that is
// not a 16-bit number gives way to the usual code with a warning.
TEST(Cli, RestartAndResetCodesFromTheSettings) {
    // The frames read as station 1, function 06, register and value. 4660 is 0x1234 in decimal, so
    // both ways of writing a number must give 12 34. 65536 is one past 16 bits and falls back to
    // A5 5A.
    const struct {
        const char* key;
        const char* value;
        const char* command;
        const char* frame;  // as --trace shows it, CRC left off
        // For "0x5AA5X" this is the only telling check: a parser that dropped the X would send the
        // same 5A A5 as the fallback, but without a warning.
        bool warned;
    } cases[] = {
        {"RestartCode", "0x1234", "restart", "01 06 00 25 12 34", false},
        {"ResetCode", "4660", "reset", "01 06 01 09 12 34", false},
        {"RestartCode", "0x5AA5X", "restart", "01 06 00 25 5A A5", true},
        {"ResetCode", "65536", "reset", "01 06 01 09 A5 5A", true},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.key) + "=" + c.value;
        // Made anew for each case, so no key from an earlier case remains, and kept until the run
        // that reads it has ended.
        QTemporaryDir config;
        WriteSettings(config, std::string("[Device]\n") + c.key + "=" + c.value + "\n");
        SimProcess sim({});
        // The exit code is left unchecked: what counts is the frame that went out, not whether the
        // module accepts the code.
        const CliRun r = Cli(sim.PortArgs() << "--trace"
                                            << "write" << c.command,
                             CliEnv::Config(config.path()));
        EXPECT_NE(r.err.find(std::string("sent: ") + c.frame), std::string::npos) << name << ": " << r.err;
        const bool warned = r.err.find(std::string("warning: ") + c.key) != std::string::npos;
        EXPECT_EQ(warned, c.warned) << name << ": " << r.err;
    }
}

TEST(Cli, TraceShowsBothFrames) {
    SimProcess sim({});
    const CliRun r = Cli(sim.PortArgs() << "--trace"
                                        << "read"
                                        << "temp"
                                        << "1");
    // The request below asks station 1 for one register at 0x0028. The answer carries two bytes,
    // 00 EB, which is 235 tenths or 23.5 degrees, and each frame ends in its CRC. The whole of
    // standard error is compared, so a repeated request or a warning would fail too.
    EXPECT_EQ(r.exitCode, 0);
    // One line a frame, in English words.
    EXPECT_EQ(r.err, "sent: 01 03 00 28 00 01 04 02\nreceived: 01 03 02 00 EB F8 0B\n");
}

// What the command line prints for people names sensor types in English,
// under every model, and takes either name of one.
TEST(Cli, HumanOutputIsInEnglish) {
    // The simulator and the tool are each told the model, because the module reports only a code
    // and the tool needs the model to name it.
    const struct {
        QStringList sim;
        QStringList args;
        int exitCode;
        const char* says;  // on standard output
    } cases[] = {
        {{"--model", "R"}, {"--model", "R", "read", "sensor"}, 0, "sensor_type: Pt100 3-wire (code 0)\n"},
        {{"--model", "P", "--type", "1"},
         {"--model", "P", "read", "sensor"},
         0,
         "sensor_type: Pt1000 2-wire (code 1)\n"},
        {{"--model", "K"},
         {"--model", "K", "--trace", "read", "all"},
         0,
         "sensor_type: type K thermocouple (code 16)\n"},
        {{"--model", "K"},
         {"--model", "K", "scan", "--stations", "1"},
         0,
         "station 1: hardware ID 4660, sensor: type K thermocouple (code 16)\n"},
        {{"--model", "K"},
         {"--model", "K", "write", "sensor", "type J thermocouple"},
         0,
         "sensor_type: wrote type J thermocouple (code 17), read back type J thermocouple (code 17): taken\n"},
        // The name the window's list and older scripts use is taken too.
        {{"--model", "K"}, {"--model", "K", "--trace", "write", "sensor", "N型热电偶"}, 0, "(code 23): taken\n"},
        {{"--model", "K"}, {"--model", "K", "write", "sensor", "type J"}, 2, ""},
    };
    for (const auto& c : cases) {
        const std::string name = c.args.join(' ').toStdString();
        // A new module for each case, since some cases write the sensor type and would change what
        // a later one reads.
        SimProcess sim(c.sim);
        ASSERT_GT(sim.Port(), 0);
        const CliRun r = Cli(sim.PortArgs() << c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << name << ": " << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << name << ": " << r.out;
        // Holds even for the case that passes a Chinese name in: the name is accepted but not
        // echoed. Standard error is checked as well, which covers the words of the traced runs.
        EXPECT_FALSE(HasChinese(r.out)) << name << ": " << r.out;
        EXPECT_FALSE(HasChinese(r.err)) << name << ": " << r.err;
    }
}

// --json gives each value in one form: a write's value and read-back as
// read --json gives the setting, numbers as numbers; a sensor error is
// "sensor_error", never a number or the null of a value that did not come.
TEST(Cli, JsonValuesHaveOneFormEverywhere) {
    SimProcess sim({"--model", "K", "--sensor-error", "5"});
    ASSERT_GT(sim.Port(), 0);
    // A run that fails is reported here with its arguments, and the caller then gets an empty
    // object whose values are all undefined.
    const auto json = [&](const QStringList& args) {
        const CliRun r = Cli(sim.PortArgs() << "--model"
                                            << "K"
                                            << "--json" << args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    };
    // The key depends on the form of the command: one channel's offset is "offset_ch2", the full
    // list "offsets". A write names its setting by the same key that the read uses for the value.
    const struct {
        QStringList write;
        QStringList read;
        const char* key;
        QJsonValue::Type type;
    } cases[] = {
        {{"offset", "2", "-1.5"}, {"offset", "2"}, "offset_ch2", QJsonValue::Double},
        {{"offsets", "1", "2", "3", "4", "5", "6", "7", "-12.8"}, {"offsets"}, "offsets", QJsonValue::Array},
        {{"enable", "4", "off"}, {"enable", "4"}, "enable_ch4", QJsonValue::String},
        {{"enables", "on"}, {"enables"}, "channel_enables", QJsonValue::Array},
        {{"baud", "19200"}, {"baud"}, "baud_rate", QJsonValue::Double},
        {{"stop", "2"}, {"stop"}, "stop_bits", QJsonValue::Double},
        {{"parity", "even"}, {"parity"}, "parity", QJsonValue::String},
        {{"backlight", "off"}, {"backlight"}, "backlight", QJsonValue::String},
        {{"sensor", "17"}, {"sensor"}, "sensor_type", QJsonValue::Object},
        {{"addr", "12"}, {"addr"}, "station", QJsonValue::Double},
    };
    for (const auto& c : cases) {
        const std::string name = c.write.join(' ').toStdString();
        const QJsonObject written = json(QStringList("write") << c.write);
        EXPECT_EQ(written.value("write").toString().toStdString(), c.key) << name;
        EXPECT_TRUE(written.value("taken").toBool()) << name;
        // The type is checked as well as equality because two missing values are both undefined
        // and would compare as equal below.
        EXPECT_EQ(written.value("value").type(), c.type) << name;
        EXPECT_EQ(written.value("read_back"), written.value("value")) << name;
        // A separate read must give the same value in the same form. The rate, stop bits and
        // station written above do not get in its way, as they wait for a restart.
        EXPECT_EQ(written.value("read_back"), json(QStringList("read") << c.read).value(c.key)) << name;
    }
    const QJsonObject offsets = json({"read", "offsets"});
    EXPECT_DOUBLE_EQ(offsets.value("offsets").toArray().at(7).toDouble(), -12.8);
    // Channel 5 is the one started with a sensor error; channel 4 beside it shows that a working
    // channel gives a number, not text.
    EXPECT_EQ(json({"read", "temp", "5"}).value("temperature_ch5"), QJsonValue("sensor_error"));
    EXPECT_TRUE(json({"read", "temp", "4"}).value("temperature_ch4").isDouble());
}

// Every command refuses words beyond those its form takes, before anything
// goes out on the line.
TEST(Cli, WordsBeyondACommandsFormAreRefused) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    QTemporaryDir dir;
    const QString profile = dir.filePath("p.json");
    // The profile must exist before the diff case uses it, so that the refusal there can only come
    // from the extra word and not from a missing file.
    ASSERT_EQ(Cli(sim.PortArgs() << "profile"
                                 << "save" << profile)
                  .exitCode,
              0);
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"read", "temps", "extra"}, "unexpected 'extra' after read temps"},
        {{"read", "temp", "1", "extra"}, "unexpected 'extra' after read temp 1"},
        {{"read", "offsets", "3"}, "unexpected '3' after read offsets"},
        {{"read", "id", "extra"}, "unexpected 'extra' after read id"},
        {{"read", "all", "extra"}, "unexpected 'extra' after read all"},
        {{"read", "temps", "--stations", "1-3"}, "--stations is an option of scan"},
        {{"scan", "--stations", "1-3", "extra"}, "unexpected 'extra' after scan --stations 1-3"},
        {{"scan", "extra"}, "scan takes --stations A-B or nothing"},
        {{"write", "offset", "1", "0.5", "extra"}, "wrong number of values for write offset"},
        {{"write", "enables", "on", "extra"}, "wrong number of values for write enables"},
        {{"write", "sensor", "17", "extra"}, "wrong number of values for write sensor"},
        {{"write", "restart", "extra"}, "wrong number of values for write restart"},
        {{"watch", "--count", "1", "extra"}, "watch takes --interval"},
        {{"profile", "diff", profile, "extra"}, "profile takes save FILE"},
        {{"profile", "save", profile, "extra"}, "profile takes save FILE"},
        {{"calibrate", "1", "25", "extra"}, "is not CH=REFERENCE"},
        {{"calibrate", "1=25", "extra"}, "'extra' is not CH=REFERENCE"},
        {{"history", "extra"}, "history takes [--id N]"},
        {{"history", "--id", "1", "extra"}, "history takes [--id N]"},
        {{"ports", "extra"}, "ports takes no words"},
    };
    for (const auto& c : cases) {
        const std::string name = c.args.join(' ').toStdString();
        // Every command gets a valid port, even those that may not need one, so a missing port
        // cannot be the cause of exit code 2.
        const CliRun r = Cli(sim.PortArgs() << "--trace" << c.args);
        EXPECT_EQ(r.exitCode, 2) << name << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << name << ": " << r.err;
        // Matters most where the first words are valid, as in "calibrate 1=25 extra": the good
        // part must not be carried out before the bad word is noticed.
        EXPECT_FALSE(Sent(r)) << name << ": " << r.err;
    }
}

// A refused number says what the option takes, not a range made of the
// user's own other number.
TEST(Cli, RangeMessagesSayWhatIsTaken) {
    const std::string range = "--stations takes a range A-B with 1 <= A <= B <= 247";
    const std::string channel = " takes a channel from 1 to 8";
    // No simulator runs here and COM1 is only a name to get past the check for a port. The numbers
    // must be refused before the port is opened, as a port that fails to open would give 3 instead
    // of 2.
    const struct {
        QStringList args;
        std::string says;
    } cases[] = {
        {{"--port", "COM1", "scan", "--stations", "5-2"}, range + ", or one station, not '5-2'"},
        {{"--port", "COM1", "scan", "--stations", "0-3"}, range},
        {{"--port", "COM1", "scan", "--stations", "3-248"}, range},
        {{"--port", "COM1", "scan", "--stations", "7-"}, range},
        {{"--port", "COM1", "scan", "--stations", "-7"}, range},
        {{"--port", "COM1", "scan", "--stations", "1-2-3"}, range},
        {{"--port", "COM1", "read", "temp", "9"}, "read temp" + channel + ", not '9'"},
        {{"--port", "COM1", "write", "offset", "0", "1.0"}, "write offset" + channel + ", not '0'"},
        {{"--port", "COM1", "calibrate", "9=25"}, "calibrate" + channel + ", not '9'"},
        {{"--port", "COM1", "--stop", "1.5", "read", "id"}, "--stop takes 1 or 2"},
        {{"--port", "COM0", "read", "id"}, "--port COM0: COM numbers go from COM1 to COM100"},
    };
    for (const auto& c : cases) {
        const std::string name = c.args.join(' ').toStdString();
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << name << ": " << r.err;
        // Keeps the general wording for a bad number out of these messages, which have to name the
        // option's own limits.
        EXPECT_EQ(r.err.find("whole number"), std::string::npos) << name << ": " << r.err;
    }
}

// What a program wrote to a terminal, taken from the terminal's far end.
std::string ReadTerminal(PtyMaster& terminal) {
    // The bytes are kept as they came, carriage returns included, because the caller checks how
    // the line was overwritten.
    const ByteArray bytes = terminal.ReadFor(200);
    return std::string(bytes.begin(), bytes.end());
}

// A bus scan tells on a terminal which station it asks, on one line it
// overwrites and clears at the end; a script that keeps standard error in
// a file or a pipe gets nothing of it, nor does a trace.
TEST(Cli, ABusScanShowsItsProgressOnlyOnATerminal) {
    SimProcess sim({"--model", "K", "--also-station", "7"});
    ASSERT_GT(sim.Port(), 0);
    // Progress needs both a terminal and no trace. The two other cases each take away one of
    // these, so either condition failing alone is caught.
    const struct {
        const char* name;
        bool terminal;
        bool trace;
        bool progress;
    } cases[] = {
        {"a terminal", true, false, true},
        {"a pipe", false, false, false},
        {"a terminal, traced", true, true, false},
    };
    const std::string last = "asking station 9 of 1-9, 2 found";
    for (const auto& c : cases) {
        PtyMaster terminal;
        ASSERT_TRUE(terminal.ok());
        // Held open here too, so the terminal outlives the program.
        const int held = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(held, 0);
        CliEnv how;
        const std::string slave = terminal.SlavePath();
        if (c.terminal)
            how.childSetup = [slave] {
                // Opened without becoming the controlling terminal, then put in place of standard
                // error. If the open fails, standard error stays as it was and the progress check
                // below reports it.
                const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
                if (fd >= 0)
                    dup2(fd, STDERR_FILENO);
            };
        // Seven of the nine stations do not exist and each must run out its wait, so a short
        // timeout keeps the scan quick.
        QStringList args = sim.PortArgs() << "--timeout"
                                          << "100";
        if (c.trace)
            args << "--trace";
        const CliRun r = Cli(args << "scan"
                                  << "--stations"
                                  << "1-9",
                             how);
        // What went to the terminal and what went to the pipe are joined, so the same search
        // proves in all three cases whether progress was written.
        const std::string shown = ReadTerminal(terminal) + r.err;
        // Closed only after the terminal has been read, for the same reason it was held open.
        close(held);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << shown;
        // Standard output holds the stations found, and nothing else.
        const std::vector<std::string> found = Lines(r.out);
        ASSERT_EQ(found.size(), 2u) << c.name << ": " << r.out;
        for (size_t i = 0; i < found.size(); ++i) {
            // A reverse search limited to position 0 matches only at the start of the line.
            EXPECT_EQ(found[i].rfind(i == 0 ? "station 1: hardware ID " : "station 7: hardware ID ", 0), 0u)
                << found[i];
            // No --model is given, so the type is shown by its bare code, 16.
            EXPECT_NE(found[i].find(", sensor: code 16"), std::string::npos) << found[i];
        }
        EXPECT_EQ(shown.find("asking station") != std::string::npos, c.progress) << c.name << ": " << shown;
        if (c.progress) {
            // The count is the one known when a station is about to be asked: 0 at station 1, and
            // 2 at station 8 after stations 1 and 7 have answered.
            for (const char* station : {"asking station 1 of 1-9, 0 found", "asking station 8 of 1-9, 2 found"})
                EXPECT_NE(shown.find(std::string("\r") + station), std::string::npos) << c.name << ": " << shown;
            // Cleared at the end: blanks over the last line, the cursor back
            // at its start.
            const std::string cleared = "\r" + last + "\r" + std::string(last.size(), ' ') + "\r";
            // The last 67 characters are compared: the 32 of the final message, as many blanks,
            // and three carriage returns. Taking the smaller of the two sizes keeps the start from
            // falling below zero when less was shown, so short output fails the comparison instead
            // of throwing.
            EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), cleared.size())), cleared)
                << c.name << ": " << shown;
        }
    }
}

}  // namespace
