/*
 * Drives simulated modules inside the test process, with no port and no clock: a request goes in
 * as hex text together with a time in milliseconds, and the answer comes back as hex text. Tests
 * that send requests power the module up first; others set values through its methods and read the
 * registers directly at a chosen time. The later tests turn command line words into a configured
 * module plus settings for serving the line, then spread that module over several stations. A row
 * that must start from default registers builds its own module, while tests about a sequence keep
 * one throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "module/numbers.h"
#include "module/registers.h"
#include "sim/module.h"
#include "sim/options.h"
#include "tests/support/fakes.h"
#include "tests/support/simargs.h"

namespace {

// The request is written without its CRC, which Framed adds, and the answer is returned without
// it, so the tables hold just the bytes that matter. Silence becomes the word none, which no hex
// text can equal.
std::string Ask(sim::Module& m, const std::string& request, uint64_t nowMs = 0) {
    const auto answer = m.Handle(Framed(request), nowMs);
    if (!answer)
        return "none";
    // The CRC is checked over the whole answer, before the next line cuts off its two bytes.
    EXPECT_TRUE(rtu::CheckCRC(*answer, static_cast<int16_t>(answer->size())));
    return rtu::GetHEXString(ByteArray(answer->begin(), answer->end() - 2));
}

TEST(SimModule, AnswersLikeAModule) {
    // One module serves the whole table, so the order of the rows counts: the reads of 0x27 and
    // 0x2F8 expect what the rows before them wrote. A refusal comes back with 0x80 added to the
    // function, 0x03 as 0x83 and 0x10 as 0x90, followed by the error code.
    sim::Module m;
    m.PowerUp(0);
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {"01 03 00 28 00 01", "01 03 02 00 EB"},
        {"00 03 00 28 00 01", "00 03 02 00 EB"},  // station 0 is answered too
        {"02 03 00 28 00 01", "none"},
        {"01 03 00 24 00 01", "01 83 02"},  // no register there
        {"01 03 00 2F 00 02", "01 83 02"},  // runs past the temperatures
        {"01 04 00 28 00 01", "01 84 01"},
        {"01 06 00 28 00 05", "01 86 02"},  // read-only
        {"01 06 00 27 00 00", "01 06 00 27 00 00"},
        {"01 03 00 27 00 01", "01 03 02 00 00"},
        {"01 10 02 F8 00 02 04 00 0F FF F1", "01 10 02 F8 00 02"},
        {"01 03 02 F8 00 02", "01 03 04 00 0F FF F1"},
        {"01 10 02 F8 00 02 03 00 0F FF", "01 90 03"},
        {"01 06 00 25 00 00", "01 86 03"},  // not the restart code
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(m, c.request), c.answer) << c.request;
    ByteArray bad = Framed("01 03 00 28 00 01");
    // The last byte belongs to the CRC, so one flipped bit spoils the frame while the request in
    // it stays valid. The module must then keep silent, not answer with an error code.
    bad.back() ^= 1;
    EXPECT_FALSE(m.Handle(bad, 0).has_value());
}

TEST(SimModule, LineSettingsChangeAtRestartAndReset) {
    sim::Module m;
    m.PowerUp(0);
    EXPECT_EQ(Ask(m, "01 06 00 1E 00 07"), "01 06 00 1E 00 07");
    EXPECT_EQ(Ask(m, "01 06 00 1F 00 07"), "01 06 00 1F 00 07");
    // The two writes are held in the registers, but the line still runs with the old station and
    // baud row until the restart.
    EXPECT_EQ(m.Line().station, 1);
    EXPECT_EQ(m.Line().baudRow, 5);
    // The answer still comes from station 1; the new settings hold from then on, so the same
    // station asked at the same moment gets nothing.
    EXPECT_EQ(Ask(m, "01 06 00 25 " + std::string("5A A5"), 5000), "01 06 00 25 5A A5");
    EXPECT_EQ(m.Line().station, 7);
    EXPECT_EQ(m.Line().baudRow, 7);
    EXPECT_EQ(Ask(m, "01 03 00 28 00 01", 5000), "none");

    // Within two seconds of the restart the reset is taken...
    EXPECT_EQ(Ask(m, "07 06 01 09 A5 5A", 6900), "07 06 01 09 A5 5A");
    // The restart was at 5000, so 6900 is 1900 ms after it and 7100 is 2100 ms after it. The
    // second reset comes just 200 ms after the first and is still refused, so a reset does not
    // open a new window.
    EXPECT_EQ(m.Line().station, 1);
    EXPECT_EQ(m.Line().baudRow, 5);
    // ...later it is refused.
    EXPECT_EQ(Ask(m, "01 06 01 09 A5 5A", 7100), "01 86 04");
}

TEST(SimModule, SensorErrorsAndModels) {
    sim::Module m;
    m.PowerUp(0);
    // Channels count from 0 here, so 3 is CH4 and its register is 0x28 + 3 = 0x2B. F8 00 is the
    // fault marker, -2048 as a signed number.
    m.SetSensorError(3, true);
    EXPECT_EQ(Ask(m, "01 03 00 2B 00 01"), "01 03 02 F8 00");
    EXPECT_TRUE(m.SetModel('K'));
    EXPECT_EQ(Ask(m, "01 03 00 DC 00 01"), "01 03 02 00 10");
    EXPECT_FALSE(m.SetModel('X'));
    EXPECT_EQ(sim::FaultByName("split"), sim::Fault::Split);
    EXPECT_FALSE(sim::FaultByName("loud").has_value());
}

TEST(SimModule, DegreesAreHeldAsTenthsOnlyWhenTheyFit) {
    using Setter = bool (*)(sim::Module&, double);
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; it lets one
        // table drive setters with different parameters.
        Setter set;
        uint16_t address;
    } setters[] = {
        {"temperature", [](sim::Module& m, double d) { return m.SetTemperature(2, d); }, reg::kTemperature1 + 2},
        {"offset", [](sim::Module& m, double d) { return m.SetOffset(2, d); }, reg::kOffset1 + 2},
        {"module temperature", [](sim::Module& m, double d) { return m.SetModuleTemperature(d); },
         reg::kModuleTemperature},
    };
    const struct {
        // Tenths are held as a signed 16-bit number in two's complement: -12.3 becomes -123, which
        // is 65536 - 123 = 0xFF85. The range is therefore -3276.8 to 3276.7, and 0.04 rounds to 0.
        double degrees;
        std::optional<uint16_t> raw;  // nothing: refused, the register keeps its value
    } cases[] = {
        {23.5, 235},      {-12.3, 0xFF85},        {-1.5, 0xFFF1},          {0.04, 0},           {-3276.8, 0x8000},
        {3276.7, 0x7FFF}, {3276.8, std::nullopt}, {-3276.9, std::nullopt}, {1e9, std::nullopt}, {NAN, std::nullopt},
    };
    for (const auto& s : setters) {
        for (const auto& c : cases) {
            sim::Module m;
            // Taken from a fresh module in each round, since the starting value differs between
            // the three registers and a refused value must leave exactly that one behind.
            const uint16_t before = m.Register(s.address, 0);
            EXPECT_EQ(s.set(m, c.degrees), c.raw.has_value()) << s.what << " " << c.degrees;
            EXPECT_EQ(m.Register(s.address, 0), c.raw.value_or(before)) << s.what << " " << c.degrees;
        }
    }
}

TEST(SimModule, DriftSwingsAroundTheSetTemperature) {
    sim::Module m;
    ASSERT_TRUE(m.SetTemperature(0, 20.0));
    EXPECT_FALSE(m.SetDrift(3300));  // its swing would not fit the module's tenths
    // -3276.8 alone would fit a register, but the drift swings to both sides and +3276.8 does not.
    EXPECT_FALSE(m.SetDrift(-3276.8));
    EXPECT_EQ(m.Register(reg::kTemperature1, 15000), 200) << "a refused drift changes nothing";
    ASSERT_TRUE(m.SetDrift(1.5));
    // Channel 1 peaks a quarter of the minute in and dips three quarters in.
    const struct {
        // The swing is a sine with a period of 60000 ms: 20.0 + 1.5 gives 215 at 15000, and 20.0 -
        // 1.5 gives 185 at 45000.
        uint64_t nowMs;
        uint16_t raw;
    } cases[] = {{0, 200}, {15000, 215}, {30000, 200}, {45000, 185}, {60000, 200}};
    for (const auto& c : cases)
        EXPECT_EQ(m.Register(reg::kTemperature1, c.nowMs), c.raw) << c.nowMs;
    // A sensor fault is reported as such, drift or not.
    m.SetSensorError(0, true);
    EXPECT_TRUE(reg::IsSensorError(m.Register(reg::kTemperature1, 15000)));
    m.SetSensorError(0, false);
    // The fault hid the reading without touching the set temperature or the drift, so the same
    // moment gives the same value again.
    EXPECT_EQ(m.Register(reg::kTemperature1, 15000), 215);

    // The offset moves the whole swing; the top of the range holds the peak.
    ASSERT_TRUE(m.SetOffset(0, -1.0));
    // 20.0 + 1.5 - 1.0 = 20.5 at the peak, and 20.0 - 1.5 - 1.0 = 17.5 at the dip.
    EXPECT_EQ(m.Register(reg::kTemperature1, 15000), 205);
    EXPECT_EQ(m.Register(reg::kTemperature1, 45000), 175);
    ASSERT_TRUE(m.SetTemperature(0, 3276.0));
    ASSERT_TRUE(m.SetOffset(0, 0.5));
    // 3276.0 + 1.5 + 0.5 = 3278.0 is more than the register can hold, so the peak stays at 3276.7.
    // The dip, 3276.0 - 1.5 + 0.5 = 3275.0, fits and is not affected.
    EXPECT_EQ(m.Register(reg::kTemperature1, 15000), 0x7FFF);
    EXPECT_EQ(m.Register(reg::kTemperature1, 45000), 32750);
}

TEST(SimModule, ReadingsCarryTheChannelsOffset) {
    const struct {
        const char* what;
        double sensor;
        double offset;
        bool sensorError;
        // The sensor's value plus the offset, in tenths, held at the ends of the 16-bit range:
        // 23.5 - 12.8 = 10.7 gives 107. The fault marker is passed on without the offset, even
        // when it was set as a temperature: -204.8 stays -2048 and does not become -2033.
        int16_t reading;
    } cases[] = {
        {"raised", 23.5, 1.5, false, 250},
        {"lowered", 23.5, -12.8, false, 107},
        {"below zero", -3.4, -1.5, false, -49},
        {"across zero", 0.5, -1.5, false, -10},
        {"no offset", 26.0, 0, false, 260},
        {"held at the top", 3276.0, 12.7, false, 32767},
        {"held at the bottom", -3276.0, -12.8, false, -32768},
        {"sensor fault", 23.5, 1.5, true, reg::kSensorError},
        {"sensor fault, negative offset", 23.5, -12.8, true, reg::kSensorError},
        {"fault marker as the sensor's own", -204.8, 1.5, false, reg::kSensorError},
    };
    for (const auto& c : cases) {
        sim::Module m;
        ASSERT_TRUE(m.SetTemperature(2, c.sensor)) << c.what;
        ASSERT_TRUE(m.SetOffset(2, c.offset)) << c.what;
        m.SetSensorError(2, c.sensorError);
        // The register is unsigned, so the cast is needed to compare it with readings below zero.
        EXPECT_EQ(static_cast<int16_t>(m.Register(reg::kTemperature1 + 2, 0)), c.reading) << c.what;
        // The offset register itself and the neighbours are left as they were.
        EXPECT_EQ(m.Register(reg::kOffset1 + 2, 0), *numbers::DegreesToTenths(c.offset) & 0xFFFF) << c.what;
        // 24.0 and 25.0 are the starting temperatures of CH2 and CH4.
        EXPECT_EQ(m.Register(reg::kTemperature1 + 1, 0), 240) << c.what;
        EXPECT_EQ(m.Register(reg::kTemperature1 + 3, 0), 250) << c.what;
    }
}

TEST(SimModule, OffsetsWrittenOnTheLineShowInTheReadings) {
    sim::Module m;
    m.PowerUp(0);
    ASSERT_TRUE(m.SetTemperature(1, 3276.7));
    ASSERT_TRUE(m.SetTemperature(2, -3276.8));
    // Offsets as large as the register holds, far past what the tool sends:
    // the sum saturates instead of wrapping to the other sign.
    EXPECT_EQ(Ask(m, "01 10 02 F8 00 03 06 00 0F 7F FF 80 00"), "01 10 02 F8 00 03");
    // CH1 reads 23.5 + 1.5 = 25.0, which is 0x00FA. CH2 and CH3 already stand at the ends of the
    // range and stay there, and CH4, which got no offset, reads its own 25.0.
    EXPECT_EQ(Ask(m, "01 03 00 28 00 04"), "01 03 08 00 FA 7F FF 80 00 00 FA");
    EXPECT_EQ(Ask(m, "01 06 02 F8 FF F1"), "01 06 02 F8 FF F1");
    // The new offset replaces the old one and is not added to it: FF F1 is -1.5, and 23.5 - 1.5 =
    // 22.0 is 0x00DC.
    EXPECT_EQ(Ask(m, "01 03 00 28 00 01"), "01 03 02 00 DC");
}

TEST(SimModule, RefusedWritesAnswerDeviceFailureAndChangeNothing) {
    // The module refuses CH2's offset (0x2F9) only.
    const struct {
        const char* what;
        const char* request;
        const char* answer;
        uint16_t address;  // a register the request is about
        uint16_t after;    // its value afterwards
    } cases[] = {
        {"single write", "01 06 02 F9 00 0F", "01 86 04", 0x02F9, 0},
        {"single write beside it", "01 06 02 FA 00 0F", "01 06 02 FA 00 0F", 0x02FA, 15},
        {"block starting at it", "01 10 02 F9 00 02 04 00 0F 00 0F", "01 90 04", 0x02FA, 0},
        {"block with it inside", "01 10 02 F8 00 03 06 00 01 00 02 00 03", "01 90 04", 0x02F8, 0},
        {"block ending at it", "01 10 02 F8 00 02 04 00 01 00 02", "01 90 04", 0x02F8, 0},
        {"block just after it", "01 10 02 FA 00 02 04 00 01 00 02", "01 10 02 FA 00 02", 0x02FB, 2},
        {"its read", "01 03 02 F9 00 01", "01 03 02 00 00", 0x02F9, 0},
        {"a read across it", "01 03 02 F8 00 03", "01 03 06 00 00 00 00 00 00", 0x02F9, 0},
        // A register that cannot be written at all says so first.
        {"read-only beside a refusal", "01 06 00 28 00 05", "01 86 02", 0x0028, 235},
    };
    // A block is taken as a whole or not at all: with 0x2F9 inside it, 0x2F8 stays 0 although a
    // write to it alone would be accepted. Each row needs a fresh module, or values from an
    // earlier row would hide a partly written block.
    for (const auto& c : cases) {
        sim::Module m;
        m.PowerUp(0);
        m.Refuse(0x02F9);
        EXPECT_EQ(Ask(m, c.request), c.answer) << c.what;
        EXPECT_EQ(m.Register(c.address, 0), c.after) << c.what;
        EXPECT_EQ(m.Register(0x02F9, 0), 0) << c.what;
    }
}

TEST(SimModule, ARefusedRestartRestartsNothingUntilRefusalsAreCleared) {
    sim::Module m;
    m.PowerUp(0);
    m.Refuse(reg::kRestart);
    m.Refuse(reg::kStationAddress);
    EXPECT_EQ(Ask(m, "01 06 00 1E 00 07"), "01 86 04");
    EXPECT_EQ(Ask(m, "01 06 00 1F 00 07"), "01 06 00 1F 00 07");
    // The restart code is right, but the register that takes it is refused, so baud row 7,
    // accepted just before, stays in its register without reaching the line.
    EXPECT_EQ(Ask(m, "01 06 00 25 5A A5", 5000), "01 86 04");
    EXPECT_EQ(m.Line().baudRow, 5) << "the refused restart left the line as it was";

    m.RefuseNone();
    EXPECT_EQ(Ask(m, "01 06 00 1E 00 07"), "01 06 00 1E 00 07");
    EXPECT_EQ(Ask(m, "01 06 00 25 5A A5", 6000), "01 06 00 25 5A A5");
    EXPECT_EQ(m.Line().station, 7);
    // Row 7 was written before the refusals were cleared and not again since, so a refused restart
    // does not lose settings that are waiting.
    EXPECT_EQ(m.Line().baudRow, 7);
}

TEST(SimModule, RegisterAddressesAsTyped) {
    const struct {
        // The whole text must be a number, decimal or with 0x or 0X in front. Signs, blanks and
        // trailing characters are refused, so 30.0 is not cut down to 30, and 1E without its
        // prefix is not taken as hex.
        const char* text;
        std::optional<uint16_t> address;
    } cases[] = {
        {"30", 30},
        {"0", 0},
        {"0x1E", 0x1E},
        {"0X2f8", 0x2F8},
        {"0x0", 0},
        {"65535", 0xFFFF},
        {"0xFFFF", 0xFFFF},
        {"65536", std::nullopt},
        {"0x10000", std::nullopt},
        {"-1", std::nullopt},
        {"+30", std::nullopt},
        {"0x", std::nullopt},
        {"0x-1", std::nullopt},
        {"1E", std::nullopt},
        {"0x1G", std::nullopt},
        {" 30", std::nullopt},
        {"30.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim::AddressByText(c.text), c.address) << '"' << c.text << '"';
}

TEST(SimOptions, SetTheModulesRegisters) {
    const struct {
        std::vector<std::string> args;
        uint16_t address;
        // What the register holds, which is not always the word typed: --baud gives a row number
        // (19200 is 6) and one stop bit is 0. Of a repeated option the last counts, and --temp and
        // --offset add up in either order: 20 + 1.5 gives 215.
        uint16_t raw;
    } cases[] = {
        {{"--addr", "7"}, reg::kStationAddress, 7},
        {{"--baud", "19200"}, reg::kBaudRate, 6},
        {{"--baud", "300"}, reg::kBaudRate, 0},
        {{"--stop", "2"}, reg::kStopBits, 2},
        {{"--stop", "2", "--stop", "1"}, reg::kStopBits, 0},
        {{"--parity", "odd"}, reg::kParity, 1},
        {{"--parity", "even"}, reg::kParity, 2},
        {{"--backlight", "0"}, reg::kBacklight, 0},
        {{"--disable", "3"}, reg::kChannelEnable1 + 2, 0},
        {{"--disable", "3"}, reg::kChannelEnable1 + 3, 1},
        {{"--offset", "2=-1.5"}, reg::kOffset1 + 1, 0xFFF1},
        {{"--temp", "8=-12.3"}, reg::kTemperature1 + 7, 0xFF85},
        {{"--temp", "1=23.5"}, reg::kTemperature1, 235},
        {{"--temp", "3=20", "--offset", "3=1.5"}, reg::kTemperature1 + 2, 215},
        {{"--offset", "3=-1.5", "--temp", "3=20"}, reg::kTemperature1 + 2, 185},
        {{"--offset", "3=1.5"}, reg::kTemperature1 + 2, 260},  // on the default 24.5
        {{"--ntc", "21.7"}, reg::kModuleTemperature, 217},
        {{"--id", "4820"}, reg::kHardwareId, 4820},
        {{"--model", "K", "--type", "18"}, reg::kSensorType, 18},
        {{"--type", "18", "--model", "K"}, reg::kSensorType, 18},  // the type is checked once the model is known
        {{"--sensor-error", "4"}, reg::kTemperature1 + 3, static_cast<uint16_t>(reg::kSensorError)},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto o = ParseSimArgs(c.args, error);
        ASSERT_TRUE(o.has_value()) << c.args[0] << ": " << error;
        // args[1] is printed too, so a row here needs at least two words.
        EXPECT_EQ(o->module.Register(c.address, 0), c.raw) << c.args[0] << " " << c.args[1];
    }
}

TEST(SimOptions, SetHowTheLineIsServed) {
    std::string error;
    const auto o = ParseSimArgs({"--com", "12", "--fault", "split", "--split-ms", "40", "--turnaround", "9", "--quiet",
                                 "--stamp", "--model", "P"},
                                error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->serve.com, 12);
    EXPECT_EQ(o->serve.fault, sim::Fault::Split);
    EXPECT_EQ(o->serve.splitMs, 40);
    EXPECT_EQ(o->serve.turnaroundMs, 9);
    EXPECT_TRUE(o->serve.quiet);
    EXPECT_TRUE(o->serve.stamp);
    EXPECT_EQ(o->module.Model(), 'P');
    EXPECT_FALSE(o->help);

    const auto plain = ParseSimArgs({}, error);
    ASSERT_TRUE(plain.has_value()) << error;
    EXPECT_EQ(plain->serve.com, 0);  // chosen later among the free ones
    EXPECT_EQ(plain->serve.fault, sim::Fault::None);
    EXPECT_FALSE(plain->serve.quiet || plain->serve.stamp);

    // Help is asked for before anything after it is looked at.
    const auto help = ParseSimArgs({"--help", "--model", "X"}, error);
    // --model X alone is refused, as the next test shows; after --help it must not turn the call
    // for help into an error.
    ASSERT_TRUE(help.has_value()) << error;
    EXPECT_TRUE(help->help);
}

TEST(SimOptions, RefuseWhatTheModuleCannotBe) {
    const struct {
        std::vector<std::string> args;
        // Compared as a whole, so a change in the wording of a message has to be made here too.
        const char* error;
    } cases[] = {
        {{"--com", "0"}, "--com takes 1 to 100"},
        {{"--com", "101"}, "--com takes 1 to 100"},
        {{"--model", "X"}, "--model takes R, P or K"},
        {{"--model", "RK"}, "--model takes R, P or K"},
        {{"--baud", "9601"}, "--baud takes one of the module's rates, e.g. 9600"},
        {{"--stop", "3"}, "--stop takes 1 or 2"},
        {{"--parity", "mark"}, "--parity takes none, odd or even"},
        {{"--disable", "9"}, "--disable takes a channel 1 to 8"},
        {{"--sensor-error", "0"}, "--sensor-error takes a channel 1 to 8"},
        {{"--also-station", "248"}, "--also-station takes 1 to 247"},
        {{"--temp", "23.5"}, "expected CH=VALUE, got 23.5"},
        {{"--offset", "9=1"}, "channel must be 1 to 8: 9=1"},
        {{"--temp", "1=4000"}, "degrees the module cannot hold: 1=4000"},
        {{"--ntc", "-5000"}, "--ntc takes degrees the module can hold"},
        {{"--drift", "4000"}, "--drift takes degrees the module can hold"},
        {{"--fault", "loud"}, "unknown fault loud"},
        {{"--refuse", "0x10000"}, "--refuse takes a register address 0 to 65535, or 0x0 to 0xFFFF"},
        {{"--refuse", "-1"}, "--refuse takes a register address 0 to 65535, or 0x0 to 0xFFFF"},
        {{"--model", "K", "--type", "1"}, "sensor-type code 1 does not exist for model K"},
        {{"--no-such-option"}, "unknown option"},
        {{"--quiet", "stray"}, "unexpected argument stray"},
    };
    for (const auto& c : cases) {
        // Declared anew for each row, so a message left by the row before cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(ParseSimArgs(c.args, error).has_value()) << c.args[0];
        EXPECT_EQ(error, c.error) << c.args[0];
    }
}

TEST(SimOptions, OtherStationsShareTheLine) {
    std::string error;
    const auto o = ParseSimArgs(
        {"--model", "K", "--id", "100", "--temp", "1=31.2", "--also-station", "7", "--also-station", "30"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    std::vector<sim::Module> modules = sim::ModulesOnLine(*o);
    // The loop below uses the same index for expected, so a different number of modules must end
    // the test here.
    ASSERT_EQ(modules.size(), 3u);
    const struct {
        int station;
        // The first module keeps the given ID and the others add their station to it: 100 + 7 =
        // 107 and 100 + 30 = 130. Model and temperature are the same for the three.
        uint16_t id;
    } expected[] = {{1, 100}, {7, 107}, {30, 130}};
    for (size_t i = 0; i < modules.size(); ++i) {
        sim::Module& m = modules[i];
        m.PowerUp(0);
        EXPECT_EQ(m.Line().station, expected[i].station) << i;
        EXPECT_EQ(m.Register(reg::kHardwareId, 0), expected[i].id) << i;
        EXPECT_EQ(m.Model(), 'K') << i;
        EXPECT_EQ(m.Register(reg::kTemperature1, 0), 312) << i;
    }
    // 0x6B is 107, the ID of station 7. This module was made from the options of station 1, yet it
    // must no longer answer to that address.
    EXPECT_EQ(Ask(modules[1], "07 03 00 21 00 01"), "07 03 02 00 6B");
    EXPECT_EQ(Ask(modules[1], "01 03 00 21 00 01"), "none");
}

TEST(SimOptions, RefusalsReachEveryStation) {
    std::string error;
    // One address in hex and one in decimal, to show that --refuse takes both and that a second
    // one adds to the first.
    const auto o = ParseSimArgs({"--refuse", "0x2F9", "--refuse", "39", "--also-station", "7"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    std::vector<sim::Module> modules = sim::ModulesOnLine(*o);
    ASSERT_EQ(modules.size(), 2u);
    const char* stations[] = {"01", "07"};
    for (size_t i = 0; i < modules.size(); ++i) {
        sim::Module& m = modules[i];
        m.PowerUp(0);
        const std::string s = stations[i];
        EXPECT_EQ(Ask(m, s + " 06 02 F9 00 0F"), s + " 86 04");
        EXPECT_EQ(Ask(m, s + " 06 00 27 00 00"), s + " 86 04");  // 39 is the backlight
        // The register next to the refused offset still takes a write, so just the named addresses
        // are refused.
        EXPECT_EQ(Ask(m, s + " 06 02 F8 00 0F"), s + " 06 02 F8 00 0F");
    }
}

}  // namespace
