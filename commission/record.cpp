/*
 * Builds the JSON records of applies and calibrations, appends them to a file of one object per
 * line, and reads them back as text for people. Both builders begin with Head and add their own
 * part, and the action decides which shape RecordText expects. Appending goes through LineFile
 * with RecordKind, which says what counts as a file of ours. The key names are shared by the
 * builders and RecordText and stand in files already written, so a change to one side needs the
 * other.
 */
#include "commission/record.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

#include "base/boundedfile.h"
#include "base/linefile.h"

namespace commission {

namespace {

constexpr char kNoPlace[] =
    "no folder for the record: XDG_DATA_HOME is not an absolute path and HOME is not an existing folder";

// What each record says it was.
constexpr char kApply[] = "apply";
constexpr char kCalibrate[] = "calibrate";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A file whose first line is no record of ours is another program's: a
// last line of it would be taken for a cut record and removed.
bool IsRecord(const std::string& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    const QString action = doc.object().value("action").toString();
    // Text that does not parse yields an empty action. An action added to the builders must be
    // added here too, or a file that begins with such a record is refused at the next append.
    return doc.isObject() && (action == kApply || action == kCalibrate);
}

const LineFile::Kind& RecordKind() {
    static const LineFile::Kind kind{
        "record", IsRecord, std::string("a JSON object with \"action\": \"") + kApply + "\" or \"" + kCalibrate + "\"",
        "move it aside, and the next record begins a new file",
        [](const std::string& line) { return QJsonDocument::fromJson(QByteArray::fromStdString(line)).isObject(); }};
    return kind;
}

// A record's text as one line of a terminal can show it: a control
// character (C0, DEL, or C1 as UTF-8 writes it) would move the cursor,
// recolour the screen or start a line that looks like a record of its own,
// so each is shown as an escape, and a backslash doubled so that no escape
// can be faked.
std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned c = static_cast<unsigned char>(text[i]);
        // 0xC2 and a byte from 0x80 to 0x9F are one C1 character, so both are consumed: C2 85
        // becomes \x85. C2 B0, the degree sign, fails the mask (B0 & E0 is A0) and goes through
        // unchanged.
        if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            c = static_cast<unsigned char>(text[++i]);  // U+0080 to U+009F
        else if (c >= 0x20 && c != 0x7F && c != '\\') {
            out += text[i];
            continue;
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

QJsonObject Head(const char* action, const RecordHead& head) {
    return QJsonObject{{"time", Q(IsoLocalTime(QDateTime::currentMSecsSinceEpoch()))},
                       {"action", action},
                       {"hardware_id", head.hardwareId},
                       {"port", Q(head.port)},
                       {"station", head.station},
                       {"operator", Q(OperatorName())}};
}

// Records have always kept a sensor type as its bare code.
QJsonValue Value(int index, uint16_t value) {
    const Setting& s = Settings()[static_cast<size_t>(index)];
    return s.kind == Kind::SensorType ? QJsonValue(model::Meaning(s, value)) : model::ToJson(s, value, -1);
}

QString Key(int index) { return Q(Settings()[static_cast<size_t>(index)].key); }

}  // namespace

RecordPlace FindRecordPlace() {
    constexpr char kUnder[] = "/trm4820/commissioning.jsonl";
    // XDG_DATA_HOME need not exist yet, as AppendRecord makes the missing folders; an empty one
    // fails the slash test and falls through to HOME. /data gives
    // /data/trm4820/commissioning.jsonl.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return {dataHome + std::string(kUnder), RecordPlaceProblem::None};
    // A relative XDG_DATA_HOME is to be ignored; HOME must lead somewhere.
    const char* home = std::getenv("HOME");
    struct stat st {};
    if (home && home[0] == '/' && stat(home, &st) == 0 && S_ISDIR(st.st_mode))
        return {home + std::string("/.local/share") + kUnder, RecordPlaceProblem::None};
    return {"", RecordPlaceProblem::NoDataFolder};
}

std::string RecordPath() { return FindRecordPlace().path; }

std::string OperatorName() {
    // The account behind the effective user ID comes first, since USER is only a variable and may
    // name someone else. With neither, user 1000 is recorded as uid 1000.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "uid " + std::to_string(geteuid());
}

QJsonObject ApplyRecord(const RecordHead& head, const std::string& profilePath, const ModuleState& before,
                        const Apply& apply, const std::string& lineAfter, const std::string& result) {
    QJsonObject record = Head(kApply, head);
    record.insert("profile", QFileInfo(Q(profilePath)).absoluteFilePath());
    QJsonObject held, written, verified;
    QJsonArray notTaken;
    for (size_t i = 0; i < Settings().size(); ++i) {
        if (before.values[i])
            held.insert(Key(static_cast<int>(i)), Value(static_cast<int>(i), *before.values[i]));
    }
    // Rows cover the changes only, so a setting is found by change.index, not by the row's own
    // position. A row still Waiting enters none of the lists, which lets a run be recorded midway.
    for (const Row& row : apply.Rows()) {
        if (row.outcome == Outcome::Waiting)
            continue;
        // Written means taken: a setting the module refused, kept otherwise
        // or did not answer for is not taken, and only that.
        if (row.outcome == Outcome::Taken)
            written.insert(Key(row.change.index), Value(row.change.index, row.change.to));
        else
            notTaken.append(Key(row.change.index));
        // The read back is kept whatever the outcome: a setting asked for 5 that stayed at 3 is in
        // not_taken and has 3 in verified.
        if (row.readBack)
            verified.insert(Key(row.change.index), Value(row.change.index, *row.readBack));
    }
    record.insert("before", held);
    record.insert("written", written);
    record.insert("verified", verified);
    if (!notTaken.isEmpty())
        record.insert("not_taken", notTaken);
    if (!lineAfter.empty())
        record.insert("line_after", Q(lineAfter));
    record.insert("result", Q(result));
    return record;
}

QJsonObject CalibrationRecord(const RecordHead& head, const Calibration& calibration) {
    QJsonObject record = Head(kCalibrate, head);
    QJsonArray channels;
    for (const ChannelResult& r : calibration.Results()) {
        // Plans and means are in tenths: 235 is recorded as 23.5, and dividing by 10 instead of
        // 10.0 would cut it to 23.
        QJsonObject ch{{"channel", r.plan.channel},
                       {"reference", r.plan.reference / 10.0},
                       {"offset_before", r.plan.currentOffset / 10.0}};
        if (r.plan.mean)
            ch.insert("mean_before", *r.plan.mean / 10.0);
        if (!r.plan.refusal.empty())
            ch.insert("refused", Q(r.plan.refusal));
        // This is the offset the write asked for, whatever came of it, unlike written in an
        // apply's record. A write that left Waiting must have a newOffset in its plan, because the
        // optional is read without a test.
        if (r.write.outcome != Outcome::Waiting)
            ch.insert("offset_written", *r.plan.newOffset / 10.0);
        // Negative offsets come back as two's complement: 65531 becomes -5 as an int16_t and is
        // recorded as -0.5.
        if (r.write.readBack)
            ch.insert("offset_read_back", static_cast<int16_t>(*r.write.readBack) / 10.0);
        if (r.meanAfter)
            ch.insert("mean_after", *r.meanAfter / 10.0);
        ch.insert("verified", r.verified);
        channels.append(ch);
    }
    record.insert("channels", channels);
    if (!calibration.Problem().empty())
        record.insert("problem", Q(calibration.Problem()));
    record.insert("result", calibration.AllVerified() ? "ok" : "failed");
    return record;
}

bool AppendRecord(const std::string& path, const QJsonObject& record, std::string& why, std::string* removedCut) {
    if (path.empty()) {
        why = kNoPlace;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(Q(path)).absolutePath())) {
        why = "cannot make the folder of " + path;
        return false;
    }
    auto file = LineFile::Open(path, why, RecordKind());
    if (!file)
        return false;
    // Told before the write, so the caller learns of the removed text even when the write then
    // fails.
    if (removedCut)
        *removedCut = file->RemovedCut();
    // Compact JSON has no line breaks, and those inside strings are escaped, so a record stays on
    // one line.
    if (!file->WriteLine(QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString())) {
        why = file->Error();
        return false;
    }
    return true;
}

RecordFailure AppendToUsersRecord(const QJsonObject& record, std::string& why, std::string* removedCut) {
    const RecordPlace place = FindRecordPlace();
    if (place.problem != RecordPlaceProblem::None) {
        why = kNoPlace;
        return RecordFailure::NoPlace;
    }
    return AppendRecord(place.path, record, why, removedCut) ? RecordFailure::None : RecordFailure::NotWritten;
}

bool UsersRecordTakes(std::string& why) {
    const RecordPlace place = FindRecordPlace();
    return place.problem != RecordPlaceProblem::None || LineFile::Takes(place.path, why, RecordKind());
}

std::vector<QJsonObject> ReadRecords(const std::string& path, std::optional<int> hardwareId, int& skipped,
                                     std::string& why) {
    std::vector<QJsonObject> records;
    skipped = 0;
    const BoundedRead file = ReadBoundedFile(path, kRecordLimitBytes);
    // A missing file and a refused one both give an empty list, and only why tells them apart, so
    // it should be empty before the call.
    if (file.problem == FileProblem::Missing)
        return records;  // nothing recorded yet
    if (!file.Ok()) {
        why = file.Text();
        return records;
    }
    for (size_t at = 0; at < file.text.size();) {
        size_t end = file.text.find('\n', at);
        // The last line may lack its line end: in "{}\n{" the second find fails, end becomes 4,
        // the line "{" is counted as skipped, and at becomes 5, which ends the loop.
        if (end == std::string::npos)
            end = file.text.size();
        const QByteArray line = QByteArray::fromStdString(file.text.substr(at, end - at)).trimmed();
        at = end + 1;
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject()) {
            // Counted for the whole file even when one hardware ID is asked for, as a broken line
            // cannot tell whose it is.
            ++skipped;
            continue;
        }
        // A record without the ID reads as -1, which no 16-bit ID equals, so it comes out only
        // when none is asked for.
        if (!hardwareId || doc.object().value("hardware_id").toInt(-1) == *hardwareId)
            records.push_back(doc.object());
    }
    return records;
}

