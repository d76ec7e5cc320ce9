// Numbers typed by the user and the encodings of register values.
//
// Every conversion between a fractional number and text goes through here and
// uses "." whatever locale setlocale() chose (Qt programs choose the user's):
// a box, the command line, a JSON text and the wire mean the same number on
// every machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace numbers {

// A decimal number: blanks around, optional sign, digits with an optional
// "." fraction, optional exponent. Nothing else (no hex, no "inf", no commas,
// so "1,5" is refused in every locale); a value that overflows a double is
// refused as well, one too small for a double reads as zero.
std::optional<double> ParseNumber(const std::string& text);

// Nearest integer, halves to the even neighbour; nothing outside int32.
std::optional<int32_t> RoundToInt32(double value);

// A whole decimal number from low to high: optional sign, digits, nothing
// else (no blanks, no fraction); the same in every locale.
std::optional<long> ParseWhole(const std::string& text, long low, long high);

// Degrees held as a double (the simulator's readings and drift) as the
// module's signed tenths, nearest with halves to even; nothing when they do
// not fit 16 bits. Offsets and references a person typed go through
// TypedTenths instead.
std::optional<int16_t> DegreesToTenths(double degrees);

// The station token of a request: the low 8 bits of the rounded number.
std::optional<std::string> StationToken(const std::string& slaveaddrText);

// Degrees as a person typed them (an offset, a reference temperature) in
// the module's signed tenths, rounded on the decimal text itself with halves
// away from zero: "0.25" -> 3, "-0.25" -> -3, "1.05" -> 11, "0.249" -> 2.
// Rounding the double instead would halve to even through binary error
// ("0.15" is 0.1499..., "0.25" exactly half). Nothing when the text is not
// a number ParseNumber takes or the tenths do not fit 16 bits.
std::optional<int16_t> TypedTenths(const std::string& text);

// A number that came without its text (a JSON value), rounded as its
// shortest decimal text, the one that reads back as the same double: what
// was typed, for any number of up to 15 significant digits.
std::optional<int16_t> NumberTenths(double degrees);

// An offset box: TypedTenths.
std::optional<int16_t> OffsetTenths(const std::string& text);

// The two bytes of an offset, high first, as "HH LL".
std::string OffsetBytes(int16_t tenths);

// The station-address box as "HH LL": high = low 8 bits of n / 256 truncated,
// low = low 8 bits of n % 256 (which keeps the sign of n).
std::optional<std::string> StationAddressBytes(const std::string& text);

// Tenths of a degree as text: 235 -> "23.5", 250 -> "25", -5 -> "-0.5".
std::string TemperatureText(int value);

// Tenths of a degree with one decimal always: 250 -> "25.0", -5 -> "-0.5".
std::string TenthsText(int value);

}  // namespace numbers
