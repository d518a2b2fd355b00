// The damaged-drawing repair of load_workbook_safe: drawings removed in a temporary copy.

#include "lib/sheets/sheet_trace.h"
#include "lib/sheets/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// 512 MiB, the limit passed when a sheet or relationship part is unpacked for editing. Parts
// copied in compressed form do not go through it.
constexpr qint64 max_rewritten_part = qint64(512) << 20;

// Builds a zip archive in memory (so the destination path never meets a narrow-character API).
QByteArray build_zip(const std::function<void(zip_t*)>& fill)
{
    // fill() only registers entries. libzip reads their data and writes the archive in
    // zip_close(), so whatever the entries refer to must live until this function returns.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!target)
        throw SheetError(QStringLiteral("임시 파일을 만들 수 없습니다."));
    // Closing the archive gives up its reference to the source. This second one keeps the finished
    // bytes readable afterwards, and Release drops it on every way out.
    zip_source_keep(target);
    struct Release {
        zip_source_t* s;
        ~Release() { zip_source_free(s); }
    } release{target};
    zip_error_init(&error);
    zip_t* out = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!out)
        throw SheetError(QStringLiteral("임시 파일을 만들 수 없습니다."));
    try {
        fill(out);
    } catch (...) {
        // Frees the archive without writing it; the exception then goes on to the caller
        // unchanged.
        zip_discard(out);
        throw;
    }
    // A failed zip_close() leaves the archive open, so it must still be discarded, and only after
    // its error text has been copied.
    if (zip_close(out) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(out));
        zip_discard(out);
        throw SheetError(QStringLiteral("임시 파일을 쓸 수 없습니다: %1").arg(why));
    }
    zip_stat_t st;
    // The finished size is needed for the buffer, and a source must be open before it can be read.
    if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0)
        throw SheetError(QStringLiteral("임시 파일을 읽을 수 없습니다."));
    QByteArray bytes;
    bytes.resize(int(st.size));
    const zip_int64_t n = zip_source_read(target, bytes.data(), st.size);
    zip_source_close(target);
    // Also catches the -1 that a failed read returns.
    if (n != zip_int64_t(st.size))
        throw SheetError(QStringLiteral("임시 파일을 읽을 수 없습니다."));
    return bytes;
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QFile buffers its writes, so the flush brings out an error, such as a full disk, while it
    // can still be reported.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        throw SheetError(QStringLiteral("임시 파일을 쓸 수 없습니다: %1").arg(f.errorString()));
}

zip_int32_t method_of(zip_t* archive, zip_uint64_t index)
{
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks in `valid` which fields it filled in. An entry with no known method is treated
    // as deflated.
    if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD))
        return zip_int32_t(st.comp_method);
    return ZIP_CM_DEFLATE;
}

// Adds the source entry as it is stored, compressed bytes and method unchanged.
void copy_entry(zip_t* out, zip_t* in, zip_uint64_t index, const char* name)
{
    // ZIP_FL_COMPRESSED passes the stored bytes through as they are; 0 and -1 select the whole
    // entry. Nothing is unpacked, so large media costs little more than its size.
    zip_source_t* s = zip_source_zip(out, in, index, ZIP_FL_COMPRESSED, 0, -1);
    zip_int64_t added = s ? zip_file_add(out, name, s, ZIP_FL_ENC_UTF_8) : -1;
    // zip_file_add() takes over the source only when it succeeds; after a failure it is still ours
    // to free.
    if (added < 0) {
        if (s)
            zip_source_free(s);
        throw SheetError(QStringLiteral("'%1' 항목을 복사할 수 없습니다.").arg(QString::fromUtf8(name)));
    }
    // Names the entry's own method, so that libzip does not pack it again with its default.
    zip_set_file_compression(out, zip_uint64_t(added), method_of(in, index), 0);
}

