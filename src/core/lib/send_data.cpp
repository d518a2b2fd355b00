/*
 * Builds the record of a send and writes it as JSON text. Recipients come either from a two-column
 * list model or from a merge sheet, whose ticked columns are put into the message row by row;
 * make_send_data joins either kind with the composed values. write_json then sends the record
 * through JsonOut, which writes straight into a byte buffer and can hand finished text to a
 * callback between list items. Merging tries a single-pass build from positions found once, and
 * falls back to replacing column by column where that could give another result.
 */
#include "lib/send_data.h"

#include "config/logger.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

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
    // With the option off, its fields stay empty strings, and write_json still writes their keys.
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
    // value() gives an empty string for a slot the list does not reach, so a list shorter than
    // three is fine.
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
    // Titles and ticks may differ in number; columns beyond the shorter list count as not ticked.
    const int n = std::min(sheet.headers.size(), sheet.checked.size());
    for (int col = 0; col < n; ++col) {
        if (!sheet.checked[col])
            continue;
        const QString& title = sheet.headers[col];
        // Titles A, B, A, all ticked, give A with column 2, then B with column 1. The token
        // depends on the title alone, so it needs no change. The order counts, since the fallback
        // in merge_recipients replaces in it.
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
    // A row without cells counts as empty too.
    return std::all_of(row.begin(), row.end(), [](const QString& cell) { return cell.trimmed().isEmpty(); });
}

QString receiver_of(const MergeSheet& sheet, const QStringList& row)
{
    // Empty when no receiver column is chosen or the row is too short to reach it.
    return sheet.receiver_column >= 0 ? row.value(sheet.receiver_column).trimmed() : QString();
}

// Which ASCII characters a JSON string escapes: 0 for one written as itself, else the letter after the
// backslash ('u' for the \u00XX form).
constexpr std::array<char, 128> ascii_escapes()
{
    std::array<char, 128> e{};
    for (int c = 0; c < 0x20; ++c)
        e[std::size_t(c)] = 'u';
    e['\b'] = 'b';
    e['\t'] = 't';
    e['\n'] = 'n';
    e['\f'] = 'f';
    e['\r'] = 'r';
    e['"'] = '"';
    e['\\'] = '\\';
    return e;
}
constexpr std::array<char, 128> kAsciiEscapes = ascii_escapes();

