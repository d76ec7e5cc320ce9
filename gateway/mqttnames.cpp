/*
 * Decodes a string's UTF-8 by hand and gives each code point to a rule that names what is wrong
 * with it. Walk stops at the first problem and returns its text, or "" when there is none. The
 * public checks differ in the rule they pass, and the topic checks look at the levels only after
 * the characters have passed. By then a prefix holds no control characters, so their messages can
 * quote it as it is. Nothing is kept between calls.
 */
#include "gateway/mqttnames.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace gateway::mqttnames {

namespace {

// The code point starting at text[at] and its length, or nothing when the
// bytes there are not UTF-8 (overlong forms and surrogates included).
std::optional<std::pair<unsigned, size_t>> CodePoint(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return std::make_pair(lead, size_t{1});
    size_t length = 0;
    unsigned point = 0;
    // The smallest code point that needs this many bytes; a smaller result is an overlong form. C0
    // AF decodes to 0x2F, below 0x80, and is refused.
    unsigned lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, lowest = 0x10000;
    } else {
        // A continuation byte (80 to BF) or F8 and above can't start a sequence.
        return std::nullopt;
    }
    // Checked before the loop, which would otherwise read past the end of a text cut off inside a
    // sequence.
    if (at + length > text.size())
        return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    return std::make_pair(point, length);
}

// Tests code points, not bytes: 0x85 is a control as a code point, but an ordinary continuation
// byte inside a longer sequence.
bool IsControl(unsigned c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// U+FDD0 to U+FDEF, and the last two code points of every plane.
bool IsNoncharacter(unsigned c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Embeddings and overrides, isolates, then the three single marks.
bool IsBidirectional(unsigned c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool IsZeroWidth(unsigned c) { return (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF; }

// What is wrong with one code point, for "holds a ... (U+XXXX)"; nothing
// when it may stand in the text.
using Rule = const char* (*)(unsigned c);

const char* TextRule(unsigned c) {
    if (IsControl(c))
        return "a control character";
    if (IsNoncharacter(c))
        return "a Unicode noncharacter";
    return nullptr;
}

const char* LookalikeRule(unsigned c) {
    if (IsBidirectional(c))
        return "a bidirectional control";
    if (IsZeroWidth(c))
        return "a zero-width character";
    return nullptr;
}

const char* NameRule(unsigned c) {
    const char* what = TextRule(c);
    return what ? what : LookalikeRule(c);
}

// The limit counts bytes, not characters, and is checked before anything is decoded. Empty text
// passes, so a caller that needs a value has to test for that itself. Positions in the messages
// count bytes from 1.
std::string Walk(const std::string& text, size_t limit, Rule rule) {
    if (text.size() > limit)
        return "longer than " + std::to_string(limit) + " bytes (" + std::to_string(text.size()) + ")";
    for (size_t at = 0; at < text.size();) {
        const auto point = CodePoint(text, at);
        if (!point)
            return "not valid UTF-8 at byte " + std::to_string(at + 1) + "; save the file as UTF-8";
        if (const char* what = rule(point->first)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", point->first);
            // Asked again because NameRule answers for both kinds of character, and the ending
            // fits only the lookalikes.
            const bool lookalike = LookalikeRule(point->first) != nullptr;
            return std::string("holds ") + what + " (" + code + ") at byte " + std::to_string(at + 1) +
                   (lookalike ? ", which makes one name read as another" : "");
        }
        // Steps over the whole sequence, so at is back on a lead byte or at the end.
        at += point->second;
    }
    return {};
}

// A level of ours: the wildcards stand for levels only in a subscription,
// and a published topic that holds one is refused by every broker.
std::string LevelShape(const std::string& level) {
    if (level.empty())
        return "an empty level";
    for (const char c : {'+', '#'}) {
        if (level.find(c) != std::string::npos)
            return std::string("the wildcard ") + c + ", which only a subscription may hold";
    }
    return {};
}

}  // namespace

std::string CheckText(const std::string& text, size_t limit) { return Walk(text, limit, TextRule); }

std::string CheckName(const std::string& text, size_t limit) { return Walk(text, limit, NameRule); }

// The text's own size as the limit means the length test can't fail.
std::string CheckLookalike(const std::string& text) { return Walk(text, text.size(), LookalikeRule); }

std::string CheckTopicLevel(const std::string& level, size_t limit) {
    const std::string problem = CheckName(level, limit);
    if (!problem.empty())
        return problem;
    if (level.find('/') != std::string::npos)
        return "holds /, which would make it more than one topic level";
    const std::string shape = LevelShape(level);
    return shape.empty() ? shape : "is not a topic level: it holds " + shape;
}

std::string CheckTopicPrefix(const std::string& prefix, size_t limit) {
    const std::string problem = CheckName(prefix, limit);
    if (!problem.empty())
        return problem;
    std::string shape = prefix.empty() ? "an empty level" : "";
    // The bound is <=, so a trailing slash yields one more, empty level: "plant/" has size 6, the
    // first level ends at 5, and at = 6 still runs and finds "". For "plant", at becomes 6, past
    // size 5, and the loop ends.
    for (size_t at = 0; shape.empty() && at <= prefix.size();) {
        const size_t end = std::min(prefix.find('/', at), prefix.size());
        shape = LevelShape(prefix.substr(at, end - at));
        at = end + 1;
    }
    if (!shape.empty())
        return (prefix.empty() ? std::string("an empty value") : prefix) + " is not a topic (it holds " + shape +
               "): use levels like plant/trm4820, without +, #, empty levels or a leading or trailing /";
    // The prefix can't be empty here, so front() is valid. Only the first character counts: a $
    // further in passes.
    if (prefix.front() == '$')
        return prefix +
               " starts with $, which brokers keep for their own topics ($SYS) and do not let a client publish "
               "under: use levels like plant/trm4820";
    return {};
}

// Emptiness is tested here because CheckName lets an empty text through; an empty user name passes
// for that reason.
std::string CheckClientId(const std::string& id, size_t limit) {
    if (id.empty())
        return "wanted a client id";
    return CheckName(id, limit);
}

std::string CheckUserName(const std::string& name, size_t limit) { return CheckName(name, limit); }

}  // namespace gateway::mqttnames
