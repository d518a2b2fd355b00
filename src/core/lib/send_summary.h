#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

struct ComposeValues;

// A merge send's own texts against the type's byte limit: the service refuses a job holding a longer one.
struct MergeBytes {
    int limit = 0;        // the type's limit in EUC-KR bytes; 0 for a send that is not merged
    QVector<int> samples; // length of each previewed message; -1 when it cannot be measured
    int over_limit = 0;   // messages longer than limit
    int unsendable = 0;   // messages holding a character a text message cannot carry
};

// 90 for "sms", 2000 for the others.
int message_byte_limit(const QString& panel_type);
// Measures every message once; the first `samples` are kept for the preview.
MergeBytes merge_bytes(const QStringList& messages, int limit, int samples = 3);

// What the preview and the confirmation tell about a send besides its texts.
struct SendSummary {
    QString panel_type;  // "sms", "lms" or "mms"
    QString sender_text; // the sender as the list shows it
    bool reserve = false;
    QString reserve_date;
    QString reserve_hour;
    QString reserve_min;
    bool split = false;
    QString split_per_min;
    QString split_per_person;
    int image_count = 0; // filled image slots
    MergeBytes merge;
};

SendSummary summary_of(const ComposeValues& compose, const QString& sender_text);

// The rich-text information lines: type, count, sender, then (confirmation of an MMS only) the images,
// then reservation and split sending when they are on; for a merge send the messages over the limit
// (the preview always, the confirmation in red when there are any) and those that cannot be sent.
QStringList send_info_lines(const SendSummary& summary, int count, bool with_images);
