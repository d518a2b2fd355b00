/*
 * Runs expat over one part of a workbook and passes on only the elements of that part's own
 * namespaces. on_start records namespace declarations and decides whether an element is foreign,
 * and on_end undoes that bookkeeping, so depth_, foreign_depth_ and declarations_ must change in
 * step. A failure reported through fail() stops expat; feed() or finish() then sees the parse
 * fail, and check() throws. The data goes to feed() in order, followed by one finish().
 */
#include "lib/sheets/xml_stream.h"

#include "lib/sheets/cell.h"

#include <expat.h>

#include <climits>

namespace {

const char* local_name(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

const char* const spreadsheet_ns[] = {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                                      "http://purl.oclc.org/ooxml/spreadsheetml/main", nullptr};
const char* const relationships_ns[] = {"http://schemas.openxmlformats.org/package/2006/relationships", nullptr};

} // namespace

// Expat runs without its namespace processing, which costs a long expanded name per element; the few
// declarations a part has are followed here instead.
XmlStream::XmlStream(QString part_name, Vocabulary vocabulary)
    : parser_(XML_ParserCreate(nullptr)),
      own_(vocabulary == Vocabulary::Relationships ? relationships_ns : spreadsheet_ns), part_(std::move(part_name))
{
    if (!parser_)
        throw SheetError(QStringLiteral("메모리가 부족합니다."));
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &XmlStream::on_start, &XmlStream::on_end);
    XML_SetCharacterDataHandler(parser_, &XmlStream::on_text);
    XML_SetStartDoctypeDeclHandler(parser_, &XmlStream::on_doctype);
}

XmlStream::~XmlStream()
{
    XML_ParserFree(parser_);
}

// Searches from the newest declaration back, so that an inner element's declaration hides an outer
// one of the same prefix.
bool XmlStream::own_prefix(const char* prefix, std::size_t size) const
{
    for (auto it = declarations_.rbegin(); it != declarations_.rend(); ++it) {
        if (it->prefix.size() == size && std::memcmp(it->prefix.data(), prefix, size) == 0)
            return it->own;
    }
    // No declaration: an unprefixed name is in no namespace, as some hand-made files have it.
    return size == 0;
}

void XmlStream::on_start(void* self, const char* name, const char** attrs)
{
    auto* s = static_cast<XmlStream*>(self);
    // Inside a foreign element only the nesting is counted: for <f><g/></f> with f foreign,
    // foreign_depth_ goes 1, 2, 1, 0.
    if (s->foreign_depth_ > 0) {
        ++s->foreign_depth_;
        return;
    }
    ++s->depth_;
    int n = 0;
    // Declarations are collected before the element's own prefix is looked up, because they
    // already apply to the element that carries them.
    for (int i = 0; attrs[i] && attrs[i + 1]; i += 2) {
        const char* a = attrs[i];
        if (a[0] == 'x' && std::strncmp(a, "xmlns", 5) == 0 && (a[5] == 0 || a[5] == ':')) {
            bool own = false;
            for (const char* const* u = s->own_; *u && !own; ++u)
                own = std::strcmp(*u, attrs[i + 1]) == 0;
            s->declarations_.push_back({std::string(a[5] ? a + 6 : ""), own, s->depth_});
            continue;
        }
        // At most 31 pairs are kept, which leaves room in stripped_ for the closing nullptr.
        if (n < 62) {
            s->stripped_[n] = local_name(a);
            s->stripped_[n + 1] = attrs[i + 1];
            n += 2;
        }
    }
    s->stripped_[n] = nullptr;
    const char* colon = std::strchr(name, ':');
    if (!s->own_prefix(name, colon ? std::size_t(colon - name) : 0)) {
        // on_end returns early for a foreign element without calling leave(), so its depth and
        // declarations are undone here.
        s->leave();
        s->foreign_depth_ = 1;
        return;
    }
    s->start(colon ? colon + 1 : name, s->stripped_);
}

void XmlStream::on_end(void* self, const char* name)
{
    auto* s = static_cast<XmlStream*>(self);
    if (s->foreign_depth_ > 0) {
        --s->foreign_depth_;
        return;
    }
    s->end(local_name(name));
    s->leave();
}

void XmlStream::leave()
{
    // Drops the declarations made by the element being left; this must come before depth_ goes
    // down, as they carry its depth.
    while (!declarations_.empty() && declarations_.back().depth == depth_)
        declarations_.pop_back();
    --depth_;
}

void XmlStream::on_text(void* self, const char* data, int size)
{
    auto* s = static_cast<XmlStream*>(self);
    if (s->want_text && s->foreign_depth_ == 0)
        s->text(data, size);
}

void XmlStream::on_doctype(void* self, const char*, const char*, const char*, int)
{
    static_cast<XmlStream*>(self)->fail(QStringLiteral("'%1'에 허용되지 않는 문서 형식 선언(DTD)이 있습니다."));
}

void XmlStream::fail(const QString& message)
{
    fail_whole(message.contains(QLatin1String("%1")) ? message.arg(part_) : message);
}

void XmlStream::fail_whole(const QString& message)
{
    // The first message is kept: expat may still make a callback after being stopped, and a later
    // failure must not hide the cause.
    if (error_.isEmpty())
        error_ = message;
    XML_StopParser(parser_, XML_FALSE);
}

const char* XmlStream::attribute(const char** attrs, const char* name)
{
    for (int i = 0; attrs[i]; i += 2) {
        if (std::strcmp(attrs[i], name) == 0)
            return attrs[i + 1];
    }
    return nullptr;
}

void XmlStream::check()
{
    // The handlers' own message goes first, since expat would report only that parsing was
    // aborted.
    if (!error_.isEmpty())
        throw SheetError(error_);
    throw SheetError(QStringLiteral("'%1'의 XML이 올바르지 않습니다 (%2행): %3")
                         .arg(part_)
                         .arg(XML_GetCurrentLineNumber(parser_))
                         .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_)))));
}

void XmlStream::feed(const char* data, std::size_t size)
{
    while (size > 0) {
        // XML_Parse takes an int length, so 3,000,000,000 bytes go in as two pieces of
        // 1,073,741,823 and one of 852,516,354.
        const int piece = int(std::min<std::size_t>(size, INT_MAX / 2));
        if (XML_Parse(parser_, data, piece, XML_FALSE) != XML_STATUS_OK)
            check();
        data += piece;
        size -= std::size_t(piece);
    }
}

void XmlStream::finish()
{
    // The final empty call lets expat report a document that ended too early, such as one with an
    // unclosed element.
    if (XML_Parse(parser_, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        check();
}
