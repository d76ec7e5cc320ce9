// Numbers under a user's locale. The programs call setlocale(LC_ALL, ""), so
// under a decimal-comma locale every C conversion of a fraction would take and
// show ",". The boxes, the command line and the simulator take and show "."
// in every locale, and refuse "1,5" rather than read it as 1 or 15.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "module/numbers.h"
#include "module/registers.h"
#include "sim/options.h"
#include "tests/support/cliprocess.h"
#include "tests/support/simargs.h"
#include "tests/support/simprocess.h"
#include "tests/support/window.h"

namespace {

// Sets an environment variable for child processes started meanwhile.
class ScopedEnv {
public:
    // Keeps the pointer in name_, not a copy of the text, so the name has to outlive this object;
    // a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string before setenv runs, because the memory getenv points to may change
        // once the variable is set.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    // A variable that was unset before is removed again rather than left as an empty string, which
    // a program could tell apart from unset.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set at all; a variable set to "" is held as an empty string.
    std::optional<std::string> old_;
};

// Each test runs with the process (C library and Qt) in one of these locales,
// both of which write a fraction with a comma.
class UnderLocale : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // With nullptr setlocale only asks. Its answer is copied because a later setlocale may
        // overwrite it, and taken before the skip below because gtest runs TearDown after a
        // skipped SetUp too.
        savedC_ = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, GetParam()))
            GTEST_SKIP() << GetParam() << " cannot be set on this machine; scripts/deps.sh build generates it";
        // Without the comma the cases below would pass on any code.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << GetParam();
        // Qt's default locale does not follow later setlocale calls, so it is set on its own. The
        // section call cuts "de_DE.UTF-8" at the point and leaves "de_DE".
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()).section('.', 0, 0)));
        ASSERT_EQ(QLocale().decimalPoint(), ",");
    }
    void TearDown() override {
        std::setlocale(LC_ALL, savedC_.c_str());
        QLocale::setDefault(savedQt_);
    }

private:
    std::string savedC_;
    // Default-constructed along with the fixture, before SetUp changes anything, so it holds the
    // default that TearDown puts back.
    QLocale savedQt_;
};

INSTANTIATE_TEST_SUITE_P(Locales, UnderLocale, ::testing::Values("de_DE.UTF-8", "ru_RU.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // gtest takes only letters, digits and underscores in these names, so
                             // "de_DE.UTF-8" is cut to "de_DE".
                             return std::string(info.param).substr(0, 5);
                         });

TEST_P(UnderLocale, ModuleNumbersTakeAndShowAPoint) {
    // "1e-400" is too small for a double: it reads as zero, as it always did.
    const struct {
        const char* text;
        // An empty value means the text is refused, which is different from a value of 0: "1e999"
        // overflows and is refused, "1e-400" gives 0.
        std::optional<double> value;
    } parsed[] = {
        {"-1.5", -1.5}, {"+1.5", 1.5}, {" 12.75 ", 12.75}, {"2.5E-1", 0.25}, {".5", 0.5},   {"1,5", {}},
        {"-1,5", {}},   {"1.5,0", {}}, {"1.000,5", {}},    {"1e999", {}},    {"1e-400", 0},
    };
    for (const auto& c : parsed)
        EXPECT_EQ(numbers::ParseNumber(c.text), c.value) << '"' << c.text << '"';

    // Halves of a tenth go away from zero: 0.25 is 2.5 tenths and gives 3, -1.05 is -10.5 and
    // gives -11. Station numbers are rounded to whole ones and written as hex bytes: 300.6 becomes
    // 301, which is 01 2D.
    EXPECT_EQ(numbers::OffsetTenths("-1.5"), int16_t{-15});
    EXPECT_EQ(numbers::OffsetTenths("0.25"), int16_t{3});
    EXPECT_EQ(numbers::OffsetTenths("-1.05"), int16_t{-11});
    EXPECT_EQ(numbers::NumberTenths(0.15), int16_t{2});
    EXPECT_EQ(numbers::StationToken("3.5").value_or("none"), "04");
    EXPECT_EQ(numbers::StationAddressBytes("300.6").value_or("none"), "01 2D");

    // -5 is here because its whole part is 0, which has no sign of its own to show; 250 because a
    // fraction of zero is dropped.
    const struct {
        int tenths;
        const char* text;
    } shown[] = {{235, "23.5"}, {-34, "-3.4"}, {-5, "-0.5"}, {250, "25"}, {-32768, "-3276.8"}, {1, "0.1"}};
    for (const auto& c : shown)
        EXPECT_EQ(numbers::TemperatureText(c.tenths), c.text) << c.tenths;
}