// Writes the JSON string literal of the n units at p from o, which has room for the longest form (six
// bytes for each UTF-16 unit, an escape, and the quotes); returns where it ended.
char* write_json_string(char* o, const QChar* p, int n)
{
    static const char hex[] = "0123456789abcdef";
    *o++ = '"';
    for (int i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (u < 0x80) {
            const char escape = kAsciiEscapes[u];
            if (!escape) {
                *o++ = static_cast<char>(u);
                continue;
            }
            *o++ = '\\';
            *o++ = escape;
            if (escape == 'u') {
                for (char c : {'0', '0', hex[u >> 4], hex[u & 0xf]})
                    *o++ = c;
            }
        } else if (u < 0x800) {
            *o++ = static_cast<char>(0xc0 | (u >> 6));
            *o++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *o++ = static_cast<char>(0xe0 | (u >> 12));
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            *o++ = static_cast<char>(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && p[i + 1].isLowSurrogate()) {
            // A pair takes four bytes for two units, well within the six per unit allowed for.
            // D83D DE00 is U+1F600 and becomes F0 9F 98 80.
            const uint c = QChar::surrogateToUcs4(u, p[i + 1].unicode());
            *o++ = static_cast<char>(0xf0 | (c >> 18));
            *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *o++ = static_cast<char>(0x80 | (c & 0x3f));
            // The low half was written with the high one and must not be read again.
            ++i;
        } else {
            // Half a pair has no UTF-8 form; its escape keeps the text valid JSON.
            *o++ = '\\';
            *o++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *o++ = hex[(u >> shift) & 0xf];
        }
    }
    *o++ = '"';
    return o;
}

// The JSON text being written: through a pointer into room made ahead, the room grown when it runs
// short; appending byte by byte through QByteArray costs a check each.
class JsonOut {
public:
    // Writes onto the end of buf, into the room its capacity already has.
    explicit JsonOut(QByteArray& buf) : buf_(buf), used_(buf.size())
    {
        // The size is raised to the capacity so that writes through the raw pointer stay inside
        // the array. Until finish() cuts it back, the bytes past used_ are not text.
        buf_.resize(std::max(buf_.size(), buf_.capacity()));
    }
    // After list items, once more than spill_above bytes are written, spill may take text from the front.
    JsonOut(QByteArray& buf, int spill_above, const std::function<void(QByteArray&)>& spill) : JsonOut(buf)
    {
        spill_above_ = spill_above;
        // Only the address is kept, so the function must outlive this object.
        spill_ = &spill;
    }

    // Copies the characters as they are, without escaping, so it is meant for punctuation, key
    // names and digits; values go through string().
    void text(const char* ascii)
    {
        const std::size_t n = std::strlen(ascii);
        std::memcpy(room(qint64(n)), ascii, n);
        used_ += qint64(n);
    }
    void string(const QString& value)
    {
        // Room is taken for the longest form, but used_ moves on only by what was really written.
        char* start = room(qint64(value.size()) * 6 + 2);
        used_ += write_json_string(start, value.constData(), value.size()) - start;
    }
    void array(const QStringList& items)
    {
        text("[");
        // The items come a batch at a time: their lengths, read first, bring the texts in from memory side
        // by side rather than one after the other.
        constexpr int kBatch = 16;
        for (int first = 0; first < items.size(); first += kBatch) {
            const int end = std::min(first + kBatch, int(items.size()));
            qint64 need = 0;
            // Six bytes a unit, plus two quotes and the ", " before the item.
            for (int i = first; i < end; ++i)
                need += qint64(items[i].size()) * 6 + 4;
            char* const start = room(need);
            char* o = start;
            for (int i = first; i < end; ++i) {
                if (i > 0) {
                    *o++ = ',';
                    *o++ = ' ';
                }
                o = write_json_string(o, items[i].constData(), items[i].size());
            }
            used_ += o - start;
            // Checked once per batch, at a point where no pointer from room() is still in use,
            // because spilling may replace the buffer. The text can therefore pass spill_above_ by
            // a batch before it is handed over.
            if (spill_ && used_ > spill_above_)
                spill_now();
        }
        text("]");
    }
    void key(const char* name, bool first = false)
    {
        if (!first)
            text(", ");
        text("\"");
        text(name);
        text("\": ");
    }
    void field(const char* name, const QString& value)
    {
        key(name);
        string(value);
    }
    void field(const char* name, const QStringList& value)
    {
        key(name);
        array(value);
    }
    void finish() { buf_.resize(int(used_)); }

private:
    // finish() comes first so that spill sees only written text and not the spare room behind it.
    // Afterwards the position is taken from what spill left, and the size is raised to the
    // capacity again, which may be that of a different array.
    void spill_now()
    {
        finish();
        (*spill_)(buf_);
        used_ = buf_.size();
        buf_.resize(std::max(buf_.size(), buf_.capacity()));
    }
    // Makes sure n bytes can be written at the current end and returns where they go. Growing may
    // move the array, so the pointer holds only until the next call. The size at least doubles, up
    // to kMaxSize, which keeps the copying rare: 900 used of 1000 with 200 wanted grows to 2000.
    // Text that cannot fit throws std::bad_alloc.
    char* room(qint64 n)
    {
        if (buf_.size() - used_ < n) {
            const qint64 want = std::max(used_ + n, qint64(buf_.size()) * 2);
            if (used_ + n > kMaxSize)
                throw std::bad_alloc();
            buf_.resize(int(std::min(want, kMaxSize)));
        }
        return buf_.data() + used_;
    }

    // Sums are made in qint64 and compared with this limit before they are narrowed to the int
    // that resize() takes.
    static constexpr qint64 kMaxSize = std::numeric_limits<int>::max() - 64;
    QByteArray& buf_;
    qint64 used_ = 0;
    qint64 spill_above_ = 0;
    const std::function<void(QByteArray&)>* spill_ = nullptr;
};

// A starting capacity, not a bound: three bytes a unit covers unescaped UTF-8, and text with many
// escapes makes JsonOut grow. The 4 is for quotes and separator.
int estimated_size(const SendData& d)
{
    qint64 size = 1024 + d.msgcontent.size() * 3 + d.msgtitle.size() * 3;
    for (const QStringList* list : {&d.phone, &d.name, &d.msgcontents}) {
        for (const QString& item : *list)
            size += item.size() * 3 + 4;
    }
    return static_cast<int>(std::min<qint64>(size, 1 << 30));
}

// Writes every key, also those with empty values, and msgtype as a bare number. The closing
// finish() is what cuts the buffer to the text; without it the spare room would remain at the end.
void write_json(const SendData& d, JsonOut& out)
{
    out.text("{");
    out.key("msgtype", true);
    out.text(QByteArray::number(d.msgtype).constData());
    out.field("sendernum", d.sendernum);
    out.field("phone", d.phone);
    out.field("name", d.name);
    out.field("denyoption", d.denyoption);
    out.field("msgtitle", d.msgtitle);
    out.field("msgcontent", d.msgcontent);
    out.field("msgcontents", d.msgcontents);
    out.field("reservcheck", d.reservcheck);
    out.field("reservdate", d.reservdate);
    out.field("reservhour", d.reservhour);
    out.field("reservmin", d.reservmin);
    out.field("splitcheck", d.splitcheck);
    out.field("splitmin", d.splitmin);
    out.field("splitman", d.splitman);
    out.field("allowphone", d.allowphone);
    out.field("imgfilename1", d.imgfilename1);
    out.field("imgfilename2", d.imgfilename2);
    out.field("imgfilename3", d.imgfilename3);
    out.field("adddiary", d.adddiary);
    out.text("}");
    out.finish();
}

bool is_angle(QChar c)
{
    return c == QLatin1Char('<') || c == QLatin1Char('>');
}

bool has_angle(QStringView text)
{
    return std::any_of(text.begin(), text.end(), is_angle);
}

// Where the ticked tokens stand in the content, found once for every row. The positions alone give each
// row's message when no '<' or '>' stands outside them and no title holds one: then replacing the
// tokens one column after another, as the message is defined, cannot make or break another token, as
// long as the row's cells hold neither character either.
struct TokenPlan {
    struct Place {
        int at;
        int ticked; // index into the ticked columns
    };
    bool usable = false;
    std::vector<Place> places; // in content order
    int fixed_size = 0;        // the content's length without its tokens
};

// Finds each ticked token in the content and checks that those tokens account for all the angle
// characters, four apiece. For "Hi <<A>>, <<B>>" with both ticked, the places are 3 and 10, the
// angles 8 and fixed_size 15 - 10 = 5. If B were not ticked, its four angles would be left over
// and the plan would stay unusable.
TokenPlan plan_tokens(const QVector<TickedColumn>& ticked, const QString& content)
{
    TokenPlan plan;
    int in_tokens = 0;
    qint64 angles_in_tokens = 0;
    for (int k = 0; k < ticked.size(); ++k) {
        if (has_angle(ticked[k].title))
            return plan;
        const QString& token = ticked[k].token;
        for (int at = content.indexOf(token); at >= 0; at = content.indexOf(token, at + token.size())) {
            plan.places.push_back({at, k});
            in_tokens += token.size();
            angles_in_tokens += 4;
        }
    }
    const auto angles = std::count_if(content.begin(), content.end(), is_angle);
    if (angles != angles_in_tokens)
        return plan;
    // Places were collected title by title, but build_message copies the content from left to
    // right.
    std::sort(plan.places.begin(), plan.places.end(),
              [](const TokenPlan::Place& a, const TokenPlan::Place& b) { return a.at < b.at; });
    plan.fixed_size = content.size() - in_tokens;
    plan.usable = true;
    return plan;
}

// The row's message built in one pass at its exact size; false when the row needs the replace one column
// after another.
bool build_message(const TokenPlan& plan, const QVector<TickedColumn>& ticked, const QString& content,
                   const QStringList& row, QString& message)
{
    // A false return comes before message is touched, so the caller can start afresh. The row must
    // reach every ticked column, since cells are read by index without a check; merge_recipients
    // sees to that first.
    if (!plan.usable)
        return false;
    qint64 size = plan.fixed_size;
    for (const TokenPlan::Place& place : plan.places) {
        const QString& cell = row[ticked[place.ticked].column];
        if (has_angle(cell))
            return false;
        // With cells "Kim" and "5", the content "Hi <<A>>, <<B>>" needs 5 + 3 + 1 = 9 units, for
        // "Hi Kim, 5".
        size += cell.size();
    }
    if (size > std::numeric_limits<int>::max() / 2)
        return false;
    message.reserve(int(size));
    int from = 0;
    for (const TokenPlan::Place& place : plan.places) {
        message.append(content.constData() + from, place.at - from);
        message.append(row[ticked[place.ticked].column]);
        from = place.at + ticked[place.ticked].token.size();
    }
    // The text after the last token, or the whole content when it holds none.
    message.append(content.constData() + from, content.size() - from);
    return true;
}

} // namespace

