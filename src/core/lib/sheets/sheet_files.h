#pragma once

// Reading the recipient list's and the merge tab's files: .xlsx, .xls and CSV. Widget-free.
//
// Errors: every function here throws SheetError (lib/sheets/cell.h) for a file it cannot read; message()
// is the text the tabs show after "엑셀 로딩 오류 : ". Hostile files (zip bombs, absurd sizes, looping
// compound files, truncated records, XML entity tricks) end in a SheetError within bounded memory and
// time. Callers also catch std::exception (std::bad_alloc) as a failure of the load.
//
// Threads: no shared state; any function may run on any thread, several at once on different files.
// The recipient list calls read_recipient_file on its loader thread, the merge tab read_merge_file on
// its own loader thread. A big .xlsx sheet (over 8 MB of XML) is parsed on up to four threads of its own,
// a big .xls sheet (over 2 MB of records) read on up to three, joined before the call returns. Logging goes
// through the "Tevano" logger; the drawing repair's traces through sheet_trace (standard output).
//
// Stopping: on a thread asked to stop (QThread::requestInterruption) every reader throws WorkStopped
// (lib/thread/work_stop.h) at its next row or inflated chunk.
//
// Which reader: a path whose extension is ".csv" in any letter case is CSV; any other path is a workbook,
// told .xlsx from .xls by its first bytes (a zip or a compound file), whatever its extension says.

#include "lib/func.h"
#include "lib/recipients.h"
#include "lib/sheets/cell.h"

#include <QString>
#include <QStringList>
#include <QVector>

bool is_csv_path(const QString& path);

// A title that repeats an earlier one (renamed ones included) gets ".1", ".2", ... after the number of
// times it came before.
QStringList unique_titles(QStringList titles);

// A file read for the support tool and tests: the table beside what the recipient list makes of it.
struct RecipientFile {
    QVector<QStringList> rows;           // the whole table, no header row, every cell as text
    QVector<RecipientPair> pairs;        // (name, number in the 3-4-4 form) per row that has one
    QVector<RecipientPair> unique_pairs; // get_unique_numbers(pairs): first of each number, digits only
    int phone_count = 0;                 // pairs.size(): numbers before de-duplication
    int total_count = 0;                 // rows.size(): rows read
    QVector<ExcludedEntry> excluded;     // rows without a number and repeated numbers, by row
};

// The loader thread's reading, pairing and de-duplication: CSV in the detected encoding (logs
// "[인코딩 감지] ..."), a workbook's first sheet; every cell as text (recipient_cell_text). A table
// without rows or columns throws "파일에 데이터가 없습니다.".
RecipientFile read_recipient_file(const QString& path);

// What the recipient list's loader takes, before the balance check: read_recipient_file's counts and
// excluded entries, and its unique pairs as the batch's compact rows. The table is let go row by row as
// it is paired.
RecipientBatch read_recipient_list(const QString& path);

// Titles and rows of texts; every row has titles.size() texts.
struct TextTable {
    QStringList titles;
    QVector<QStringList> rows;
};

// The merge tab's workbook readers with the display-format rendering (display_cell_text). The first row
// gives the titles, an empty one "Unnamed: {i}"; a sheet without rows gives an empty table.
TextTable read_excel_with_display_format(const QString& file_path, int sheet = 0);
TextTable read_xlsx_with_display_format(const QString& file_path, int sheet = 0);
TextTable read_xlsx_with_display_format(const QString& file_path, const QString& sheet_name);
TextTable read_xls_with_display_format(const QString& file_path, int sheet_index = 0);

// What the merge tab's load_excel reads from a file, before it builds its model.
struct MergeFile {
    QStringList reader_titles; // as the reader gave them ("Unnamed: 2", "이름.1")
    QStringList titles;        // as the tab shows them: "Unnamed" replaced by "제목없음"
    QVector<QStringList> rows; // every row has titles.size() texts
    QString encoding_used;     // CSV only: "utf-8", "cp949" or "euc-kr"; else empty
};

// CSV: first line as titles (empty → "Unnamed: {i}", a repeat → "이름.1"), encodings tried in the order
// utf-8, cp949, euc-kr; missing-value marks empty. Workbooks: read_excel_with_display_format, sheet 0.
MergeFile read_merge_file(const QString& path);
