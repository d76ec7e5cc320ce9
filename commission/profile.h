// A profile: the settings to give a module, as a JSON file. Any setting may
// be left out (null for one channel), and applying leaves it alone.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>

#include "commission/settings.h"

namespace commission {

constexpr int kProfileVersion = 1;

struct Profile {
    std::string model;  // "TRM4820K"; "" when not known
    Values values;
};

// The profile's text. The sensor type carries its name when the model is
// known.
QByteArray ProfileText(const Profile& profile);
// Why a profile was not taken, for a front end to say in its own words; why
// says it in English.
struct ProfileProblem {
    enum class Kind {
        None,
        Unreadable,  // not a regular file of at most kProfileLimitBytes, or not read
        NotJson,
        NotAProfile,       // no "format": "trm4820-profile"
        Version,           // a version this tool does not read
        UnknownModel,      // "model" names none of the three
        NotEightChannels,  // a channel list without eight entries
        BadValue,          // a value the module cannot hold (refusal says how)
        UnknownSetting,
    } kind = Kind::None;
    std::string where;  // the key concerned, and the channel: "offsets CH1", "ofsets"
    model::Refusal refusal = model::Refusal::None;
};

// Nothing, with the reason, when the text is not a profile this version
// reads or holds a value the module cannot take.
std::optional<Profile> ParseProfile(const QByteArray& text, std::string& why, ProfileProblem* problem = nullptr);

// A profile is a few hundred bytes; a file past this is no profile.
constexpr size_t kProfileLimitBytes = 1024 * 1024;

bool SaveProfile(const std::string& path, const Profile& profile, std::string& why);
// Nothing, with the reason, when the file is not a regular file of at most
// kProfileLimitBytes or not a profile.
std::optional<Profile> LoadProfile(const std::string& path, std::string& why, ProfileProblem* problem = nullptr);

// The model row the profile names, or -1.
int ModelRow(const Profile& profile);

}  // namespace commission
