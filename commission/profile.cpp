/*
 * Turns a module's settings into the JSON text of a profile and back, and moves that text to and
 * from disk. Writing and reading both walk Settings() by index, so values[i] belongs to
 * Settings()[i] in either direction. Per-channel settings share one array for each list key; the
 * others have a key of their own. Parsing stops at the first problem and tells it twice, as a
 * sentence and as a ProfileProblem. Saving goes through a QSaveFile, so the path gets its new
 * content only at commit.
 */
#include "commission/profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "base/boundedfile.h"
#include "module/catalogue.h"

namespace commission {

namespace {

constexpr char kFormat[] = "trm4820-profile";

}  // namespace

int ModelRow(const Profile& profile) { return profile.model.empty() ? -1 : catalogue::ModelRowByName(profile.model); }

QByteArray ProfileText(const Profile& profile) {
    QJsonObject out{{"format", kFormat}, {"version", kProfileVersion}};
    if (!profile.model.empty())
        out.insert("model", QString::fromStdString(profile.model));
    const int modelRow = ModelRow(profile);
    QJsonObject arrays;
    for (size_t i = 0; i < Settings().size(); ++i) {
        const Setting& s = Settings()[i];
        const auto& value = profile.values[i];
        // Reading picks entries by channel number, but here they are appended in the order of
        // Settings(), so each kind's channels must be listed there from 1 upwards. An absent value
        // still takes its place as null: with CH3 alone set, the array begins null, null and then
        // the value.
        if (const char* key = model::ListKey(s.kind)) {
            QJsonArray list = arrays.value(key).toArray();
            list.append(value ? model::ToJson(s, *value, modelRow) : QJsonValue(QJsonValue::Null));
            arrays.insert(key, list);
        } else if (value) {
            out.insert(QString::fromStdString(s.key), model::ToJson(s, *value, modelRow));
        }
    }
    // A profile with no channel setting at all leaves the arrays out.
    for (auto it = arrays.begin(); it != arrays.end(); ++it) {
        bool any = false;
        for (const auto& v : it.value().toArray())
            any = any || !v.isNull();
        // Each array is judged alone: eight nulls drop offsets even when channel_enables is
        // written. ParseProfile takes a missing list as channels to leave alone, so nothing is
        // lost.
        if (any)
            out.insert(it.key(), it.value());
    }
    return QJsonDocument(out).toJson(QJsonDocument::Indented);
}

std::optional<Profile> ParseProfile(const QByteArray& text, std::string& why, ProfileProblem* problem) {
    ProfileProblem ignored;
    ProfileProblem& said = problem ? *problem : ignored;
    // On success neither why nor the problem is touched, so a caller goes by the returned
    // optional.
    const auto fail = [&](ProfileProblem::Kind kind, std::string where, std::string text) {
        said = {kind, std::move(where), model::Refusal::None};
        why = std::move(text);
        return std::nullopt;
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (doc.isNull())
        return fail(ProfileProblem::Kind::NotJson, "",
                    "not JSON: " + error.errorString().toStdString() + " at character " + std::to_string(error.offset));
    if (!doc.isObject() || doc.object().value("format").toString() != kFormat)
        return fail(ProfileProblem::Kind::NotAProfile, "format",
                    std::string("not a profile (\"format\": \"") + kFormat + "\" is missing)");
    const QJsonObject in = doc.object();
    // A version that is missing, a string or a fraction becomes 0 and is refused as below 1.
    const int version = in.value("version").toInt(0);
    if (version < 1 || version > kProfileVersion)
        return fail(ProfileProblem::Kind::Version, "version",
                    "profile version " + std::to_string(version) + " is not one this tool reads (it reads 1 to " +
                        std::to_string(kProfileVersion) + ")");
    Profile p;
    p.model = in.value("model").toString().toStdString();
    if (!p.model.empty() && catalogue::ModelRowByName(p.model) < 0)
        return fail(ProfileProblem::Kind::UnknownModel, "model",
                    "\"model\": \"" + p.model + "\" is not TRM4820R, TRM4820P or TRM4820K");
    // The loop adds the keys of single settings; a list key is not added there, so a new kind of
    // list needs its key here or the last check refuses it.
    QStringList known = {"format", "version", "model", "channel_enables", "offsets"};
    for (size_t i = 0; i < Settings().size(); ++i) {
        const Setting& s = Settings()[i];
        QJsonValue value;
        std::string where = s.key;
        if (const char* key = model::ListKey(s.kind)) {
            const QJsonValue list = in.value(key);
            if (list.isUndefined())
                continue;
            // null may stand for an entry, not for the whole list, which is refused here.
            if (!list.isArray() || list.toArray().size() != reg::kChannels)
                return fail(ProfileProblem::Kind::NotEightChannels, key,
                            std::string("\"") + key + "\" must list eight channels (null leaves one alone)");
            value = list.toArray().at(s.channel - 1);
            where = std::string(key) + " CH" + std::to_string(s.channel);
        } else {
            known.append(QString::fromStdString(s.key));
            value = in.value(QString::fromStdString(s.key));
        }
        if (value.isUndefined() || value.isNull())
            continue;
        const model::Parsed parsed = model::FromJson(s, value, ModelRow(p));
        if (!parsed.raw) {
            // fail resets the refusal to None, so it is set after the call, and the return stands
            // apart.
            fail(ProfileProblem::Kind::BadValue, where,
                 where + ": " + model::RefusalText(s, parsed.refusal, ModelRow(p)));
            said.refusal = parsed.refusal;
            return std::nullopt;
        }
        p.values[i] = parsed.raw;
    }
    // A misspelt key would otherwise be passed over without a word, since the loop above looks
    // only for names it knows.
    for (const QString& key : in.keys()) {
        if (!known.contains(key))
            return fail(ProfileProblem::Kind::UnknownSetting, key.toStdString(),
                        "unknown setting \"" + key.toStdString() + "\"");
    }
    return p;
}

bool SaveProfile(const std::string& path, const Profile& profile, std::string& why) {
    // A file half written over a good profile would be worse than none.
    // Unbuffered, and written until all of it went: a buffered write that a
    // full disk cuts short is not told by commit, which would put the cut
    // text in the profile's place; the write after a short one gives the
    // system's reason.
    QSaveFile file(QString::fromStdString(path));
    const QByteArray text = ProfileText(profile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        why = file.errorString().toStdString();
        return false;
    }
    for (qint64 done = 0; done < text.size();) {
        const qint64 n = file.write(text.constData() + done, text.size() - done);
        // Zero counts as failure too, or the loop could run for ever. If 400 of 600 bytes go
        // first, the next write offers the 200 from offset 400. Returning without commit discards
        // the new text and leaves the old file.
        if (n <= 0) {
            why = file.errorString().toStdString();
            return false;
        }
        done += n;
    }
    if (!file.commit()) {
        why = file.errorString().toStdString();
        return false;
    }
    return true;
}

std::optional<Profile> LoadProfile(const std::string& path, std::string& why, ProfileProblem* problem) {
    const BoundedRead file = ReadBoundedFile(path, kProfileLimitBytes);
    if (!file.Ok()) {
        why = file.Reason();  // the callers name the file
        if (problem)
            *problem = {ProfileProblem::Kind::Unreadable, "", model::Refusal::None};
        return std::nullopt;
    }
    return ParseProfile(QByteArray::fromStdString(file.text), why, problem);
}

}  // namespace commission
