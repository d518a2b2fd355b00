#pragma once

#include <QString>

#include <optional>

// What is kept on disk of a message being written, so that it outlives an idle logout, a crash and a closed
// window. The recipients are never part of it: they are other people's numbers.
struct ComposeDraft {
    QString panel_type; // "sms", "lms" or "mms"
    QString title;
    QString text;
    bool advertising = false;
    QString sender; // the sender number as the service lists it; "" for none chosen
    bool reserve = false;
    QString reserve_date; // yyyy-MM-dd
    QString reserve_hour;
    QString reserve_min;
    bool split = false;
    QString split_min;
    QString split_person;

    bool operator==(const ComposeDraft& other) const;
};

// The draft file of the account usercode, in the application-data folder "drafts".
QString draft_path(const QString& usercode);

// Writes the draft whole or not at all (a temporary file, then a rename); false, logged, when it cannot.
bool save_draft(const QString& usercode, const ComposeDraft& draft);

// The account's draft, or nothing. A file that cannot be read as a draft of this client's format is deleted,
// with a log line.
std::optional<ComposeDraft> load_draft(const QString& usercode);

void delete_draft(const QString& usercode);