TEST_P(UnderLocale, SimulatorOptionsTakeAPoint) {
    const struct {
        std::vector<std::string> args;
        uint16_t address;
        int16_t tenths;
    } taken[] = {
        {{"--temp", "2=-3.4"}, reg::kTemperature1 + 1, -34},
        {{"--offset", "3=1.5"}, reg::kOffset1 + 2, 15},
        {{"--ntc", "19.5"}, reg::kModuleTemperature, 195},
    };
    for (const auto& c : taken) {
        std::string error;
        const auto o = ParseSimArgs(c.args, error);
        ASSERT_TRUE(o.has_value()) << c.args[1] << ": " << error;
        // The cast reads the register's 16 bits as signed: FF DE is -34, not 65502.
        EXPECT_EQ(static_cast<int16_t>(o->module.Register(c.address, 0)), c.tenths) << c.args[1];
    }
    std::string error;
    const auto drifting = ParseSimArgs({"--drift", "0.5", "--temp", "1=20"}, error);
    ASSERT_TRUE(drifting.has_value()) << error;
    // A quarter of the minute-long swing in: 20 + 0.5 degrees.
    EXPECT_EQ(drifting->module.Register(reg::kTemperature1, 15000), 205);

    // A comma is no decimal point here, and a point is no thousands separator.
    const std::vector<std::string> refused[] = {
        {"--temp", "2=1,5"}, {"--offset", "3=-1,5"}, {"--ntc", "19,5"}, {"--drift", "0,5"},
        {"--id", "4.820"},   {"--addr", "1,5"},      {"--com", "5,0"},  {"--temp", "2,0=1"},
    };
    for (const auto& args : refused) {
        // Emptied on each round, so that a message left by the previous refusal cannot pass for
        // this one's.
        error.clear();
        EXPECT_FALSE(ParseSimArgs(args, error).has_value()) << args[0] << " " << args[1];
        EXPECT_FALSE(error.empty()) << args[0] << " " << args[1];
    }
}

// Hides the global Cli inside this namespace, hence the :: in the call. The simulator's port
// arguments go ahead of the command's own.
CliRun Cli(const SimProcess& sim, QStringList args, const char* locale) {
    return ::Cli(sim.PortArgs() << args, CliEnv::Locale(locale));
}

// A parse error fails the test but does not stop it: the caller gets an empty object, whose
// missing keys read as 0, false or an empty array.
QJsonObject Json(const CliRun& r) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << r.out;
    return doc.object();
}

