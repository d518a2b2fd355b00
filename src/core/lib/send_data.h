#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QAbstractItemModel;

// What the send reads from the composition panel, as plain values.
struct ComposeValues {
    QString panel_type; // "sms", "lms" or "mms"
    QString title;
    QString content;
    QString sender; // the sender list's current data
    bool reserve = false;
    QString reserve_date; // yyyy-MM-dd
    QString reserve_hour;
    QString reserve_min;
    bool split = false;
    QString split_per_min;
    QString split_per_person;
    QStringList filename; // the three image slots, each "" or the service's file name
};

// The one record a send uploads; its members are the JSON keys, declared in the order they are written.
struct SendData {
    int msgtype = 1;
    QString sendernum;
    QStringList phone;
    QStringList name;
    QString denyoption = QStringLiteral("Y");
    QString msgtitle;
    QString msgcontent;
    QStringList msgcontents;
    QString reservcheck;
    QString reservdate;
    QString reservhour;
    QString reservmin;
    QString splitcheck;
    QString splitmin;
    QString splitman;
    QString allowphone;
    QString imgfilename1;
    QString imgfilename2;
    QString imgfilename3;
    QString adddiary;
};

// 1, 2, 3 for "sms", "lms", "mms"; 0 for anything else.
int msgtype_of(const QString& panel_type);

// Parallel arrays of the recipient list: each row's trimmed name and phone (columns 0 and 1), rows
// whose trimmed phone is empty left out of both. limit >= 0 looks at the first limit rows only.
struct NamePhoneLists {
    QStringList name;
    QStringList phone;
};
NamePhoneLists name_phone_lists(const QAbstractItemModel& model, int limit = -1);

// The merge sheet as the merge tab holds it: column titles, which are ticked, the rows of cell texts
// and the receiver column (-1 when none is chosen).
struct MergeSheet {
    QStringList headers;
    QVector<bool> checked;
    QVector<QStringList> rows;
    int receiver_column = -1;
};

// One recipient of a merge send and the message made for that recipient's row.
struct MergeRecipient {
    QString phone;
    QString message;
    int row = 0; // the sheet's row, from 1
};

// The recipients of a merge send. With ticked columns every kept row brings its own message, and a row
// that gives no message (all cells empty, or one that cannot be merged) is left out whole, so phone and
// message never part. Without a ticked column every row is a recipient of the text as typed.
struct MergeRecipients {
    bool merged = false;
    QVector<MergeRecipient> rows;
};
MergeRecipients merge_recipients(const MergeSheet& sheet, const QString& content, int limit = -1);
// The merged messages alone (empty when no column is ticked).
QStringList merge_messages(const MergeSheet& sheet, const QString& content, int limit = -1);

SendData make_send_data(const ComposeValues& compose, const NamePhoneLists& recipients, bool allowphone, bool adddiary);
SendData make_send_data(const ComposeValues& compose, const MergeRecipients& recipients, bool allowphone,
                        bool adddiary);

// The JSON text of send_data as the service reads it: keys in order, ", " between items, ": " after
// keys, no indentation, non-ASCII written as itself (UTF-8).
QByteArray send_data_json(const SendData& data);
// The same text written onto the end of `out`; after each list item, once `out` holds more than
// spill_above bytes, `spill` is called and may take text from its front.
void write_send_data_json(const SendData& data, QByteArray& out, int spill_above,
                          const std::function<void(QByteArray&)>& spill);
// One JSON string literal with the escapes the text needs.
void append_json_string(QByteArray& out, const QString& text);
