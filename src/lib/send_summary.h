#pragma once

#include <QString>
#include <QStringList>

struct ComposeValues;

// What the preview and the confirmation tell about a send besides its texts.
struct SendSummary {
    QString panel_type; // "sms", "lms" or "mms"
    QString sender_text; // the sender as the list shows it
    bool reserve = false;
    QString reserve_date;
    QString reserve_hour;
    QString reserve_min;
    bool split = false;
    QString split_per_min;
    QString split_per_person;
    int image_count = 0; // filled image slots
};

SendSummary summary_of(const ComposeValues& compose, const QString& sender_text);

// The rich-text information lines: type, count, sender, then (confirmation of an MMS only) the images,
// then reservation and split sending when they are on.
QStringList send_info_lines(const SendSummary& summary, int count, bool with_images);