TEST_P(UnderLocale, CommandLineWritesAndShowsAPoint) {
    // Set before the simulator starts, since a child process takes its environment at the start.
    const ScopedEnv simLocale("LC_ALL", GetParam());
    SimProcess sim({"--temp", "2=-3.4", "--ntc", "19.5"});
    ASSERT_GT(sim.Port(), 0);
    ASSERT_TRUE(sim.Command("temp 3 -7.5"));
    EXPECT_FALSE(sim.Command("temp 3 1,5"));  // nor is it read as 1
    EXPECT_FALSE(sim.Command("ntc 1,5"));

    // The rows share one simulator and depend on their order: the -1.5 written first shows in the
    // later reads. CH1=0.0 in the offsets read also shows that the refused eight-value write did
    // not store its valid first value, 0.5.
    const struct {
        QStringList args;
        int exitCode;
        // Looked for anywhere in the output; "" matches any output, so the refused rows rest on
        // the exit code alone.
        const char* out;
    } runs[] = {
        {{"write", "offset", "2", "-1.5"}, 0, "wrote -1.5, read back -1.5: taken"},
        {{"read", "offset", "2"}, 0, "offset_ch2: -1.5"},
        {{"write", "offset", "2", "1,5"}, 2, ""},
        {{"write", "offsets", "0.5", "0", "0", "0", "0", "0", "0", "-1,5"}, 2, ""},
        {{"read", "offsets"}, 0, "offsets: CH1=0.0 CH2=-1.5 CH3=0.0"},
        {{"read", "temps"}, 0, "temperatures: CH1=23.5 CH2=-4.9 CH3=-7.5 CH4=25.0"},  // CH2 -3.4 - 1.5
        {{"read", "ntc"}, 0, "module_temperature: 19.5"},
    };
    for (const auto& c : runs) {
        const CliRun r = Cli(sim, c.args, GetParam());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args.join(' ').toStdString() << ": " << r.out;
    }

    // Read before channel 4 gets its offset below, as offsets count towards the temperatures
    // shown: CH4 is still 25.0 here.
    const QJsonObject temps = Json(Cli(sim, {"--json", "read", "temps"}, GetParam()));
    const double expected[] = {23.5, -4.9, -7.5, 25.0, 25.5, 26.0, 26.5, 27.0};
    const QJsonArray list = temps["temperatures"].toArray();
    ASSERT_EQ(list.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(list[i].toDouble(), expected[i]) << "CH" << i + 1;

    const QJsonObject write = Json(Cli(sim, {"--json", "write", "offset", "4", "-0.5"}, GetParam()));
    EXPECT_DOUBLE_EQ(write["value"].toDouble(), -0.5);
    EXPECT_DOUBLE_EQ(write["read_back"].toDouble(), -0.5);
    EXPECT_TRUE(write["taken"].toBool());
    EXPECT_DOUBLE_EQ(Json(Cli(sim, {"--json", "read", "ntc"}, GetParam()))["module_temperature"].toDouble(), 19.5);
}

TEST_P(UnderLocale, WindowBoxesTakeAndShowAPoint) {
    // The bytes carry the rounded value: -1.5 is -15 tenths, FF F1; station 3.5 becomes 4, the
    // first byte of the request; 30.6 becomes 31, 00 1F.
    const struct {
        const char* name;
        const char* box;
        const char* text;
        const char* button;
        const char* sent;  // nullptr: refused, nothing is written
    } writes[] = {
        {"offset", "just1", "-1.5", "Command3", "00 06 02 F8 FF F1"},
        {"offset with a comma", "just1", "1,5", "Command3", nullptr},
        {"station rounds half to even", "Slaveaddr", "3.5", "Command8", "04 03 00 28 00 01"},
        {"station with a comma", "Slaveaddr", "3,5", "Command8", nullptr},
        {"station address", "fhGPRSaddr", "30.6", "Command21", "00 06 00 1E 00 1F"},
    };
    for (const auto& c : writes) {
        // A new window for each case, so that the single message box expected of a refusal cannot
        // come from an earlier one.
        WindowRig rig;
        rig.Load();
        rig.Open();
        rig.SetText(c.box, c.text);
        // Counted just before the click, so that anything written while loading and opening is
        // left out.
        const size_t before = rig.lib.Writes().size();
        rig.Click(c.button);
        if (c.sent) {
            ASSERT_EQ(rig.lib.Writes().size(), before + 1) << c.name;
            EXPECT_EQ(rig.LastWrite(), "write 1 " + rtu::GetHEXString(Framed(c.sent))) << c.name;
        } else {
            EXPECT_EQ(rig.lib.Writes().size(), before) << c.name;
            // Stops the test here if no box came up, since the next line reads the first one.
            ASSERT_EQ(rig.boxes.shown.size(), 1u) << c.name;
            EXPECT_EQ(rig.boxes.shown[0].text, "请先输入正确的数据值\r\n") << c.name;
        }
    }

    WindowRig rig;
    rig.Load();
    rig.Open();
    rig.Click("Command12");  // all eight temperatures
    // After station, function and the byte count 10 (16 in hex) come eight signed words in tenths:
    // 00 EB is 235, shown as 23.5, and F8 01 is -2047, shown as -204.7.
    rig.Answer(Framed("00 03 10 00 EB FF DE 00 FA FF FB 00 01 F8 01 03 E8 00 00"));
    const char* temps[] = {"23.5", "-3.4", "25", "-0.5", "0.1", "-204.7", "100", "0"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.Text("CH" + std::to_string(i + 1)), temps[i]) << "CH" << i + 1;

    rig.Click("Command22");  // all eight offsets
    // 00 7F and FF 80 are 127 and -128 tenths, the two ends of the offset range -12.8 to 12.7.
    rig.Answer(Framed("00 03 10 FF F1 00 7F 00 00 00 00 00 00 00 00 00 00 FF 80"));
    const char* offsets[] = {"-1.5", "12.7", "0", "0", "0", "0", "0", "-12.8"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.Text("just" + std::to_string(i + 1)), offsets[i]) << "offset " << i + 1;
}

}  // namespace
