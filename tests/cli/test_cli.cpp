// The command line against the simulator, as a script would run it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/support/cliprocess.h"
#include "tests/support/simprocess.h"

namespace {

// Runs the tool once per row against one simulator whose settings are mostly off their defaults,
// so that a mixed-up register or channel shows. The expected text is searched for as a part of the
// output, which is why the row for enables can name channels 5 to 7 alone.
TEST(Cli, EveryRead) {
    // The odd parity is a register value here and does not disturb the calls, as a pseudo-terminal
    // does not carry parity. The stop bits are compared, so the calls below have to pass --stop 2.
    SimProcess sim({"--model",     "K",   "--temp",    "2=-3.4", "--sensor-error", "5",   "--offset", "3=1.5",
                    "--id",        "777", "--ntc",     "19.5",   "--parity",       "odd", "--stop",   "2",
                    "--backlight", "0",   "--disable", "6",      "--type",         "20"});
    // ASSERT ends the test here: without a published port the calls below have nothing to talk to.
    ASSERT_GT(sim.Port(), 0);
    const struct {
        QStringList args;
        const char* expected;
    } cases[] = {
        {{"read", "temps"}, "temperatures: CH1=23.5 CH2=-3.4 CH3=26.0 CH4=25.0 CH5=sensor error"},  // CH3 24.5 + 1.5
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
        {{"--model", "K", "read", "sensor"}, "sensor_type: T型热电偶 (code 20)"},
    };
    for (const auto& c : cases) {
        // The module's own line is 9600 8N2 here.
        const CliRun r = Cli(sim.PortArgs() << "--stop"
                                            << "2" << c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString() << ": " << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args.join(' ').toStdString() << ": " << r.out;
    }
}

// Checks the types in the JSON as well as the values: lists per channel, numbers for measurements,
// and text for settings such as parity.
TEST(Cli, ReadAllAsJson) {
    SimProcess sim({"--model", "P", "--sensor-error", "8", "--id", "4242"});
    const CliRun r = Cli(sim.PortArgs() << "--json"
                                        << "--model"
                                        << "P"
                                        << "read"
                                        << "all");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    // Text that is not a JSON object parses to an empty one, so this stops the test with the raw
    // output shown before the fields are looked at.
    ASSERT_FALSE(o.isEmpty()) << r.out;
    const QJsonArray temps = o["temperatures"].toArray();
    ASSERT_EQ(temps.size(), 8);
    EXPECT_DOUBLE_EQ(temps[0].toDouble(), 23.5);
    // Channel 8 is index 7. Its sensor fault comes out as null, not as the -204.8 the module
    // reports.
    EXPECT_TRUE(temps[7].isNull());
    EXPECT_EQ(o["offsets"].toArray().size(), 8);
    EXPECT_EQ(o["hardware_id"].toInt(), 4242);
    EXPECT_DOUBLE_EQ(o["module_temperature"].toDouble(), 25.0);
    EXPECT_EQ(o["station"].toInt(), 1);
    EXPECT_EQ(o["baud_rate"].toInt(), 9600);
    EXPECT_EQ(o["parity"].toString(), "none");
    // Compared as a double because the setting can also be 1.5.
    EXPECT_EQ(o["stop_bits"].toDouble(), 1.0);
    EXPECT_EQ(o["backlight"].toString(), "on");
    EXPECT_EQ(o["channel_enables"].toArray()[0].toString(), "on");
    EXPECT_EQ(o["sensor_type"].toObject()["code"].toInt(), 0);
    EXPECT_EQ(o["sensor_type"].toObject()["name"].toString().toStdString(), "PT100两线");
}

// Writes each setting in a process of its own, reads the registers back, and then checks that a
// restart puts the new line settings into effect. The calls before the restart pass no new address
// or rate, because until then the module still answers as before.
TEST(Cli, EveryWriteIsReadBack) {
    SimProcess sim({"--model", "R"});
    // The order counts where two rows touch the same register: "offsets" replaces what "offset 2"
    // wrote, and the last sensor write decides the code 12 expected below. -12.8 is the lowest
    // offset a module can hold.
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
        EXPECT_NE(r.out.find(": taken"), std::string::npos) << w.join(' ').toStdString() << ": " << r.out;
    }
    const CliRun all = Cli(sim.PortArgs() << "--json"
                                          << "read"
                                          << "all");
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(all.out)).object();
    // Index 7 is channel 8, the last of the eight values written.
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
    // This call and the reset after it have to finish within 2 s of the restart, so a slow step
    // added between them would turn the expected success into a refusal. The reset leaves out
    // --parity although the module holds even, which works because the pseudo-terminal does not
    // carry it.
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
    EXPECT_EQ(reset.exitCode, 0) << reset.err;
    // The condition is never true, so this is a plain pause of 2100 ms, just beyond the 2 s in
    // which a reset is taken.
    WaitUntil([] { return false; }, 2100);
    const CliRun late = Cli(sim.PortArgs() << "write"
                                           << "reset");
    // The same code 6 that a write answered with an exception gets in FailuresHaveTheirExitCodes.
    EXPECT_EQ(late.exitCode, 6) << late.out << late.err;
}

