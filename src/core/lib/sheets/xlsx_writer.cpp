#include "lib/sheets/xlsx_writer.h"

#include "lib/thread/work_stop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace {

bool is_number(const QVariant& value)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

QString lxw_text(lxw_error code)
{
    return QString::fromUtf8(lxw_strerror(code));
}

QString cell_error(lxw_row_t r, lxw_col_t c, lxw_error code)
{
    return QStringLiteral("%1행 %2열: %3").arg(r + 1).arg(c + 1).arg(lxw_text(code));
}

bool put_headers(lxw_worksheet* sheet, const QStringList& headers, QString* error)
{
    for (int c = 0; c < headers.size(); ++c) {
        const QByteArray text = headers.at(c).toUtf8();
        const lxw_error code =
            text.isEmpty() ? LXW_NO_ERROR : worksheet_write_string(sheet, 0, lxw_col_t(c), text.constData(), nullptr);
        if (code != LXW_NO_ERROR) {
            *error = cell_error(0, lxw_col_t(c), code);
            return false;
        }
    }
    return true;
}

// Fills the workbook; the first failure's text lands in *error.
bool fill_sheet(lxw_worksheet* sheet, const QStringList& headers, const QVector<QVariantList>& rows, QString* error)
{
    auto put = [&](lxw_row_t r, lxw_col_t c, const QVariant& value) {
        lxw_error code = LXW_NO_ERROR;
        if (is_number(value)) {
            code = worksheet_write_number(sheet, r, c, value.toDouble(), nullptr);
        } else {
            const QString text = value.toString();
            // An empty cell stays blank: the format has no empty text cell to offer.
            if (!text.isEmpty())
                code = worksheet_write_string(sheet, r, c, text.toUtf8().constData(), nullptr);
        }
        if (code != LXW_NO_ERROR) {
            *error = cell_error(r, c, code);
            return false;
        }
        return true;
    };
    if (!put_headers(sheet, headers, error))
        return false;
    for (int r = 0; r < rows.size(); ++r) {
        stop_point();
        const QVariantList& row = rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            if (!put(static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), row.at(c)))
                return false;
        }
    }
    return true;
}

// Builds the workbook in a scratch file with fill and only then copies it to its place, so a failure
// never leaves a half-written file under the user's name.
bool write_workbook(const QString& path, bool constant_memory, const std::function<bool(lxw_worksheet*)>& fill,
                    QString* error)
{
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/tevano_xlsx_XXXXXX.xlsx"));
    if (!scratch.open()) {
        *error = scratch.errorString();
        return false;
    }
    scratch.close();
    // libxlsxwriter takes UTF-8 names on every platform (it widens them itself on Windows).
    const QByteArray scratch_name = QFileInfo(scratch.fileName()).absoluteFilePath().toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(scratch_name.constData(), &options);
    if (!book) {
        *error = QStringLiteral("통합 문서를 만들 수 없습니다");
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    bool ok = false;
    try {
        ok = sheet && fill(sheet);
    } catch (const WorkStopped&) {
        // Dropped unwritten; the scratch file goes with `scratch`.
        lxw_workbook_free(book);
        throw;
    }
    if (!sheet)
        *error = QStringLiteral("워크시트를 만들 수 없습니다");
    const lxw_error closed = workbook_close(book);
    if (ok && closed != LXW_NO_ERROR) {
        *error = lxw_text(closed);
        ok = false;
    }
    if (!ok)
        return false;

    QFile built(scratch.fileName());
    if (!built.open(QIODevice::ReadOnly)) {
        *error = built.errorString();
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    // Stopping here leaves the file at path as it was: QSaveFile commits nothing uncommitted.
    while (!built.atEnd()) {
        stop_point();
        const QByteArray chunk = built.read(1 << 20);
        if (chunk.isEmpty() && built.error() != QFileDevice::NoError) {
            *error = built.errorString();
            out.cancelWriting();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace

bool write_xlsx(const QString& path, const QStringList& headers, const QVector<QVariantList>& rows, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (rows.size() >= static_cast<int>(LXW_ROW_MAX)) {
        *error = QStringLiteral("행이 너무 많습니다 (%1행)").arg(rows.size());
        return false;
    }
    return write_workbook(
        path, false, [&](lxw_worksheet* sheet) { return fill_sheet(sheet, headers, rows, error); }, error);
}

bool XlsxRows::check(int column, int code)
{
    if (code == LXW_NO_ERROR)
        return true;
    error_ = cell_error(row_, lxw_col_t(column), lxw_error(code));
    return false;
}

bool XlsxRows::text(int column, std::string_view utf8)
{
    if (utf8.empty())
        return true;
    // libxlsxwriter wants the text closed by a zero byte.
    cell_.assign(utf8);
    return check(column, worksheet_write_string(sheet_, row_, lxw_col_t(column), cell_.c_str(), nullptr));
}

bool XlsxRows::number(int column, double value)
{
    return check(column, worksheet_write_number(sheet_, row_, lxw_col_t(column), value, nullptr));
}

void XlsxRows::next_row()
{
    ++row_;
    stop_point();
}

bool write_xlsx_rows(const QString& path, const QStringList& headers, const std::function<bool(XlsxRows&)>& fill,
                     QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    return write_workbook(
        path, true,
        [&](lxw_worksheet* sheet) {
            if (!put_headers(sheet, headers, error))
                return false;
            XlsxRows rows(sheet);
            rows.next_row();
            if (fill(rows))
                return true;
            if (!rows.error().isEmpty())
                *error = rows.error();
            return false;
        },
        error);
}
