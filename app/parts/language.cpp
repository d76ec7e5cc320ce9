/*
 * Chooses the windows' language and swaps the application's translators to match it. The saved
 * choice wins over the system's list; Install then clears both translators and loads those the
 * language needs. The translators are created on first use as children of the application object,
 * so that object has to exist before Install or Remove is called.
 */
#include "app/parts/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace language {

namespace {

// One translator of each kind for the application's life: installing
// another language replaces what they hold.
QTranslator& Program() {
    static QTranslator* translator = new QTranslator(QCoreApplication::instance());
    return *translator;
}
QTranslator& QtOwn() {
    static QTranslator* translator = new QTranslator(QCoreApplication::instance());
    return *translator;
}

std::optional<Language> OfCode(const QString& code) {
    const QString lower = code.toLower();
    // The separator is part of the test: "zh-Hans-CN" and "zh_CN" count as zh, while a longer code
    // such as "rus" does not count as ru.
    const auto is = [&lower](const char* prefix) {
        return lower == prefix || lower.startsWith(QString(prefix) + '-') || lower.startsWith(QString(prefix) + '_');
    };
    if (is("zh"))
        return Language::Chinese;
    if (is("ru"))
        return Language::Russian;
    if (is("en"))
        return Language::English;
    return std::nullopt;
}

}  // namespace

const std::vector<Language>& All() {
    static const std::vector<Language> all = {Language::Chinese, Language::English, Language::Russian};
    return all;
}

std::string Code(Language language) {
    switch (language) {
    case Language::English:
        return "en";
    case Language::Russian:
        return "ru";
    case Language::Chinese:
        break;
    }
    return "zh";
}

QString OwnName(Language language) {
    switch (language) {
    case Language::English:
        return QStringLiteral("English");
    case Language::Russian:
        return QStringLiteral("Русский");
    case Language::Chinese:
        break;
    }
    return QStringLiteral("中文");
}

// The list's order decides, not that of All: "fr-FR", "ru-RU", "en-US" gives Russian.
Language OfSystem(const QStringList& uiLanguages) {
    for (const QString& code : uiLanguages) {
        if (const auto language = OfCode(code))
            return *language;
    }
    return Language::English;
}

// Compares with the exact codes, unlike OfCode: "EN" or "zh-CN" in the store counts as no choice.
std::optional<Language> Saved(SettingsStore& settings) {
    const std::string value = settings.GetSetting(kSection, kKey, "");
    for (Language language : All()) {
        if (value == Code(language))
            return language;
    }
    return std::nullopt;
}

// No choice is stored as an empty string, which equals none of the codes and so reads back as
// none.
void Save(SettingsStore& settings, std::optional<Language> choice) {
    settings.SaveSetting(kSection, kKey, choice ? Code(*choice) : std::string());
}

Language Chosen(SettingsStore& settings, const QStringList& uiLanguages) {
    return Saved(settings).value_or(OfSystem(uiLanguages));
}

void Remove() {
    QCoreApplication::removeTranslator(&Program());
    QCoreApplication::removeTranslator(&QtOwn());
}

bool Install(Language language) {
    // Comes first so that the former language does not linger when a load below fails or the new
    // language needs no translator of that kind.
    Remove();
    bool ok = true;
    if (language != Language::Chinese) {
        ok = Program().load(QString(":/i18n/trm4820_%1.qm").arg(QString::fromStdString(Code(language)))) &&
             QCoreApplication::installTranslator(&Program());
    }
    // Qt's own texts are English; its Chinese is filed under the script's region.
    if (language != Language::English) {
        const QString qt =
            language == Language::Chinese ? "qtbase_zh_CN" : "qtbase_" + QString::fromStdString(Code(language));
        // ok stands last on purpose: placed first, a failure of the program's own texts would skip
        // loading Qt's.
        ok = QtOwn().load(qt, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
             QCoreApplication::installTranslator(&QtOwn()) && ok;
    }
    return ok;
}

}  // namespace language