// No port arguments are passed: the scan has to find the published COM number by itself and then
// the rate, which is off the default of 9600 on purpose of the check.
TEST(Cli, ScanFindsThePortAndRate) {
    SimProcess sim({"--baud", "19200"});
    const CliRun r = Cli({"--json", "scan"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(o["port"].toString().toStdString(), "COM" + std::to_string(sim.Port()));
    EXPECT_EQ(o["baud_rate"].toInt(), 19200);
}

// Three modules share the line: the first at its default station 1 and two made by --also-station.
// The range 1-40 covers them all and leaves silent stations between them that the scan must pass
// over.
TEST(Cli, ScanFindsEveryStationOnABus) {
    SimProcess sim({"--model", "K", "--also-station", "7", "--also-station", "30"});
    const CliRun r = Cli(sim.PortArgs() << "--json"
                                        << "--model"
                                        << "K"
                                        << "scan"
                                        << "--stations"
                                        << "1-40");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With --stations the result is an array with one object per module found, where the plain
    // scan above gives a single object.
    const QJsonArray found = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    ASSERT_EQ(found.size(), 3) << r.out;
    EXPECT_EQ(found[0].toObject()["station"].toInt(), 1);
    EXPECT_EQ(found[1].toObject()["station"].toInt(), 7);
    EXPECT_EQ(found[2].toObject()["station"].toInt(), 30);
    // The simulator adds the station number to the first module's ID, so with the default 4660
    // station 7 has 4667.
    EXPECT_NE(found[1].toObject()["hardware_id"].toInt(), found[0].toObject()["hardware_id"].toInt());
    // The further stations are copies of the first module, so they carry its model and sensor type
    // as well.
    EXPECT_EQ(found[2].toObject()["sensor_type"].toObject()["name"].toString().toStdString(), "K型热电偶");
}

// Goes through the exit codes by kind of failure: 4 for no answer, 5 for a bad answer or a refused
// read, 6 for a refused write, 3 for a port that cannot be opened and 2 for a wrong command line.
TEST(Cli, FailuresHaveTheirExitCodes) {
    SimProcess sim({});
    // Command has to succeed before the tool starts, otherwise the call would meet the module
    // without its fault. A fault stays in force until the next one replaces it.
    ASSERT_TRUE(sim.Command("fault silent"));
    CliRun r = Cli(sim.PortArgs() << "--timeout"
                                  << "200"
                                  << "--retries"
                                  << "1"
                                  << "read"
                                  << "temps");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("no answer within 200 ms"), std::string::npos) << r.err;

    ASSERT_TRUE(sim.Command("fault badcrc"));
    r = Cli(sim.PortArgs() << "read"
                           << "temps");
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.err.find("CRC"), std::string::npos) << r.err;

    // The same exception answer leads to two codes: 5 for the read and 6 for the write.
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
    // No port is named here, which is a mistake in the command line and not a port that fails to
    // open.
    EXPECT_EQ(Cli({"read", "temps"}).exitCode, 2);
    EXPECT_EQ(Cli(sim.PortArgs() << "read"
                                 << "bogus")
                  .exitCode,
              2);
    // The exception fault is still in force, so a write that reached the module would end with 6.
    // The 2 shows that channel 9 was refused by the tool itself.
    EXPECT_EQ(Cli(sim.PortArgs() << "write"
                                 << "offset"
                                 << "9"
                                 << "1")
                  .exitCode,
              2);
    // A rate the module has but the tool cannot open; LinesTheToolCannotOpenNeedForce shows the
    // same write going through with --force.
    EXPECT_EQ(Cli(sim.PortArgs() << "write"
                                 << "baud"
                                 << "43000")
                  .exitCode,
              2);
    EXPECT_EQ(Cli({"write", "--help"}).exitCode, 0);
}

// Looks for the label that --trace prints ahead of a frame sent. Without --trace the label is
// missing and the result says nothing, so callers have to pass that option.
bool Sent(const CliRun& r) { return r.err.find("发送") != std::string::npos; }

