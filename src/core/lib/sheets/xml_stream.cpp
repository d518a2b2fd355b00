#include "lib/sheets/xml_stream.h"

#include "lib/sheets/cell.h"

#include <expat.h>

#include <climits>

namespace {

// Expat joins a namespace and a local name with this; no URI holds it.
constexpr char ns_separator = '\x01';

const char* local_name(const char* name)
{
    const char* sep = std::strrchr(name, ns_separator);
    return sep ? sep + 1 : name;
}

bool namespace_is(const char* name, std::size_t length, const char* uri)
{
    return std::strlen(uri) == length && std::memcmp(name, uri, length) == 0;
}

} // namespace

XmlStream::XmlStream(QString part_name, Vocabulary vocabulary)
    : parser_(XML_ParserCreateNS(nullptr, ns_separator)), vocabulary_(vocabulary), part_(std::move(part_name))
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

bool XmlStream::own_namespace(const char* name) const
{
    const char* sep = std::strrchr(name, ns_separator);
    if (!sep)
        return true;
    const std::size_t length = std::size_t(sep - name);
    if (vocabulary_ == Vocabulary::Relationships)
        return namespace_is(name, length, "http://schemas.openxmlformats.org/package/2006/relationships");
    return namespace_is(name, length, "http://schemas.openxmlformats.org/spreadsheetml/2006/main") ||
           namespace_is(name, length, "http://purl.oclc.org/ooxml/spreadsheetml/main");
}

void XmlStream::on_start(void* self, const char* name, const char** attrs)
{
    auto* s = static_cast<XmlStream*>(self);
    if (s->foreign_depth_ > 0 || !s->own_namespace(name)) {
        ++s->foreign_depth_;
        return;
    }
    int n = 0;
    for (; attrs[n] && attrs[n + 1] && n < 62; n += 2) {
        s->stripped_[n] = local_name(attrs[n]);
        s->stripped_[n + 1] = attrs[n + 1];
    }
    s->stripped_[n] = nullptr;
    s->start(local_name(name), s->stripped_);
}

void XmlStream::on_end(void* self, const char* name)
{
    auto* s = static_cast<XmlStream*>(self);
    if (s->foreign_depth_ > 0) {
        --s->foreign_depth_;
        return;
    }
    s->end(local_name(name));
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
    if (error_.isEmpty())
        error_ = message.contains(QLatin1String("%1")) ? message.arg(part_) : message;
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
        const int piece = int(std::min<std::size_t>(size, INT_MAX / 2));
        if (XML_Parse(parser_, data, piece, XML_FALSE) != XML_STATUS_OK)
            check();
        data += piece;
        size -= std::size_t(piece);
    }
}

void XmlStream::finish()
{
    if (XML_Parse(parser_, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        check();
}
