// Reading a 100,000-row list the way the two recipient tabs do, in each file format users send:
// .xlsx with inline strings (as Python writers make it) and with shared strings (as Excel does), a
// 60,000-row .xls and a CP949 CSV. Prints seconds and peak memory above the baseline for the whole
// read into rows of text, and for inflating the .xlsx parts alone, the limit to compare with.
//
// bench_sheets [--summary] [DIR]: writes the files into DIR (a temporary folder by default), then runs every
// case in a fresh process of its own so that each peak is its own. "--summary": one line a case,
// "read_<file>_<recipients|merge|inflate> <median ms> ms <peak MB above its baseline> MB".

#include "lib/sheets/sheet_files.h"
#include "lib/sheets/zip_archive.h"

#include "sheet_fixtures.h"

#include "bench_summary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Data rows, not counting the title row. An .xls sheet ends at 65,536 rows, which is why that file
// gets its own, smaller number.
constexpr int rows_xlsx = 100000;
constexpr int rows_xls = 60000;

QString name_of(int i)
{
    // Syllables such as 똠 and 햏 are in CP949 but not in the smaller KS X 1001 set, so the CSV also
    // exercises the extended codes.
    static const char* family[] = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임"};
    static const char* given[] = {"민준", "서연", "도윤", "하은", "똠이", "지호", "햏순", "수아", "믜정", "예준"};
    // Row 123 takes family 3, given name 2 and the number 26, giving "최도윤26". The names repeat
    // after 9,700 rows, so a shared string table meets duplicates.
    return QString::fromUtf8(family[i % 10]) + QString::fromUtf8(given[(i / 10) % 10]) + QString::number(i % 97);
}

// Row 12345 gives 1000 + 3345 and 2345, hence "010-4345-2345". Rows i and i + 90000 get the same
// number, so the longest lists hold some duplicates.
QString phone_text(int i)
{
    return QStringLiteral("010-%1-%2").arg(1000 + i % 9000).arg(i % 10000, 4, 10, QLatin1Char('0'));
}

// A number that lost its leading zero: 10xxxxxxxx.
double phone_number(int i)
{
    // For the row counts used here the result keeps ten digits and is exact in a double: row 3
    // gives 1000000021.
    return 1000000000.0 + double(i) * 7;
}

// The row number at the end makes every memo distinct, so memos gain nothing from string sharing:
// row 13 gives "2월 정기 안내 메모 13".
QString memo_of(int i)
{
    return QStringLiteral("%1월 정기 안내 메모 %2").arg(i % 12 + 1).arg(i);
}

// As a common Python writer makes it: inline strings, an absolute sheet target, no shared strings.
void write_xlsx_inline(const QString& path)
{
    XlsxParts p;
    p.absolute = true;
    p.num_fmts = QStringLiteral("<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>");
    // The s attribute of a cell is an index into this list: s="2" selects 164, the date format
    // declared just above. Reordering the list changes what the cells below mean.
    p.xf_formats = {0, 3, 164};
    QString data;
    // Room for 33 million characters up front, so the string is not copied again and again as it
    // grows.
    data.reserve(rows_xlsx * 330);
    // The text goes in without XML escaping, which holds only while names, phones, memos and
    // titles contain no "&" or "<".
    auto is = [](const QString& col, int r, const QString& text) {
        return QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t>%3</t></is></c>").arg(col).arg(r).arg(text);
    };
    data += QStringLiteral("<row r=\"1\">") + is(QStringLiteral("A"), 1, QStringLiteral("이름")) +
            is(QStringLiteral("B"), 1, QStringLiteral("휴대폰")) + is(QStringLiteral("C"), 1, QStringLiteral("금액")) +
            is(QStringLiteral("D"), 1, QStringLiteral("날짜")) + is(QStringLiteral("E"), 1, QStringLiteral("메모")) +
            QStringLiteral("</row>");
    for (int i = 0; i < rows_xlsx; ++i) {
        // Row 1 holds the titles and sheet rows count from 1, so item 0 lands in row 2.
        const int r = i + 2;
        data += QStringLiteral("<row r=\"%1\">").arg(r);
        data += is(QStringLiteral("A"), r, name_of(i));
        // Odd items store the phone as a number without its leading zero and even ones as text, so
        // the reader has to handle both in one column. The cast to qint64 writes plain digits
        // rather than an exponent.
        if (i % 2)
            data += QStringLiteral("<c r=\"B%1\"><v>%2</v></c>").arg(r).arg(qint64(phone_number(i)));
        else
            data += is(QStringLiteral("B"), r, phone_text(i));
        data += QStringLiteral("<c r=\"C%1\" s=\"1\"><v>%2</v></c>").arg(r).arg(1000 + (i * 37) % 1000000);
        // Dates are stored as day serials and only the style marks them as dates; 45000 is
        // 2023-03-15 in the 1900 date system.
        data += QStringLiteral("<c r=\"D%1\" s=\"2\"><v>%2</v></c>").arg(r).arg(45000 + i % 700);
        data += is(QStringLiteral("E"), r, memo_of(i));
        data += QStringLiteral("</row>");
    }
    p.sheet_data = data;
    write_bytes(path, make_zip(xlsx_entries(p)));
}