// The comparison is exact and case-sensitive, so "SMS" gives 0.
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
    // The limit counts rows looked at, so a row without a phone uses it up; merge_recipients
    // counts the rows it keeps instead.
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
    const TokenPlan plan = plan_tokens(ticked, content);
    out.rows.reserve(limit >= 0 ? std::min(limit, int(sheet.rows.size())) : int(sheet.rows.size()));
    for (int i = 0; i < sheet.rows.size(); ++i) {
        // Skipped rows do not count, so the search goes on past them until enough are kept. A
        // limit of 0 gives no rows, though merged is still set.
        if (limit >= 0 && out.rows.size() >= limit)
            break;
        const QStringList& row = sheet.rows[i];
        // Nothing is filtered here: even an empty row or one without a receiver is kept, with an
        // empty message.
        if (!out.merged) {
            out.rows.append({receiver_of(sheet, row), QString(), i + 1});
            continue;
        }
        if (all_cells_empty(row))
            continue;
        // Short rows must be dropped before any cell is read by index. A row of two cells with
        // column index 2 ticked is logged as lacking column 3.
        const auto missing =
            std::find_if(ticked.begin(), ticked.end(), [&](const TickedColumn& t) { return t.column >= row.size(); });
        if (missing != ticked.end()) {
            log_error(
                QStringLiteral("%1행에서 데이터 파싱 오류 발생: %2열이 없습니다").arg(i + 1).arg(missing->column + 1));
            continue;
        }
        QString message;
        if (!build_message(plan, ticked, content, row, message)) {
            // Replacing in turn means a cell's own text can be replaced as well: if A's cell holds
            // "<<B>>" and B comes later, B's cell ends up there.
            message = content;
            for (const TickedColumn& t : ticked)
                message.replace(t.token, row[t.column]);
        }
        // The row number is that of the sheet, so it has gaps where rows were skipped. An empty
        // receiver does not drop the row.
        out.rows.append({receiver_of(sheet, row), std::move(message), i + 1});
    }
    return out;
}

