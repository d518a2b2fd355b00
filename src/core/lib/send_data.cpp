#include "lib/send_data.h"

#include "config/logger.h"

#include <QAbstractItemModel>

#include <limits>

namespace {

QString yes_or_empty(bool on)
{
    return on ? QStringLiteral("Y") : QString();
}

void fill_compose(SendData& data, const ComposeValues& c, bool allowphone, bool adddiary)
{
    data.msgtype = msgtype_of(c.panel_type);
    data.sendernum = c.sender;
    data.msgtitle = c.title;
    data.msgcontent = c.content;
    data.reservcheck = yes_or_empty(c.reserve);
    if (c.reserve) {
        data.reservdate = c.reserve_date;
        data.reservhour = c.reserve_hour;
        data.reservmin = c.reserve_min;
    }
    data.splitcheck = yes_or_empty(c.split);
    if (c.split) {
        data.splitmin = c.split_per_min;
        data.splitman = c.split_per_person;
    }
    data.allowphone = yes_or_empty(allowphone);
    data.imgfilename1 = c.filename.value(0);
    data.imgfilename2 = c.filename.value(1);
    data.imgfilename3 = c.filename.value(2);
    data.adddiary = yes_or_empty(adddiary);
}

struct TickedColumn {
    QString title;
    int column;
    QString token; // "<<title>>", made once rather than for every row
};

// Ticked titles in column order; a title ticked twice keeps its first place and takes the later column.
QVector<TickedColumn> ticked_columns(const MergeSheet& sheet)
{
    QVector<TickedColumn> out;
    const int n = std::min(sheet.headers.size(), sheet.checked.size());
    for (int col = 0; col < n; ++col) {
        if (!sheet.checked[col])
            continue;
        const QString& title = sheet.headers[col];
        auto same = std::find_if(out.begin(), out.end(), [&](const TickedColumn& t) { return t.title == title; });
        if (same != out.end())
            same->column = col;
        else
            out.append({title, col, QStringLiteral("<<") + title + QStringLiteral(">>")});
    }
    return out;
}

bool all_cells_empty(const QStringList& row)
{
    return std::all_of(row.begin(), row.end(), [](const QString& cell) { return cell.trimmed().isEmpty(); });
}

QString receiver_of(const MergeSheet& sheet, const QStringList& row)
{
    return sheet.receiver_column >= 0 ? row.value(sheet.receiver_column).trimmed() : QString();
}

// Where the text goes past `out`: after a list item, once `out` holds more than `above` bytes.
struct Spill {
    int above;
    const std::function<void(QByteArray&)>& take;
};

void append_array(QByteArray& out, const QStringList& items, const Spill& spill)
{
    out += '[';
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        append_json_string(out, items[i]);
        if (out.size() > spill.above)
            spill.take(out);
    }
    out += ']';
}

void append_key(QByteArray& out, const char* key, bool first = false)
{
    if (!first)
        out += ", ";
    out += '"';
    out += key;
    out += "\": ";
}

void append_field(QByteArray& out, const char* key, const QString& value)
{
    append_key(out, key);
    append_json_string(out, value);
}

void append_field(QByteArray& out, const char* key, const QStringList& value, const Spill& spill)
{
    append_key(out, key);
    append_array(out, value, spill);
}

int estimated_size(const SendData& d)
{
    qint64 size = 1024 + d.msgcontent.size() * 3 + d.msgtitle.size() * 3;
    for (const QStringList* list : {&d.phone, &d.name, &d.msgcontents}) {
        for (const QString& item : *list)
            size += item.size() * 3 + 4;
    }
    return static_cast<int>(std::min<qint64>(size, 1 << 30));
}

} // namespace

int msgtype_of(const QString& panel_type)
{
    if (panel_type == QLatin1String("sms"))
        return 1;
    if (panel_type == QLatin1String("lms"))
        return 2;
    if (panel_type == QLatin1String("mms"))
        return 3;
    return 0;
}

NamePhoneLists name_phone_lists(const QAbstractItemModel& model, int limit)
{
    NamePhoneLists out;
    const int rows = limit >= 0 ? std::min(limit, model.rowCount()) : model.rowCount();
    for (int row = 0; row < rows; ++row) {
        const QString phone = model.data(model.index(row, 1), Qt::DisplayRole).toString().trimmed();
        if (phone.isEmpty())
            continue;
        out.name << model.data(model.index(row, 0), Qt::DisplayRole).toString().trimmed();
        out.phone << phone;
    }
    return out;
}

MergeRecipients merge_recipients(const MergeSheet& sheet, const QString& content, int limit)
{
    MergeRecipients out;
    const QVector<TickedColumn> ticked = ticked_columns(sheet);
    out.merged = !ticked.isEmpty();
    out.rows.reserve(limit >= 0 ? std::min(limit, int(sheet.rows.size())) : int(sheet.rows.size()));
    for (int i = 0; i < sheet.rows.size(); ++i) {
        if (limit >= 0 && out.rows.size() >= limit)
            break;
        const QStringList& row = sheet.rows[i];
        if (!out.merged) {
            out.rows.append({receiver_of(sheet, row), QString(), i + 1});
            continue;
        }
        if (all_cells_empty(row))
            continue;
        QString message = content;
        bool merged = true;
        for (const TickedColumn& t : ticked) {
            if (t.column >= row.size()) {
                log_error(
                    QStringLiteral("%1행에서 데이터 파싱 오류 발생: %2열이 없습니다").arg(i + 1).arg(t.column + 1));
                merged = false;
                break;
            }
            message.replace(t.token, row[t.column]);
        }
        if (merged)
            out.rows.append({receiver_of(sheet, row), message, i + 1});
    }
    return out;
}

