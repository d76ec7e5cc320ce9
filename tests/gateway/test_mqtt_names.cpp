// What the broker is given as a name: the code points at each edge of what
// is refused, the shapes a topic may not take, and the characters that make
// one name read as another.
#include <gtest/gtest.h>

#include <string>

#include "gateway/mqttnames.h"

namespace {

using namespace gateway::mqttnames;

// A code point as UTF-8.
std::string Utf8(unsigned c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Each edge of each refused range, and its neighbours outside it: text may
// hold the lookalikes, a name may not.
TEST(MqttNames, EachRefusedRangeEndsWhereItShould) {
    const struct {
        unsigned c;
        const char* asText;  // "" when text may hold it
        const char* asName;  // "" when a name may hold it
    } cases[] = {
        {0x00, "control character", "control character"},
        {0x1F, "control character", "control character"},
        {0x20, "", ""},
        {0x7E, "", ""},
        {0x7F, "control character", "control character"},
        {0x9F, "control character", "control character"},
        {0xA0, "", ""},
        {0x061B, "", ""},
        {0x061C, "", "bidirectional control"},
        {0x200A, "", ""},
        {0x200B, "", "zero-width character"},
        {0x200D, "", "zero-width character"},
        {0x200E, "", "bidirectional control"},
        {0x200F, "", "bidirectional control"},
        {0x2010, "", ""},
        {0x2029, "", ""},
        {0x202A, "", "bidirectional control"},
        {0x202E, "", "bidirectional control"},
        {0x202F, "", ""},
        {0x205F, "", ""},
        {0x2060, "", "zero-width character"},
        {0x2065, "", ""},
        {0x2066, "", "bidirectional control"},
        {0x2069, "", "bidirectional control"},
        {0x206A, "", ""},
        {0xFDCF, "", ""},
        {0xFDD0, "noncharacter", "noncharacter"},
        {0xFDEF, "noncharacter", "noncharacter"},
        {0xFDF0, "", ""},
        {0xFEFF, "", "zero-width character"},
        {0xFFFD, "", ""},
        {0xFFFE, "noncharacter", "noncharacter"},
        {0xFFFF, "noncharacter", "noncharacter"},
        {0x10000, "", ""},
        {0x1FFFD, "", ""},
        {0x1FFFE, "noncharacter", "noncharacter"},
        {0x1FFFF, "noncharacter", "noncharacter"},
        {0x20000, "", ""},
        {0xEFFFF, "noncharacter", "noncharacter"},
        {0x10FFFD, "", ""},
        {0x10FFFE, "noncharacter", "noncharacter"},
        {0x10FFFF, "noncharacter", "noncharacter"},
    };
    for (const auto& c : cases) {
        const std::string text = "ab" + Utf8(c.c) + "c";
        SCOPED_TRACE(std::to_string(c.c));
        const std::string asText = CheckText(text, 64);
        const std::string asName = CheckName(text, 64);
        if (*c.asText == '\0')
            EXPECT_EQ(asText, "");
        else
            EXPECT_NE(asText.find(std::string(c.asText) + " (U+"), std::string::npos) << asText;
        if (*c.asName == '\0') {
            EXPECT_EQ(asName, "");
            continue;
        }
        EXPECT_NE(asName.find(std::string(c.asName) + " (U+"), std::string::npos) << asName;
        EXPECT_NE(asName.find(") at byte 3"), std::string::npos) << asName;
    }
}

TEST(MqttNames, OnlyWellFormedUtf8IsText) {
    const struct {
        std::string text;
        const char* said;  // "" when good
    } cases[] = {
        {"\xE5\xB7\xA5\xE5\x8E\x82 \xD0\xB7\xD0\xB0\xD0\xB2\xD0\xBE\xD0\xB4 \xF0\x9F\x94\xA5", ""},
        {"a\xC0\xAF", "not valid UTF-8 at byte 2"},             // '/' in two bytes
        {"\xE0\x80\xAF", "not valid UTF-8 at byte 1"},          // '/' in three
        {"\xF0\x80\x80\xAF", "not valid UTF-8 at byte 1"},      // '/' in four
        {"\xC2\x80", "control character (U+0080)"},             // the shortest two bytes
        {"\xED\x9F\xBF", ""},                                   // U+D7FF
        {"\xED\xA0\x80", "not valid UTF-8 at byte 1"},          // a surrogate
        {"\xEE\x80\x80", ""},                                   // U+E000
        {"\xF4\x90\x80\x80", "not valid UTF-8 at byte 1"},      // past U+10FFFF
        {"ab\xE2\x82", "not valid UTF-8 at byte 3"},            // cut short
        {"a\x80", "not valid UTF-8 at byte 2"},                 // a lone continuation
        {"\xF8\x88\x80\x80\x80", "not valid UTF-8 at byte 1"},  // five bytes
        {std::string("a\0b", 3), "control character (U+0000) at byte 2"},
    };
    for (const auto& c : cases) {
        const std::string said = CheckText(c.text, 64);
        if (*c.said == '\0')
            EXPECT_EQ(said, "") << c.text;
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << c.text << ": " << said;
    }
    EXPECT_EQ(CheckText(std::string(64, 'x'), 64), "");
    EXPECT_EQ(CheckText(std::string(65, 'x'), 64), "longer than 64 bytes (65)");
    // Bytes, not characters: four of these are twelve bytes.
    EXPECT_NE(CheckText("\xE5\xB7\xA5\xE5\xB7\xA5\xE5\xB7\xA5\xE5\xB7\xA5", 11).find("longer than 11"),
              std::string::npos);
}

TEST(MqttNames, TopicsTheGatewayPublishesToHoldNoWildcardOrEmptyLevel) {
    const struct {
        std::string prefix;
        const char* said;  // "" when good
    } prefixes[] = {
        {"trm4820", ""},
        {"plant/hall 3/trm4820", ""},
        {"\xE5\xB7\xA5\xE5\x8E\x82/\xF0\x9F\x94\xA5", ""},
        {"a$/b", ""},  // only a leading $ is the broker's
        {"x/$SYS", ""},
        {"$SYS/x", "starts with $"},
        {"$", "starts with $"},
        {"", "an empty level"},
        {"/a", "an empty level"},
        {"a/", "an empty level"},
        {"a//b", "an empty level"},
        {"/", "an empty level"},
        {"a/+/b", "the wildcard +"},
        {"a+b", "the wildcard +"},
        {"a/#", "the wildcard #"},
        {"#", "the wildcard #"},
        {"a/b\xE2\x80\xAE", "bidirectional control (U+202E) at byte 4"},
    };
    for (const auto& c : prefixes) {
        const std::string said = CheckTopicPrefix(c.prefix, 1024);
        if (*c.said == '\0')
            EXPECT_EQ(said, "") << c.prefix;
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << c.prefix << ": " << said;
    }
    const struct {
        std::string level;
        const char* said;
    } levels[] = {
        {"boiler", ""},
        {"\xD0\xBA\xD0\xBE\xD1\x82\xD1\x91\xD0\xBB", ""},
        {"", "an empty level"},
        {"a/b", "holds /"},
        {"a+", "the wildcard +"},
        {"#", "the wildcard #"},
        {"a\xE2\x80\x8B"
         "b",
         "zero-width character (U+200B)"},
        {std::string(65, 'a'), "longer than 64 bytes"},
    };
    for (const auto& c : levels) {
        const std::string said = CheckTopicLevel(c.level, 64);
        if (*c.said == '\0')
            EXPECT_EQ(said, "") << c.level;
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << c.level << ": " << said;
    }
}

// The client id and the user name are names: neither may read as another.
// A client id may hold what a topic may not: it is never a topic.
TEST(MqttNames, ClientIdsAndUserNamesAreNames) {
    EXPECT_EQ(CheckClientId("cabinet-3/a+b#", 256), "");
    EXPECT_EQ(CheckClientId(" cabinet 3 ", 256), "");
    EXPECT_EQ(CheckClientId("", 256), "wanted a client id");
    EXPECT_NE(CheckClientId("cab\xEF\xBF\xBF", 256).find("noncharacter (U+FFFF)"), std::string::npos);
    EXPECT_NE(CheckClientId("\xE2\x81\xA6"
                            "cab",
                            256)
                  .find("bidirectional control (U+2066)"),
              std::string::npos);
    EXPECT_NE(CheckClientId(std::string(257, 'c'), 256).find("longer than 256"), std::string::npos);
    EXPECT_EQ(CheckUserName("", 1024), "") << "no user name: no login";
    EXPECT_EQ(CheckUserName("\xE6\x93\x8D\xE4\xBD\x9C\xE5\x91\x98", 1024), "");
    EXPECT_NE(CheckUserName("op\xEF\xBB\xBF", 1024).find("zero-width character (U+FEFF)"), std::string::npos);
    // What a set's id may not hold, whatever its length.
    EXPECT_EQ(CheckLookalike("job-\xF0\x9F\x94\xA5"), "");
    EXPECT_NE(CheckLookalike(std::string(300, 'a') + "\xE2\x80\x8F").find("(U+200F) at byte 301"), std::string::npos);
}

}  // namespace