// A small file whose sheet holds 128 MiB of blank space after its rows: read in time linear in the
// inflated size, within memory bounded by the rows.
void write_xlsx_gap(const QString& path)
{
    XlsxParts p;
    // A small generator with a fixed seed makes letters that compress poorly and are the same each
    // time. The unsigned arithmetic wraps by definition: seed 1 becomes 1103527590, whose upper
    // half is 16838, and 16838 % 26 = 16 gives "Q".
    quint32 seed = 1;
    for (int r = 1; r < 9000; ++r) {
        QString noise;
        for (int i = 0; i < 48; ++i) {
            seed = seed * 1103515245u + 12345u;
            noise += QLatin1Char(char('A' + (seed >> 16) % 26));
        }
        p.sheet_data +=
            QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>%2</t></is></c></row>").arg(r).arg(noise);
    }
    // The marker cannot occur in the noise, which is only A to Z. It stands in for the blanks
    // until the sheet is bytes, because in a QString each blank would take two. The row after the
    // gap means a reader must get through all the blanks to finish the list.
    p.sheet_data += QStringLiteral("@GAP@<row r=\"9000\"><c r=\"A9000\"><v>1</v></c></row>");
    ZipEntries e = xlsx_entries(p);
    for (auto& x : e) {
        if (x.first == QLatin1String("xl/worksheets/sheet1.xml"))
            x.second.replace("@GAP@", QByteArray(128 << 20, ' '));
    }
    write_bytes(path, make_zip(e));
}

// As Excel (and libxlsxwriter) makes it: shared strings, relative targets.
void write_xlsx_shared(const QString& path)
{
    // The workbook owns the sheet and the formats made from it; workbook_close frees them all, so
    // none of these pointers may be used after it.
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "명단");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const char* titles[] = {"이름", "휴대폰", "금액", "날짜", "메모"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    for (int i = 0; i < rows_xlsx; ++i) {
        const lxw_row_t r = lxw_row_t(i + 1);
        worksheet_write_string(ws, r, 0, name_of(i).toUtf8().constData(), nullptr);
        if (i % 2)
            worksheet_write_number(ws, r, 1, phone_number(i), nullptr);
        else
            worksheet_write_string(ws, r, 1, phone_text(i).toUtf8().constData(), nullptr);
        worksheet_write_number(ws, r, 2, 1000 + (i * 37) % 1000000, money);
        worksheet_write_number(ws, r, 3, 45000 + i % 700, date);
        worksheet_write_string(ws, r, 4, memo_of(i).toUtf8().constData(), nullptr);
    }
    // The file is put together at close, so this is where a write error shows. Stopping here keeps
    // a broken file from being measured.
    if (workbook_close(wb) != LXW_NO_ERROR)
        std::abort();
}

