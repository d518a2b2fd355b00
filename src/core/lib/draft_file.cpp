/*
 * Keeps one message draft per account as a compact JSON object on disk. Saving and loading walk
 * the same key list for the text fields, while the flags and the version are handled by name.
 * Loading checks size, JSON shape, version, texts and message type in turn, and a file that fails
 * one of them is logged, removed and reported as no draft.
 */
#include "lib/draft_file.h"

#include "config/logger.h"
#include "lib/func.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// The format of the file; a file of another format is not read.
constexpr int kDraftVersion = 1;
// A draft is one message and its settings; anything much larger is not one.
constexpr qint64 kMaxDraftBytes = 1024 * 1024;

// The order must match the pointer array in text_field, which is indexed by position here:
// "sender" is at 3, and so is &d.sender.
const QStringList& text_keys()
{
    static const QStringList keys{
        QStringLiteral("panel_type"),  QStringLiteral("title"),        QStringLiteral("text"),
        QStringLiteral("sender"),      QStringLiteral("reserve_date"), QStringLiteral("reserve_hour"),
        QStringLiteral("reserve_min"), QStringLiteral("split_min"),    QStringLiteral("split_person")};
    return keys;
}

// The key must come from text_keys(), since an unknown one gives index -1, outside the array. The
// pointer leads into d and lives no longer than it.
QString* text_field(ComposeDraft& d, const QString& key)
{
    QString* fields[] = {&d.panel_type,   &d.title,       &d.text,      &d.sender,      &d.reserve_date,
                         &d.reserve_hour, &d.reserve_min, &d.split_min, &d.split_person};
    return fields[text_keys().indexOf(key)];
}

void discard(const QString& path, const QString& why)
{
    log_warning(QStringLiteral("작성 중이던 메시지 파일을 읽을 수 없어 삭제합니다 : ") + why);
    QFile::remove(path);
}

} // namespace

bool ComposeDraft::operator==(const ComposeDraft& o) const
{
    return panel_type == o.panel_type && title == o.title && text == o.text && advertising == o.advertising &&
           sender == o.sender && reserve == o.reserve && reserve_date == o.reserve_date &&
           reserve_hour == o.reserve_hour && reserve_min == o.reserve_min && split == o.split &&
           split_min == o.split_min && split_person == o.split_person;
}

QString draft_path(const QString& usercode)
{
    // Hex keeps any account code a safe and distinct file name.
    return QDir(get_appdata_dir(QStringLiteral("drafts")))
        .filePath(QStringLiteral("draft_%1.json").arg(QString::fromLatin1(usercode.toUtf8().toHex())));
}

bool save_draft(const QString& usercode, const ComposeDraft& draft)
{
    // text_field needs a draft it may point into for writing, so the const one is copied.
    ComposeDraft copy = draft;
    QJsonObject json{{QStringLiteral("version"), kDraftVersion},
                     {QStringLiteral("advertising"), draft.advertising},
                     {QStringLiteral("reserve"), draft.reserve},
                     {QStringLiteral("split"), draft.split}};
    for (const QString& key : text_keys())
        json.insert(key, *text_field(copy, key));

    QSaveFile file(draft_path(usercode));
    // The chain stops at the first failure, so commit() is reached only after a full write and an
    // earlier draft stays in place otherwise.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit()) {
        log_error(QStringLiteral("작성 중이던 메시지 저장 실패 : ") + file.errorString());
        return false;
    }
    return true;
}

std::optional<ComposeDraft> load_draft(const QString& usercode)
{
    const QString path = draft_path(usercode);
    QFile file(path);
    // Having no draft is the normal case, so nothing is logged.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        discard(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > kMaxDraftBytes) {
        // Closed first because Windows does not remove a file that is still open.
        file.close();
        discard(path, QStringLiteral("too large: %1 bytes").arg(file.size()));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    // False for text that does not parse and also for valid JSON of another kind, such as an
    // array.
    if (!doc.isObject()) {
        discard(path, error.errorString());
        return std::nullopt;
    }
    const QJsonObject json = doc.object();
    // A missing or non-numeric version becomes -1, which never equals kDraftVersion.
    if (json.value(QLatin1String("version")).toInt(-1) != kDraftVersion) {
        discard(path, QStringLiteral("version ") + json.value(QLatin1String("version")).toVariant().toString());
        return std::nullopt;
    }
    ComposeDraft draft;
    for (const QString& key : text_keys()) {
        // An absent key is not a string either, so each text must be present, though it may be
        // empty.
        if (!json.value(key).isString()) {
            discard(path, QStringLiteral("no text ") + key);
            return std::nullopt;
        }
        *text_field(draft, key) = json.value(key).toString();
    }
    static const QStringList types{QStringLiteral("sms"), QStringLiteral("lms"), QStringLiteral("mms")};
    if (!types.contains(draft.panel_type)) {
        discard(path, QStringLiteral("type ") + draft.panel_type);
        return std::nullopt;
    }
    // The flags are lenient: a missing or non-boolean value reads as false and keeps the draft.
    draft.advertising = json.value(QLatin1String("advertising")).toBool();
    draft.reserve = json.value(QLatin1String("reserve")).toBool();
    draft.split = json.value(QLatin1String("split")).toBool();
    return draft;
}

void delete_draft(const QString& usercode)
{
    QFile::remove(draft_path(usercode));
}