QStringList merge_messages(const MergeSheet& sheet, const QString& content, int limit)
{
    const MergeRecipients recipients = merge_recipients(sheet, content, limit);
    QStringList out;
    if (!recipients.merged)
        return out;
    out.reserve(recipients.rows.size());
    for (const MergeRecipient& r : recipients.rows)
        out << r.message;
    return out;
}

SendData make_send_data(const ComposeValues& compose, const NamePhoneLists& recipients, bool allowphone, bool adddiary)
{
    SendData data;
    fill_compose(data, compose, allowphone, adddiary);
    data.phone = recipients.phone;
    data.name = recipients.name;
    return data;
}

SendData make_send_data(const ComposeValues& compose, const MergeRecipients& recipients, bool allowphone, bool adddiary)
{
    SendData data;
    fill_compose(data, compose, allowphone, adddiary);
    data.phone.reserve(recipients.rows.size());
    if (recipients.merged)
        data.msgcontents.reserve(recipients.rows.size());
    for (const MergeRecipient& r : recipients.rows) {
        data.phone << r.phone;
        if (recipients.merged)
            data.msgcontents << r.message;
    }
    return data;
}

void append_json_string(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const QChar* p = text.constData();
    const int n = text.size();
    // Written through a pointer into room for the longest form (six bytes for each UTF-16 unit, an escape),
    // then cut to what was written: appending byte by byte costs a check each.
    const int start = out.size();
    out.resize(start + 6 * n + 2);
    char* o = out.data() + start;
    *o++ = '"';
    for (int i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (u < 0x80) {
            switch (u) {
            case '"':
                *o++ = '\\';
                *o++ = '"';
                break;
            case '\\':
                *o++ = '\\';
                *o++ = '\\';
                break;
            case '\n':
                *o++ = '\\';
                *o++ = 'n';
                break;
            case '\r':
                *o++ = '\\';
                *o++ = 'r';
                break;
            case '\t':
                *o++ = '\\';
                *o++ = 't';
                break;
            case '\b':
                *o++ = '\\';
                *o++ = 'b';
                break;
            case '\f':
                *o++ = '\\';
                *o++ = 'f';
                break;
            default:
                if (u < 0x20) {
                    for (char c : {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xf]})
                        *o++ = c;
                } else {
                    *o++ = static_cast<char>(u);
                }
            }
        } else if (u < 0x800) {
            *o++ = static_cast<char>(0xc0 | (u >> 6));
            *o++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && p[i + 1].isLowSurrogate()) {
            const uint c = QChar::surrogateToUcs4(u, p[i + 1].unicode());
            *o++ = static_cast<char>(0xf0 | (c >> 18));
            *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *o++ = static_cast<char>(0x80 | (c & 0x3f));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // Half a pair has no UTF-8 form; its escape keeps the text valid JSON.
            *o++ = '\\';
            *o++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *o++ = hex[(u >> shift) & 0xf];
        } else {
            *o++ = static_cast<char>(0xe0 | (u >> 12));
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            *o++ = static_cast<char>(0x80 | (u & 0x3f));
        }
    }
    *o++ = '"';
    out.resize(int(o - out.constData()));
}

QByteArray send_data_json(const SendData& d)
{
    QByteArray out;
    out.reserve(estimated_size(d));
    write_send_data_json(d, out, std::numeric_limits<int>::max(), [](QByteArray&) {});
    return out;
}

void write_send_data_json(const SendData& d, QByteArray& out, int spill_above,
                          const std::function<void(QByteArray&)>& spill)
{
    const Spill after_item{spill_above, spill};
    out += '{';
    append_key(out, "msgtype", true);
    out += QByteArray::number(d.msgtype);
    append_field(out, "sendernum", d.sendernum);
    append_field(out, "phone", d.phone, after_item);
    append_field(out, "name", d.name, after_item);
    append_field(out, "denyoption", d.denyoption);
    append_field(out, "msgtitle", d.msgtitle);
    append_field(out, "msgcontent", d.msgcontent);
    append_field(out, "msgcontents", d.msgcontents, after_item);
    append_field(out, "reservcheck", d.reservcheck);
    append_field(out, "reservdate", d.reservdate);
    append_field(out, "reservhour", d.reservhour);
    append_field(out, "reservmin", d.reservmin);
    append_field(out, "splitcheck", d.splitcheck);
    append_field(out, "splitmin", d.splitmin);
    append_field(out, "splitman", d.splitman);
    append_field(out, "allowphone", d.allowphone);
    append_field(out, "imgfilename1", d.imgfilename1);
    append_field(out, "imgfilename2", d.imgfilename2);
    append_field(out, "imgfilename3", d.imgfilename3);
    append_field(out, "adddiary", d.adddiary);
    out += '}';
}
