#pragma once

#include <QString>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

struct XML_ParserStruct;

// A streaming XML parser (expat) for the parts of an .xlsx. Only elements of the part's own namespace
// (or of none, as some hand-made files have it) reach the handlers, by their local name; an element of
// any other namespace is skipped with everything inside it, so an extension such as <x14:workbookPr>
// cannot stand in for the element it extends. Attributes arrive by their local name. A document with a
// DTD is refused: the parts never have one, and a DTD is how entity expansion tricks get in. Handlers
// must not throw (expat is C); they call fail() instead, and the failure is thrown as a SheetError from
// feed()/finish().
class XmlStream {
public:
    enum class Vocabulary { Spreadsheet, Relationships };
    XmlStream(QString part_name, Vocabulary vocabulary);
    virtual ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    void feed(const char* data, std::size_t size);
    void finish();

    // Feeds element-only XML as most writers produce it to start/end/text without expat: no namespace
    // prefixes on elements or declarations, no CDATA, comments, processing instructions or carriage
    // returns, only the five entities and character references, valid UTF-8, every element closed in
    // the piece. False at anything else or after fail(); the caller then parses the part with expat,
    // which gives the same result or the exact error.
    bool feed_plain(const char* data, std::size_t size);
    // The same for a whole part: an XML declaration (UTF-8), the root element with its namespace
    // declarations (the default one the part's own), the content, the root's end tag.
    bool feed_plain_document(const char* data, std::size_t size);

    // Against a literal, compared in line: the handlers ask it of every element.
    template <std::size_t N> static bool is(const char* a, const char (&b)[N])
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }

protected:
    // attrs: name, value, name, value, ..., nullptr (names already without a prefix).
    virtual void start(const char* name, const char** attrs) = 0;
    virtual void end(const char* name) = 0;
    // Text of the current element; called only while want_text() is true, possibly in pieces.
    virtual void text(const char* data, int size) = 0;

    // "%1" in the message becomes the part's name.
    void fail(const QString& message);
    // A message already whole: text from the file in it stays as it stands.
    void fail_whole(const QString& message);
    const QString& part_name() const { return part_; }
    bool failed() const { return !error_.isEmpty(); }
    bool want_text = false;

    static const char* attribute(const char** attrs, const char* name);

private:
    static void on_start(void* self, const char* name, const char** attrs);
    static void on_end(void* self, const char* name);
    static void on_text(void* self, const char* data, int size);
    static void on_doctype(void* self, const char*, const char*, const char*, int);
    void check();
    bool feed_plain_elements(const char* data, std::size_t size, bool one_root);
    bool own_prefix(const char* prefix, std::size_t size) const;
    void leave();

    struct Declaration {
        std::string prefix; // "" for the default namespace
        bool own;
        int depth;
    };
    XML_ParserStruct* parser_;
    const char* const* own_; // the part's namespaces, ending in nullptr
    std::vector<Declaration> declarations_;
    int depth_ = 0;
    int foreign_depth_ = 0;
    QString part_;
    QString error_;
    const char* stripped_[64];
};
