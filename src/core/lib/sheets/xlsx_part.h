#pragma once

// What the readers of a workbook's parts share; only the lib/sheets/xlsx_*.cpp files (and the
// .xlsx fuzz target) include this.

#include "lib/sheets/zip_archive.h"

#include <QString>

#include <cstddef>
#include <string>

namespace xlsx {

// Streams a part of the archive through its parser, then ends the parse.
template <class Parser> void parse_part(const ZipArchive& zip, const QString& part, Parser& parser)
{
    zip.stream(part, [&](const char* data, std::size_t size) { parser.feed(data, size); });
    parser.finish();
}

// QString::fromUtf8 in a string of exactly the text's length (fromUtf8 keeps room for one character per
// byte, which a sheet of Korean text pays for in every cell).
QString utf8_text(const char* data, std::size_t size);

// The writer's escape of characters XML cannot carry: "_x000D_" is a carriage return.
QString unescape_xstring(QString s);

// Collects <t> texts of a string item (<si> or <is>), runs joined, phonetic runs (<rPh>) left out.
struct StringCollector {
    std::string buffer;
    int phonetic_depth = 0;
    bool in_item = false;
    bool in_t = false;

    // Returns whether the parser wants text now.
    bool start(const char* name);
    void end(const char* name);
    QString take();
};

} // namespace xlsx
