// The words of the gateway's configuration text: white space, comments,
// lists, whole numbers, seconds and yes or no, each read the same whatever
// the process locale. A check gives "" or what is wrong, for a message.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gateway::configtext {

inline constexpr const char* kSpace = " \t\r\n\f\v";

bool IsSpace(char c);
// Whether text is made of ASCII letters and digits and the characters of extra.
bool AllOf(const std::string& text, const char* extra);
std::string Lower(std::string text);
std::string Trim(const std::string& text);
// A comment starts at ';' or '#' at the start of the line or after white
// space, so that a value may hold either inside a word ("pass#1").
std::string WithoutComment(const std::string& line);
std::vector<std::string> Split(const std::string& text, char separator);
std::vector<std::string> Words(const std::string& text);
// "a, b, c"
std::string Join(const std::vector<std::string>& words);
// What a message shows of a value; an empty one would read as nothing at all.
std::string Shown(const std::string& value);
// Digits only: no sign, no spaces, nothing after them.
std::optional<long> Whole(const std::string& text);
std::string WholeIn(const std::string& text, long lowest, long highest, int& out);
// Seconds written with a point, as whole milliseconds rounded half up.
std::optional<long> Milliseconds(const std::string& text);
// true/false, yes/no, on/off, 1/0.
std::string Boolean(const std::string& text, bool& out);
std::string NonEmpty(const std::string& text, std::string& out, const char* wanted);
// A value wholly in double quotes without them, so that one may hold
// leading or trailing spaces; a value with a quote at only one end, or a
// quote inside a quoted value, is refused rather than guessed at. Quotes
// elsewhere are the value's own.
std::string Unquoted(const std::string& text, std::string& out);

}  // namespace gateway::configtext
