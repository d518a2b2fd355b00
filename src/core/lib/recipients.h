#pragma once

#include "lib/func.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

// An entry the recipient list left out, for the user to see which lines or rows were wrong.
struct ExcludedEntry {
    enum Reason { BadNumber, Duplicate };
    int number = 0; // line of the pasted text or row of the file, from 1
    QString read;   // what was read there
    Reason reason = BadNumber;
};

// "잘못된 번호" or "중복번호".
QString excluded_reason_text(ExcludedEntry::Reason reason);

// A recipient as a paste hands it to the list: a number of 11 ASCII digits as their value, any other as
// its digits in text. The list keeps its rows in this form (MyTableModel), so a batch is taken whole.
struct RecipientRow {
    QString name;
    QString phone; // empty when number holds it
    quint64 number = 0;
    QString remark = {}; // initialised here, so that {name, phone, number} leaves it out
};

// What a paste or a file gives the recipient list.
struct RecipientBatch {
    QVector<RecipientPair> pairs; // valid pairs in order, numbers in the 3-4-4 form
    QVector<RecipientPair> rows;  // pairs without repeated numbers, numbers as digits
    int phone_count = 0;          // valid entries before de-duplication
    int total_count = 0;          // entries examined
    QVector<ExcludedEntry> excluded;
    QVector<RecipientRow> compact; // a paste's rows, in place of pairs and rows
};

// Pasted spreadsheet lines, carriage returns already removed: one entry per non-empty line, cells
// split at tabs.
RecipientBatch parse_pasted_recipients(const QString& text);
// The same, its rows in compact rather than in pairs and rows: what the recipient list takes.
RecipientBatch parse_pasted_rows(const QString& text);

// Rows of a file read as text, one entry per row.
RecipientBatch recipients_from_rows(const QVector<QStringList>& rows);
// The same, its rows without repeated numbers in compact rather than in pairs and rows: what the recipient
// list takes. Each row is let go once it is paired, so a big file is never held beside its pairs.
RecipientBatch take_recipient_rows(QVector<QStringList> rows);

// The excluded entries as CSV for spreadsheet programs: UTF-8 with a byte-order mark, CRLF lines.
QByteArray excluded_entries_csv(const QVector<ExcludedEntry>& entries);

Q_DECLARE_METATYPE(QVector<RecipientPair>)
Q_DECLARE_METATYPE(QVector<ExcludedEntry>)
Q_DECLARE_METATYPE(QVector<RecipientRow>)