// Builds the sheet record by record, with text cells holding only an index into sst. That list
// must therefore be complete before the workbook stream is made from it.
void write_xls(const QString& path)
{
    enum : quint16 { labelsst = 0x00FD, number = 0x0203 };
    QStringList sst = {QStringLiteral("이름"), QStringLiteral("휴대폰"), QStringLiteral("금액"), QStringLiteral("날짜"),
                       QStringLiteral("메모")};
    XlsSheet sheet;
    sheet.name = QStringLiteral("명단");
    // The five titles are the first five entries of sst, so the column number is also the string
    // index.
    for (quint16 c = 0; c < 5; ++c)
        sheet.cells.record(labelsst, Biff::cell(0, c, 0) + Biff::u32(c));
    for (int i = 0; i < rows_xls; ++i) {
        // Row numbers are 16 bits wide here; the last one, 60000, still fits.
        const quint16 r = quint16(i + 1);
        sst << name_of(i) << memo_of(i);
        // Each row appends its name and then its memo, so the name is second from the end: the
        // first row grows the list from 5 to 7 and uses indexes 5 and 6.
        const quint32 name_index = quint32(sst.size() - 2);
        sheet.cells.record(labelsst, Biff::cell(r, 0, 0) + Biff::u32(name_index));
        sheet.cells.record(number, Biff::cell(r, 1, 0) + Biff::f64(phone_number(i)));
        sheet.cells.record(number, Biff::cell(r, 2, 1) + Biff::f64(1000 + (i * 37) % 1000000));
        sheet.cells.record(number, Biff::cell(r, 3, 2) + Biff::f64(45000 + i % 700));
        sheet.cells.record(labelsst, Biff::cell(r, 4, 0) + Biff::u32(name_index + 1));
    }
    const QByteArray stream = xls_workbook_stream(
        {sheet}, sst, {{164, QStringLiteral("#,##0")}, {165, QStringLiteral("yyyy-mm-dd")}}, {0, 164, 165});
    write_bytes(path, compound_file(stream));
}

void write_csv(const QString& path)
{
    QString text = QStringLiteral("이름,휴대폰,금액,날짜,메모\r\n");
    text.reserve(rows_xlsx * 60);
    // Only the amount is quoted, which makes the reader deal with quotes; the other fields contain
    // no comma or quote. Row 1 becomes: 이민준1,1000000007,"1037",2024-01-05,2월 정기 안내 메모 1
    for (int i = 0; i < rows_xlsx; ++i)
        text += name_of(i) + QLatin1Char(',') + (i % 2 ? QString::number(qint64(phone_number(i))) : phone_text(i)) +
                QStringLiteral(",\"") + QString::number(1000 + (i * 37) % 1000000) + QStringLiteral("\",2024-01-05,") +
                memo_of(i) + QStringLiteral("\r\n");
    write_bytes(path, encode_text(text, "windows-949-2000"));
}

