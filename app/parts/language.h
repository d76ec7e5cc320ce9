// The windows' language: the one the saved choice or else the user's system
// asks for, and its translations put in place before any window is made.
// The Chinese source texts are the Chinese; English and Russian come from
// the program's resources, and Qt's own translations make its dialogs'
// buttons speak the same language.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "base/seams.h"

namespace language {

enum class Language { Chinese, English, Russian };

// Where the choice is kept: [Config] Language = zh, en or ru. Absent, empty
// or anything else: the system's language.
inline constexpr char kSection[] = "Config";
inline constexpr char kKey[] = "Language";

// Every language the windows speak, in the order a menu lists them.
const std::vector<Language>& All();
// "zh", "en", "ru".
std::string Code(Language language);
// The language's name in itself: "中文", "English", "Русский".
QString OwnName(Language language);

// The language a list of UI languages asks for (QLocale::uiLanguages, the
// preferred first): the first of them the windows speak, Chinese for zh*,
// Russian for ru*, English for en*; English when none is.
Language OfSystem(const QStringList& uiLanguages);
// The saved choice; none to follow the system.
std::optional<Language> Saved(SettingsStore& settings);
void Save(SettingsStore& settings, std::optional<Language> choice);
// The saved choice, else the system's.
Language Chosen(SettingsStore& settings, const QStringList& uiLanguages);

// Replaces the application's translations with the language's: the
// program's own (none for Chinese) and Qt's (none for English). False when one could not be
// loaded; its texts then stay as they are written.
bool Install(Language language);
// Takes away what Install put in place: the source texts again.
void Remove();

}  // namespace language