// An offset is one signed byte of tenths: -12.8 to 12.7.
TEST(Cli, OffsetsOutsideTheirRangeAreRefused) {
    SimProcess sim({});
    // The limits are tried from both sides: 12.7 is 127 tenths and fits a signed byte, 12.8 is 128
    // and does not; -12.8 is -128 and fits, -12.9 is -129 and does not. The rows for "offsets" put
    // the deciding value last, so one bad value among eight has to refuse the whole write.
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
        // Ties the exit code to the traffic: a refused value must not have put a frame on the
        // line, and an accepted one must have.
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
    // The values are ones the module can hold, so the refusal is about the tool's own side of the
    // line. readItem and readBack name the setting to read afterwards and the text it must give.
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
        // Run with --trace so that Sent below can tell that nothing went out.
        const CliRun refused = Cli(sim.PortArgs() << "--trace"
                                                  << "write" << c.write);
        EXPECT_EQ(refused.exitCode, 2) << name;
        EXPECT_FALSE(Sent(refused)) << name << ": " << refused.err;
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << name << ": " << refused.err;
        EXPECT_NE(refused.err.find("cannot open"), std::string::npos) << name << ": " << refused.err;

        const CliRun forced = Cli(sim.PortArgs() << "--force"
                                                 << "write" << c.write);
        EXPECT_EQ(forced.exitCode, 0) << name << ": " << forced.err;
        EXPECT_NE(forced.out.find(": taken"), std::string::npos) << name << ": " << forced.out;
        // Read without new line arguments: the written rate or stop bits wait for a restart, so
        // the module still answers on its old line.
        const CliRun back = Cli(sim.PortArgs() << "read" << c.readItem);
        EXPECT_NE(back.out.find(c.readBack), std::string::npos) << name << ": " << back.out;
    }
    // What the tool can open needs no --force.
    for (const char* rate : {"57600", "115200", "300"}) {
        // One simulator serves for these writes as well, since without a restart none of them
        // moves the module to another rate.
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
    // Two good values, one in hex and one in decimal, and two bad ones. 4660 is 0x1234, so both
    // good rows end in 12 34. "0x5AA5X" has a character too many and 65536 is one above the
    // largest 16-bit number. In the third row the usual code has the same digits as the bad value,
    // so there the warning is what shows the fallback.
    const struct {
        const char* key;
        const char* value;
        const char* command;
        // Station, function 06 (write one register), register address and value, two bytes each
        // for the last two, high byte first.
        const char* frame;  // as --trace shows it, CRC left off
        bool warned;
    } cases[] = {
        {"RestartCode", "0x1234", "restart", "01 06 00 25 12 34", false},
        {"ResetCode", "4660", "reset", "01 06 01 09 12 34", false},
        {"RestartCode", "0x5AA5X", "restart", "01 06 00 25 5A A5", true},
        {"ResetCode", "65536", "reset", "01 06 01 09 A5 5A", true},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.key) + "=" + c.value;
        QTemporaryDir config;
        WriteSettings(config, std::string("[Device]\n") + c.key + "=" + c.value + "\n");
        // A fresh simulator and settings folder for each row, so no restart, reset or setting from
        // one row reaches the next.
        SimProcess sim({});
        const CliRun r = Cli(sim.PortArgs() << "--trace"
                                            << "write" << c.command,
                             CliEnv::Config(config.path()));
        // The trace puts the bytes on the line after the label, hence the newline in the text
        // searched for. The exit code is not compared in this test.
        EXPECT_NE(r.err.find(std::string("发送: \n") + c.frame), std::string::npos) << name << ": " << r.err;
        // The warning must name the key, and its absence is checked too: a good value must not
        // cause one.
        const bool warned = r.err.find(std::string("warning: ") + c.key) != std::string::npos;
        EXPECT_EQ(warned, c.warned) << name << ": " << r.err;
    }
}

// Pins the trace down to the byte, both CRCs included, for one read of channel 1.
TEST(Cli, TraceShowsBothFrames) {
    SimProcess sim({});
    const CliRun r = Cli(sim.PortArgs() << "--trace"
                                        << "read"
                                        << "temp"
                                        << "1");
    EXPECT_EQ(r.exitCode, 0);
    // Station 1, function 03 (read registers), address 0x0028, one register, then the two CRC
    // bytes.
    EXPECT_NE(r.err.find("发送: \n01 03 00 28 00 01 04 02"), std::string::npos) << r.err;
    // The answer carries two data bytes: 00 EB is 235 tenths, the 23.5 degrees channel 1 has by
    // default.
    EXPECT_NE(r.err.find("接收: \n01 03 02 00 EB F8 0B"), std::string::npos) << r.err;
}

}  // namespace
