/*
 * Cuts configuration text into lines' contents, words and values, and converts those values. The
 * converters build on Whole, which bounds the digits before any number is made, and on Lower for
 * words in either case. WholeIn, Boolean and NonEmpty leave out untouched when they refuse, so a
 * default already in it survives a bad value.
 */
#include "gateway/configtext.h"

#include <cstring>

namespace gateway::configtext {

namespace {

constexpr const char* kDigits = "0123456789";
// More than this many digits is out of every range here, and still fits a long.
constexpr size_t kMaxDigits = 9;

// ASCII only: isalnum would follow the process locale.
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// strchr also finds the terminating zero of kSpace, so without the second test a NUL byte would
// count as white space.
bool IsSpace(char c) { return std::strchr(kSpace, c) != nullptr && c != '\0'; }

bool AllOf(const std::string& text, const char* extra) {
    for (char c : text) {
        // NUL is refused first for the same reason as in IsSpace: strchr would find it at the end
        // of extra.
        if (!IsAlnum(c) && (c == '\0' || std::strchr(extra, c) == nullptr))
            return false;
    }
    return true;
}

// Changes A to Z only; bytes of UTF-8 text pass through as they are.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(kSpace);
    // Text that is all white space has no first character to cut from, and gives an empty result.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string WithoutComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // The space before the mark stays: "a = 1 # note" gives "a = 1 ", for the caller to trim.
        if ((line[i] == ';' || line[i] == '#') && (i == 0 || IsSpace(line[i - 1])))
            return line.substr(0, i);
    }
    return line;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    // Starting with one part gives one more part than there are separators: "a,,b" gives "a", ""
    // and "b", and empty text gives one empty part.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(kSpace, at)) != std::string::npos) {
        const size_t end = text.find_first_of(kSpace, at);
        // For a word that ends the text, end is npos: substr stops at the end of the text, and the
        // next search from npos finds nothing, which ends the loop.
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : ", ") + w;
    return out;
}

std::string Shown(const std::string& value) { return value.empty() ? "an empty value" : value; }

std::optional<long> Whole(const std::string& text) {
    // The length is checked before stol runs, so it cannot throw for a number out of range.
    // Leading zeros count towards the limit: ten digits are refused even when the value is small.
    if (text.empty() || text.size() > kMaxDigits || text.find_first_not_of(kDigits) != std::string::npos)
        return std::nullopt;
    return std::stol(text);
}

std::string WholeIn(const std::string& text, long lowest, long highest, int& out) {
    const auto n = Whole(text);
    if (!n || *n < lowest || *n > highest)
        return Shown(text) + " is not a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
    // The cast loses nothing, since Whole gives at most 999999999.
    out = static_cast<int>(*n);
    return {};
}

// Seconds written with a point whatever the process locale, as whole
// milliseconds rounded half up. Digits are read one by one so that no
// locale-dependent conversion is involved.
std::optional<long> Milliseconds(const std::string& text) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Both sides of a point need digits: "1." and ".5" are refused, while "1" alone will do. The
    // fraction may be of any length.
    if (!Whole(whole) || (point != std::string::npos && fraction.empty()) ||
        fraction.find_first_not_of(kDigits) != std::string::npos)
        return std::nullopt;
    long ms = *Whole(whole) * 1000;
    const long weights[] = {100, 10, 1};
    // A short fraction fills from the left: "1.5" adds 5 * 100 and gives 1500.
    for (size_t i = 0; i < 3 && i < fraction.size(); ++i)
        ms += (fraction[i] - '0') * weights[i];
    // The fourth digit alone decides the rounding: "1.2345" makes 1234, then 1235, and "0.9995"
    // carries over to 1000.
    if (fraction.size() > 3 && fraction[3] >= '5')
        ++ms;
    return ms;
}

std::string Boolean(const std::string& text, bool& out) {
    const std::string word = Lower(text);
    if (word == "true" || word == "yes" || word == "on" || word == "1")
        out = true;
    else if (word == "false" || word == "no" || word == "off" || word == "0")
        out = false;
    else
        return Shown(text) + " is not true or false (yes/no, on/off, 1/0 also do)";
    return {};
}

std::string NonEmpty(const std::string& text, std::string& out, const char* wanted) {
    // Only empty text is refused; a value made of spaces passes.
    if (text.empty())
        return std::string("wanted ") + wanted;
    out = text;
    return {};
}

std::string Unquoted(const std::string& text, std::string& out) {
    const bool opens = !text.empty() && text.front() == '"';
    // Two characters at least, so that a lone quote is not taken for both the opening and the
    // closing one.
    const bool closes = text.size() >= 2 && text.back() == '"';
    if (opens != closes || text == "\"")
        return text + ": a quote at one end only; write the value wholly in double quotes or without them";
    // A value of just two quotes gives an empty string, which is accepted.
    out = opens ? text.substr(1, text.size() - 2) : text;
    if (opens && out.find('"') != std::string::npos)
        return text + ": a quote inside a quoted value; a value in quotes cannot hold one";
    return {};
}

}  // namespace gateway::configtext