void add_bytes(zip_t* out, const char* name, const QByteArray& data, zip_int32_t method)
{
    // libzip reads the buffer when the archive is closed; a copy it owns outlives this call.
    void* copy = std::malloc(std::size_t(data.size()) + 1);
    // The extra byte above means that malloc is not asked for zero bytes for an empty part, where
    // a null result need not mean a lack of memory.
    if (!copy)
        throw SheetError(QStringLiteral("메모리가 부족합니다."));
    std::memcpy(copy, data.constData(), std::size_t(data.size()));
    // The last argument hands the copy to the source, which frees it. From here on it is freed
    // through the source, and directly only when no source was made.
    zip_source_t* s = zip_source_buffer(out, copy, zip_uint64_t(data.size()), 1);
    zip_int64_t added = s ? zip_file_add(out, name, s, ZIP_FL_ENC_UTF_8) : -1;
    if (added < 0) {
        if (s)
            zip_source_free(s);
        else
            std::free(copy);
        throw SheetError(QStringLiteral("'%1' 항목을 쓸 수 없습니다.").arg(QString::fromUtf8(name)));
    }
    zip_set_file_compression(out, zip_uint64_t(added), method, 0);
}

// Removes every self-closing element with the local name `element` (any namespace prefix) that
// `remove_if` picks.
QString remove_self_closing(const QString& xml, const QString& element,
                            const std::function<bool(QStringView)>& remove_if)
{
    // `pos` marks the start of the text not yet copied. A removed tag is skipped by moving `pos`
    // past it: <a/><x:drawing r:id="rId1"/><b/> gives <a/><b/>.
    QString out;
    out.reserve(xml.size());
    int pos = 0;
    const int n = xml.size();
    while (pos < n) {
        const int lt = xml.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            break;
        int name_end = lt + 1;
        while (name_end < n && !xml.at(name_end).isSpace() && xml.at(name_end) != QLatin1Char('/') &&
               xml.at(name_end) != QLatin1Char('>'))
            ++name_end;
        // An end tag gives an empty name, because the scan stops at its slash, and so it does not
        // match.
        QStringView name = QStringView(xml).mid(lt + 1, name_end - lt - 1);
        const int colon = name.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0)
            name = name.mid(colon + 1);
        const int gt = xml.indexOf(QLatin1Char('>'), name_end);
        if (name == element && gt > 0 && xml.at(gt - 1) == QLatin1Char('/')) {
            const QStringView tag = QStringView(xml).mid(lt, gt - lt + 1);
            if (remove_if(tag)) {
                out += QStringView(xml).mid(pos, lt - pos);
                pos = gt + 1;
                continue;
            }
        }
        // Copies up to and including this '<' and goes on behind it, so the next search finds a
        // later tag and the loop moves forward.
        out += QStringView(xml).mid(pos, lt + 1 - pos);
        pos = lt + 1;
    }
    out += QStringView(xml).mid(pos);
    return out;
}

// Reads the value of the Type attribute in one Relationship tag. A value ending in "/drawing" is
// picked; one ending in "/vmlDrawing" is not, so those relationships stay.
bool type_ends_with_drawing(QStringView tag)
{
    int i = tag.indexOf(QLatin1String("Type"));
    while (i >= 0) {
        int j = i + 4;
        while (j < tag.size() && tag.at(j).isSpace())
            ++j;
        // "Type" counts only as a whole attribute name, with a space before it and an equals sign
        // after it; "ContentType" or a "Type" inside a value such as "myType" is passed over.
        if ((i == 0 || tag.at(i - 1).isSpace()) && j < tag.size() && tag.at(j) == QLatin1Char('=')) {
            ++j;
            while (j < tag.size() && tag.at(j).isSpace())
                ++j;
            if (j >= tag.size())
                return false;
            const QChar quote = tag.at(j);
            // Either kind of quote may open the value, and the same one must close it.
            const int close = tag.indexOf(quote, j + 1);
            if (close < 0)
                return false;
            return tag.mid(j + 1, close - j - 1).endsWith(QLatin1String("/drawing"));
        }
        i = tag.indexOf(QLatin1String("Type"), i + 4);
    }
    return false;
}

std::optional<QString> as_utf8_text(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // Bytes that are not valid UTF-8 come back as replacement characters and a leading byte order
    // mark is lost, so the comparison fails. The caller then copies the part unchanged rather than
    // damage it.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

} // namespace

