#include "module/numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "rtu/codec.h"

namespace numbers {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as printf would write it in the C locale: to_chars takes no locale.
std::string DecimalText(double value, std::chars_format format, int precision) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, format, precision);
    return error == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

// The text is checked by hand against the accepted grammar and only then given to strtod_l, which
// on its own would also take hex, "inf" and trailing characters.
std::optional<double> ParseNumber(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    const std::string s = text.substr(begin, end - begin);

    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "-" do
    // not.
    if (digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    // strtod in the C locale whatever setlocale() chose: too large for a
    // double is infinite and refused, too small reads as zero.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    const double value = strtod_l(s.c_str(), nullptr, c);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int32_t> RoundToInt32(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = std::nearbyint(value);  // default mode rounds halves to even
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined; both int32 limits are exact as doubles.
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(r);
}

namespace {

// A box that holds a number, rounded to a whole one.
std::optional<int32_t> RoundedBox(const std::string& text) {
    const auto value = ParseNumber(text);
    return value ? RoundToInt32(*value) : std::nullopt;
}

}  // namespace

std::optional<std::string> StationToken(const std::string& slaveaddrText) {
    const auto n = RoundedBox(slaveaddrText);
    return n ? std::optional<std::string>(rtu::HexByte(*n)) : std::nullopt;
}

std::optional<long> ParseWhole(const std::string& text, long low, long high) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus but no plus, so the plus is skipped here; "+-5" is refused, as it
    // would otherwise read as -5.
    if (first != last && *first == '+' && ++first != last && *first == '-')
        return std::nullopt;
    long value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<int16_t> DegreesToTenths(double degrees) {
    // 0.25 degrees becomes 2.5 and rounds to 2; 0.75 becomes 7.5 and rounds to 8.
    const double v = std::nearbyint(degrees * 10.0);
    // Written as a negated test so that NaN, which fails both comparisons, is refused too.
    if (!(v >= -32768.0 && v <= 32767.0))
        return std::nullopt;
    return static_cast<int16_t>(v);
}

std::optional<int16_t> TypedTenths(const std::string& text) {
    // ParseNumber has checked the form and that the number is finite, so
    // what follows only walks a well-formed text.
    if (!ParseNumber(text))
        return std::nullopt;
    size_t i = 0;
    while (IsBlank(text[i]))
        ++i;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-')
        ++i;
    // The digits without the point, and how many of them stand before it.
    std::string digits;
    std::optional<long> point;
    for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
        if (text[i] == '.')
            point = static_cast<long>(digits.size());
        else
            digits += text[i];
    }
    long before = point.value_or(static_cast<long>(digits.size()));
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool down = text[i] == '-';
        if (text[i] == '+' || text[i] == '-')
            ++i;
        long exponent = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);  // far past any 16-bit tenths
        before += down ? -exponent : exponent;
    }
    const size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, lead);
    before -= static_cast<long>(lead);
    if (digits.empty())
        return int16_t{0};
    // The tenths are the digits up to one past the point; the next one
    // decides, 5 or more rounding the magnitude up: half away from zero.
    const long kept = before + 1;
    if (kept > 6)
        return std::nullopt;
    long tenths = 0;
    for (long k = 0; k < kept; ++k)
        tenths = tenths * 10 + (k < static_cast<long>(digits.size()) ? digits[static_cast<size_t>(k)] - '0' : 0);
    const char next = kept >= 0 && kept < static_cast<long>(digits.size()) ? digits[static_cast<size_t>(kept)] : '0';
    if (next >= '5')
        ++tenths;
    if (negative)
        tenths = -tenths;
    if (tenths < std::numeric_limits<int16_t>::min() || tenths > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(tenths);
}

std::optional<int16_t> NumberTenths(double degrees) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, degrees);  // shortest round trip
    return error == std::errc() ? TypedTenths(std::string(text, end)) : std::nullopt;
}

std::optional<int16_t> OffsetTenths(const std::string& text) { return TypedTenths(text); }

std::string OffsetBytes(int16_t tenths) {
    const auto u = static_cast<uint16_t>(tenths);
    return rtu::Hex16(u);
}

std::optional<std::string> StationAddressBytes(const std::string& text) {
    const auto n = RoundedBox(text);
    // 300 gives "01 2C"; -1 has quotient 0 and remainder -1, hence "00 FF".
    return n ? std::optional<std::string>(rtu::HexByte(*n / 256) + " " + rtu::HexByte(*n % 256)) : std::nullopt;
}

std::string TemperatureText(int value) {
    const float degrees = static_cast<float>(value) / 10.0f;
    // Seven significant digits hide the float's rounding error, so 1 prints as "0.1".
    return DecimalText(static_cast<double>(degrees), std::chars_format::general, 7);  // printf's "%.7g"
}

std::string TenthsText(int value) {
    return DecimalText(value / 10.0, std::chars_format::fixed, 1);  // printf's "%.1f"
}

}  // namespace numbers