// Returns the number from one line of the status file, or -1 if the file or the field is not
// there. The colon belongs to the field name: "VmRSS:" on "VmRSS:   1234 kB" leaves "1234 kB", and
// the first word gives 1234.
qint64 status_kb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// One case in this process: prints "seconds peak_mb_above_baseline cells" (rows for recipients).
int run_case(const QString& what, const QString& path)
{
    // Taken before any reading, so what the program and Qt already hold is subtracted from the
    // peak.
    const qint64 baseline = status_kb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    qint64 cells = 0;
    if (what == QLatin1String("recipients")) {
        // The recipient list's loader keeps no table, so its count is of rows read.
        const RecipientBatch list = read_recipient_list(path);
        cells = list.total_count;
    } else if (what == QLatin1String("merge")) {
        const MergeFile f = read_merge_file(path);
        // Widened to 64 bits before multiplying.
        cells = qint64(f.rows.size()) * f.titles.size();
    } else if (what == QLatin1String("inflate")) {
        // Inflates the parts without parsing them, so the "cells" figure of this case is a count
        // of bytes.
        const ZipArchive zip(path);
        for (const char* part : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"}) {
            const QString name = zip.find(QString::fromLatin1(part));
            // A workbook with inline strings has no shared string part, and that part is then
            // skipped.
            if (!name.isEmpty())
                zip.stream(name, [&](const char*, std::size_t size) { cells += qint64(size); });
        }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // VmHWM is the high-water mark of the process's whole life and is not reset here, so a second
    // case in the same process would inherit the first one's peak.
    const qint64 peak = status_kb("VmHWM:");
    // The parent splits this line at spaces and insists on exactly three fields, so a change of
    // format has to be made in both places.
    std::printf("%.3f %.1f %lld\n", seconds, double(peak - baseline) / 1024.0, static_cast<long long>(cells));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the flag out before Qt reads the arguments, so that position 1 is either the folder or
    // "--case".
    const bool summary = bench::summary_requested(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The child's branch has to come before the files and the loop below, or each child would
    // start children of its own.
    if (args.size() == 4 && args.at(1) == QLatin1String("--case"))
        return run_case(args.at(2), args.at(3));

    QTemporaryDir temp;
    // The temporary folder is deleted when main returns, while a folder given by the user keeps
    // its files for the next run.
    const QString dir = args.size() > 1 ? args.at(1) : temp.path();
    if (!QDir().mkpath(dir)) {
        std::printf("cannot make the folder %s\n", qPrintable(dir));
        return 1;
    }
    struct File {
        const char* label;
        const char* key;
        QString path;
        void (*write)(const QString&);
    };
    const File files[] = {
        {"xlsx, inline strings, 100,000 rows", "xlsx_inline", dir + QStringLiteral("/inline.xlsx"), &write_xlsx_inline},
        {"xlsx, shared strings, 100,000 rows", "xlsx_shared", dir + QStringLiteral("/shared.xlsx"), &write_xlsx_shared},
        {"xls, 60,000 rows", "xls", dir + QStringLiteral("/list.xls"), &write_xls},
        {"CSV in CP949, 100,000 rows", "csv", dir + QStringLiteral("/list.csv"), &write_csv},
        {"xlsx, 0.5 MB, 128 MiB blank run", "xlsx_gap", dir + QStringLiteral("/gap.xlsx"), &write_xlsx_gap},
    };
    if (!summary)
        std::printf("%-38s %-11s %9s %14s %10s %8s\n", "file", "read", "seconds", "peak MB above", "cells", "file MB");
    for (const File& f : files) {
        // A file already in the folder is used as it is, so after changing a writer the old file
        // must be deleted before its new contents are measured.
        if (!QFile::exists(f.path))
            f.write(f.path);
        const double mb = double(QFile(f.path).size()) / (1 << 20);
        QStringList cases = {QStringLiteral("recipients"), QStringLiteral("merge")};
        // Only .xlsx is a zip archive, so the other formats have no parts to inflate.
        if (f.path.endsWith(QLatin1String(".xlsx")))
            cases << QStringLiteral("inflate");
        for (const QString& what : cases) {
            // The best of three runs, each in a fresh process.
            double best = 1e9;
            double peak = 0;
            QString cells;
            bench::Case runs;
            for (int run = 0; run < 3; ++run) {
                QProcess p;
                // Starts this same program again. The arguments go as a list, so a path with
                // spaces stays one argument.
                p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), what, f.path});
                // Waits without a time limit, since a slow read is a result and not an error.
                p.waitForFinished(-1);
                const QStringList out = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '));
                // A child that never started leaves empty output, which splits into one field and
                // is caught by the size test.
                if (p.exitCode() != 0 || out.size() != 3) {
                    std::printf("%s %s failed: %s\n", f.label, qPrintable(what), p.readAllStandardError().constData());
                    return 1;
                }
                // Seconds become milliseconds. The summary shows the median time and the highest
                // peak of the three runs, whereas the table shows the fastest run with that same
                // run's peak, so the two forms can differ.
                runs.add(out[0].toDouble() * 1e3, out[1].toDouble());
                if (out[0].toDouble() < best) {
                    best = out[0].toDouble();
                    peak = out[1].toDouble();
                    cells = out[2].trimmed();
                }
            }
            if (summary)
                bench::print_summary(qPrintable(QStringLiteral("read_%1_%2").arg(QLatin1String(f.key), what)), runs);
            else
                std::printf("%-38s %-11s %9.3f %14.1f %10s %8.1f\n", f.label, qPrintable(what), best, peak,
                            qPrintable(cells), mb);
        }
    }
    return 0;
}
