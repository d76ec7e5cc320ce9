// Configurations whose names a broker would refuse or a reader would
// misread, each with where the refusal must point: shared by the parser's
// tests and the program's, so that --check-config and the start are seen
// to refuse the same files.
#pragma once

#include <string>
#include <vector>

namespace mqttnamecases {

struct BadName {
    std::string text;  // a whole configuration file
    int line;
    const char* key;
    const char* fragment;  // in the message
};

inline const std::string kBus = "[b]\nport = COM1\nstations = 1:a\n";

inline std::vector<BadName> BadNames() {
    const auto mqtt = [](const std::string& key, const std::string& value) {
        return "[mqtt]\n" + key + " = " + value + "\n" + kBus;
    };
    return {
        {mqtt("prefix", "$SYS/x"), 2, "prefix", "starts with $"},
        {mqtt("discovery_prefix", "$share"), 2, "discovery_prefix", "starts with $"},
        {mqtt("prefix", "plant/\xEF\xBF\xBF"), 2, "prefix", "noncharacter (U+FFFF) at byte 7"},
        {mqtt("prefix", "\xEF\xBF\xBE"), 2, "prefix", "noncharacter (U+FFFE) at byte 1"},
        {mqtt("prefix", "a\xEF\xB7\x90"), 2, "prefix", "noncharacter (U+FDD0) at byte 2"},
        {mqtt("prefix", "a\xF0\x9F\xBF\xBE"), 2, "prefix", "noncharacter (U+1FFFE) at byte 2"},
        {mqtt("prefix", "a\x1b[0m"), 2, "prefix", "control character (U+001B) at byte 2"},
        {mqtt("prefix", "a/+/b"), 2, "prefix", "wildcard +"},
        {mqtt("prefix", "a/#"), 2, "prefix", "wildcard #"},
        {mqtt("prefix", "a//b"), 2, "prefix", "an empty level"},
        {mqtt("client_id", "cab\xEF\xBF\xBF"), 2, "client_id", "noncharacter (U+FFFF) at byte 4"},
        {mqtt("client_id",
              "cab\xE2\x80\x8B"
              "3"),
         2, "client_id", "zero-width character (U+200B) at byte 4"},
        {mqtt("username", "\xEF\xB7\x90op"), 2, "username", "noncharacter (U+FDD0) at byte 1"},
        {mqtt("username", "op\xE2\x81\xA7"), 2, "username", "bidirectional control (U+2067) at byte 3"},
        {"[mqtt]\n[b]\nport = COM1\nstations = 1:ab\xE2\x80\xAE"
         "cd\n",
         4, "stations", "bidirectional control (U+202E) at byte 3"},
        {mqtt("prefix", "plant/caf\xE9"), 2, "prefix", "not valid UTF-8 at byte 10"},
        // '/' written in two bytes, which a careless decoder takes as a level.
        {mqtt("prefix",
              "a\xC0\xAF"
              "b"),
         2, "prefix", "not valid UTF-8 at byte 2"},
        {mqtt("client_id", "\xE0\x80\xAF"), 2, "client_id", "not valid UTF-8 at byte 1"},
    };
}

// Names every broker takes: levels and ids in any script.
inline const std::string kGoodNames =
    "[mqtt]\nprefix = \xE5\xB7\xA5\xE5\x8E\x82/\xD0\xB7\xD0\xB0\xD0\xB2\xD0\xBE\xD0\xB4/\xF0\x9F\x94\xA5\n"
    "discovery_prefix = ha/\xE5\xB7\xA5\xE5\x8E\x82\nclient_id = \xD1\x88\xD0\xBA\xD0\xB0\xD1\x84-3\n"
    "username = \xE6\x93\x8D\xE4\xBD\x9C\xE5\x91\x98\n" +
    kBus;

}  // namespace mqttnamecases