QStringList merge_messages(const MergeSheet& sheet, const QString& content, int limit)
{
    const MergeRecipients recipients = merge_recipients(sheet, content, limit);
    QStringList out;
    // Unmerged rows carry empty messages, which would otherwise be returned as a list of blanks.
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
    // The two lists are parallel and are taken as they are; msgcontents stays empty on this path.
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
    // When merged, msgcontents matches phone index for index; otherwise it stays empty. The name
    // list is not filled, and msgcontent holds the content as typed in both cases.
    for (const MergeRecipient& r : recipients.rows) {
        data.phone << r.phone;
        if (recipients.merged)
            data.msgcontents << r.message;
    }
    return data;
}

void append_json_string(QByteArray& out, const QString& text)
{
    const int start = out.size();
    // Grows to the longest form, then cuts back to where the literal ended. The write position is
    // worked out after the resize, which may move the array.
    out.resize(start + 6 * text.size() + 2);
    char* o = out.data() + start;
    out.resize(int(write_json_string(o, text.constData(), text.size()) - out.constData()));
}

QByteArray send_data_json(const SendData& d)
{
    QByteArray text;
    // Must come before JsonOut is made, since its constructor takes the reserved capacity as the
    // room to write in.
    text.reserve(estimated_size(d));
    JsonOut out(text);
    write_json(d, out);
    return text;
}

void write_send_data_json(const SendData& d, QByteArray& out, int spill_above,
                          const std::function<void(QByteArray&)>& spill)
{
    // Text written after the last spill stays in out for the caller to deal with.
    JsonOut json(out, spill_above, spill);
    write_json(d, json);
}