std::string RecordText(const QJsonObject& record) {
    // A missing key gives empty text. Each value goes through Printable, so the line breaks in the
    // result are only those added here.
    const auto shown = [](const QJsonValue& value) { return Printable(value.toVariant().toString().toStdString()); };
    const auto text = [&](const char* key) { return shown(record.value(key)); };
    std::string line = text("time") + "  " + text("action") + "  ID " + text("hardware_id") + "  " + text("port") +
                       " station " + text("station") + "  " + text("operator") + "  " + text("result");
    const auto pairs = [&](const QJsonObject& values) {
        std::string all;
        for (auto it = values.begin(); it != values.end(); ++it)
            all += (all.empty() ? "" : ", ") + Printable(it.key().toStdString()) + "=" + shown(it.value());
        return all;
    };
    if (record.value("action") == kApply) {
        const std::string written = pairs(record.value("written").toObject());
        line += "\n    profile " + text("profile") + "; written: " + (written.empty() ? "nothing" : written);
        if (record.contains("not_taken")) {
            std::string keys;
            for (const auto& k : record.value("not_taken").toArray())
                keys += (keys.empty() ? "" : ", ") + shown(k);
            line += "; not taken: " + keys;
        }
        if (record.contains("line_after"))
            line += "; " + text("line_after");
    } else {
        // Any other object lands here too, since ReadRecords does not check the action; without
        // channels it stays at its first line.
        for (const auto& v : record.value("channels").toArray()) {
            const QJsonObject ch = v.toObject();
            line += "\n    CH" + shown(ch.value("channel")) + " reference " + shown(ch.value("reference"));
            // A refusal hides the offsets, and a channel with neither key, whose write was still
            // waiting, shows its reference alone.
            if (ch.contains("refused"))
                line += ": refused: " + shown(ch.value("refused"));
            else if (ch.contains("offset_written"))
                line += ": offset " + shown(ch.value("offset_before")) + " -> " + shown(ch.value("offset_written")) +
                        (ch.value("verified").toBool() ? ", verified" : ", NOT verified");
        }
    }
    return line;
}

}  // namespace commission
