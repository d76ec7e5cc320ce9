#include <gtest/gtest.h>

#include "module/registers.h"
#include "sim/module.h"
#include "tests/support/fakes.h"

namespace {

std::string Ask(sim::Module& m, const std::string& request, uint64_t nowMs = 0) {
    const auto answer = m.Handle(Framed(request), nowMs);
    if (!answer)
        return "none";
    EXPECT_TRUE(rtu::CheckCRC(*answer, static_cast<int16_t>(answer->size())));
    return rtu::GetHEXString(ByteArray(answer->begin(), answer->end() - 2));
}

TEST(SimModule, AnswersLikeAModule) {
    sim::Module m;
    m.PowerUp(0);
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {"01 03 00 28 00 01", "01 03 02 00 EB"},
        {"00 03 00 28 00 01", "00 03 02 00 EB"},  // station 0 is answered too
        {"02 03 00 28 00 01", "none"},
        {"01 03 00 24 00 01", "01 83 02"},         // no register there
        {"01 03 00 2F 00 02", "01 83 02"},         // runs past the temperatures
        {"01 04 00 28 00 01", "01 84 01"},
        {"01 06 00 28 00 05", "01 86 02"},         // read-only
        {"01 06 00 27 00 00", "01 06 00 27 00 00"},
        {"01 03 00 27 00 01", "01 03 02 00 00"},
        {"01 10 02 F8 00 02 04 00 0F FF F1", "01 10 02 F8 00 02"},
        {"01 03 02 F8 00 02", "01 03 04 00 0F FF F1"},
        {"01 10 02 F8 00 02 03 00 0F FF", "01 90 03"},
        {"01 06 00 25 00 00", "01 86 03"},         // not the restart code
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(m, c.request), c.answer) << c.request;
    ByteArray bad = Framed("01 03 00 28 00 01");
    bad.back() ^= 1;
    EXPECT_FALSE(m.Handle(bad, 0).has_value());
}

TEST(SimModule, LineSettingsChangeAtRestartAndReset) {
    sim::Module m;
    m.PowerUp(0);
    EXPECT_EQ(Ask(m, "01 06 00 1E 00 07"), "01 06 00 1E 00 07");
    EXPECT_EQ(Ask(m, "01 06 00 1F 00 07"), "01 06 00 1F 00 07");
    EXPECT_EQ(m.Line().station, 1);
    EXPECT_EQ(m.Line().baudRow, 5);
    EXPECT_EQ(Ask(m, "01 06 00 25 " + std::string("5A A5"), 5000), "01 06 00 25 5A A5");
    EXPECT_EQ(m.Line().station, 7);
    EXPECT_EQ(m.Line().baudRow, 7);
    EXPECT_EQ(Ask(m, "01 03 00 28 00 01", 5000), "none");

    // Within two seconds of the restart the reset is taken...
    EXPECT_EQ(Ask(m, "07 06 01 09 A5 5A", 6900), "07 06 01 09 A5 5A");
    EXPECT_EQ(m.Line().station, 1);
    EXPECT_EQ(m.Line().baudRow, 5);
    // ...later it is refused.
    EXPECT_EQ(Ask(m, "01 06 01 09 A5 5A", 7100), "01 86 04");
}

TEST(SimModule, SensorErrorsAndModels) {
    sim::Module m;
    m.PowerUp(0);
    m.SetSensorError(3, true);
    EXPECT_EQ(Ask(m, "01 03 00 2B 00 01"), "01 03 02 F8 00");
    EXPECT_TRUE(m.SetModel('K'));
    EXPECT_EQ(Ask(m, "01 03 00 DC 00 01"), "01 03 02 00 10");
    EXPECT_FALSE(m.SetModel('X'));
    EXPECT_EQ(sim::FaultByName("split"), sim::Fault::Split);
    EXPECT_FALSE(sim::FaultByName("loud").has_value());
}

}  // namespace
