// What the monitor pane's parts share: how its text is packed, the margin
// it is drawn with, and UTF-8 read one character at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace monitortext {

// Lines are packed into chunks of this size, so the text never moves once
// written: a full chunk is left as it is and the next one started.
inline constexpr size_t kChunkBytes = 64 * 1024;
// Space between the frame and the text, as a text edit leaves it.
inline constexpr int kMargin = 4;
inline constexpr int kAutoScrollMs = 50;
// Where the choice of times on the lines is kept, beside the window's others.
inline constexpr char kTimeSection[] = "Config";
inline constexpr char kTimeKey[] = "MonitorTime";

// The character at i of valid UTF-8, and the length of its sequence.
inline char32_t DecodeAt(std::string_view s, size_t i, int* length) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    const int n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = lead & (0x3F >> (n - 1));
    int k = 1;
    for (; k < n && i + k < s.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    *length = k;
    return c;
}

// UTF-16 units of valid UTF-8: one per character, two for one beyond U+FFFF.
inline int Utf16Units(std::string_view s) {
    int units = 0;
    for (const char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

inline bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

}  // namespace monitortext