// Tries the file as it is and repairs only after a SheetError that names a part under
// "xl/drawings/", the text XlsxWorkbook::open() puts in its message. The repair has two passes:
// the first leaves out the drawing parts, the second removes what refers to them. The user's file
// is only read.
std::unique_ptr<XlsxWorkbook> load_workbook_safe(const QString& path)
{
    try {
        return std::make_unique<XlsxWorkbook>(path);
    } catch (const SheetError& e) {
        // A bare throw passes on the original exception with its type and message.
        if (!e.message().contains(QLatin1String("xl/drawings/")))
            throw;
        sheet_trace(QStringLiteral("엑셀 drawing 오류 발견: %1").arg(e.message()));
        sheet_trace(QStringLiteral("drawing 정보를 제거한 임시 파일로 다시 시도합니다."));
    }
    // QTemporaryDir removes the folder and what it holds when it goes, whatever happened.
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("tevano_excel_XXXXXX")));
    if (!dir.isValid())
        throw SheetError(QStringLiteral("임시 폴더를 만들 수 없습니다."));
    const QString fixed = dir.filePath(QStringLiteral("fixed.xlsx"));
    const QString fixed2 = dir.filePath(QStringLiteral("fixed2.xlsx"));

    {
        // `source` must outlive build_zip(), because the copied entries are read from `in` only
        // when the new archive is closed.
        ZipArchive source(path);
        zip_t* in = source.handle();
        write_file(fixed, build_zip([&](zip_t* out) {
                       const zip_int64_t count = zip_get_num_entries(in, 0);
                       for (zip_int64_t i = 0; i < count; ++i) {
                           const char* name = zip_get_name(in, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
                           if (!name)
                               continue;
                           // The prefix also covers the drawings' own relationship parts under
                           // "xl/drawings/_rels/".
                           if (QString::fromUtf8(name).startsWith(QLatin1String("xl/drawings/"))) {
                               sheet_trace(QStringLiteral("drawing 제거: %1").arg(QString::fromUtf8(name)));
                               continue;
                           }
                           copy_entry(out, in, zip_uint64_t(i), name);
                       }
                   }));
    }
    {
        ZipArchive source(fixed);
        zip_t* in = source.handle();
        write_file(fixed2, build_zip([&](zip_t* out) {
                       const zip_int64_t count = zip_get_num_entries(in, 0);
                       for (zip_int64_t i = 0; i < count; ++i) {
                           const char* raw = zip_get_name(in, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
                           if (!raw)
                               continue;
                           const QString name = QString::fromUtf8(raw);
                           // "xl/worksheets/_rels/sheet1.xml.rels" loses its drawing
                           // relationships, "xl/worksheets/sheet1.xml" its drawing elements; other
                           // entries are copied.
                           const bool rels = name.startsWith(QLatin1String("xl/worksheets/_rels/")) &&
                                             name.endsWith(QLatin1String(".rels"));
                           const bool sheet = !rels && name.startsWith(QLatin1String("xl/worksheets/")) &&
                                              name.endsWith(QLatin1String(".xml"));
                           if (!rels && !sheet) {
                               copy_entry(out, in, zip_uint64_t(i), raw);
                               continue;
                           }
                           const QByteArray bytes = source.read(name, max_rewritten_part);
                           const std::optional<QString> text = as_utf8_text(bytes);
                           if (!text) {
                               copy_entry(out, in, zip_uint64_t(i), raw);
                               continue;
                           }
                           // Both sides go: a relationship left behind would make open() look for
                           // the removed part again, and an element left behind would name an id
                           // that no longer exists.
                           const QString changed =
                               rels ? remove_self_closing(*text, QStringLiteral("Relationship"), type_ends_with_drawing)
                                    : remove_self_closing(*text, QStringLiteral("drawing"),
                                                          [](QStringView) { return true; });
                           // The part keeps its name and compression method; only its text
                           // changes.
                           add_bytes(out, raw, changed.toUtf8(), method_of(in, zip_uint64_t(i)));
                       }
                   }));
    }
    QFile repaired(fixed2);
    if (!repaired.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("임시 파일을 읽을 수 없습니다: %1").arg(repaired.errorString()));
    // The workbook gets the bytes, not the path, since the folder is deleted on return while the
    // workbook lives on. A SheetError from this second opening goes to the caller; there is no
    // further attempt.
    auto workbook = std::make_unique<XlsxWorkbook>(repaired.readAll());
    sheet_trace(QStringLiteral("깨진 drawing을 제거하고 엑셀을 정상적으로 읽었습니다."));
    return workbook;
}
