#pragma once

// Spreadsheet fixtures built in code: zip archives of hand-written parts, and real BIFF8 workbooks in
// a compound file. Used by the tests, the benchmarks and for the fuzzers' seed corpus.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

// Text in an ICU converter's encoding ("windows-949-2000" is code page 949).
QByteArray encode_text(const QString& text, const char* encoding);

using ZipEntries = QVector<QPair<QString, QByteArray>>;

// A zip archive of the entries, deflated (or stored).
QByteArray make_zip(const ZipEntries& entries, bool store = false);
void write_bytes(const QString& path, const QByteArray& bytes);
// Writes `bytes` as `name` in `dir`; returns the path.
QString write_fixture(const QString& dir, const QString& name, const QByteArray& bytes);

// The SheetError text that reading `path` as the recipient list (or the merge tab) gives; "" if it reads.
QString load_error(const QString& path, bool merge);
// What the recipient list's loader reads from `path` (read_recipient_list) against what the full read
// makes of the file: "" when the recipients, counts and excluded entries agree, else the first difference.
QString list_read_difference(const QString& path);
// Rows as "a|b\nc|d".
QString joined_rows(const QVector<QStringList>& rows);

// The parts of a minimal .xlsx around one worksheet's <sheetData> content. `absolute` writes the
// worksheet's target as "/xl/worksheets/sheet1.xml"; empty shared strings or styles leave the part out.
struct XlsxParts {
    QString sheet_data;      // the inside of <sheetData>
    QStringList shared;      // <si><t> items
    QString num_fmts;        // the inside of <numFmts>
    QVector<int> xf_formats; // numFmtId per cellXfs entry
    bool absolute = false;
    bool date1904 = false;
    QString sheet_extra;    // after </sheetData>
    QString sheet_rels;     // the inside of the worksheet's <Relationships>, or "" for none
    QString workbook_extra; // after </sheets>
    QString styles_extra;   // after </cellXfs>
};
ZipEntries xlsx_entries(const XlsxParts& parts);
// One title cell "제목" in a worksheet that refers to a drawing at `target` which the archive lacks.
XlsxParts missing_drawing_parts(const QString& target);

// BIFF8 records, little-endian.
class Biff {
public:
    void record(quint16 type, const QByteArray& data);
    QByteArray bytes() const { return out_; }
    int size() const { return out_.size(); }
    void patch_u32(int offset, quint32 v);

    static QByteArray u16(quint16 v);
    static QByteArray u32(quint32 v);
    static QByteArray f64(double v);
    // XLUnicodeString: 16-bit (or 8-bit) count, option byte, characters (Latin-1 or UTF-16).
    static QByteArray string(const QString& s, bool cch16 = true);
    static QByteArray cell(quint16 row, quint16 col, quint16 xf);
    static quint32 rk_int(qint32 v) { return (quint32(v) << 2) | 2; }

    // An SST record with CONTINUE records of at most `limit` bytes each, splitting strings as Excel does.
    void sst(const QStringList& strings, int limit = 8224);

private:
    QByteArray out_;
};

// One worksheet of a BIFF8 workbook.
struct XlsSheet {
    QString name;
    Biff cells; // the records between the sheet's BOF and EOF
};

// A workbook stream: globals (DATEMODE, FORMAT, XF, BOUNDSHEET, SST) and the sheets. `xf_formats`
// gives the ifmt of each XF; `formats` the FORMAT records (ifmt, code).
QByteArray xls_workbook_stream(const QVector<XlsSheet>& sheets, const QStringList& sst,
                               const QVector<QPair<int, QString>>& formats, const QVector<int>& xf_formats,
                               bool date1904 = false, int sst_limit = 8224);

// A version-3 compound file with the one stream `name` (in the mini stream when it is shorter than 4096
// bytes). `loop` makes the stream's second sector lead back to its first. Excel 5.0/95 names it "Book".
QByteArray compound_file(const QByteArray& stream, bool loop = false, const QString& name = QStringLiteral("Workbook"));
