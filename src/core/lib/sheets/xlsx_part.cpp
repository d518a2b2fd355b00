#include "lib/sheets/xlsx_part.h"

#include <QStringView>

#include <cstring>

namespace xlsx {

QString unescape_xstring(QString s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        if (s.at(i) == QLatin1Char('_') && i + 6 < n && s.at(i + 1) == QLatin1Char('x') &&
            s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(ushort(code));
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

bool StringCollector::start(const char* name)
{
    if (std::strcmp(name, "rPh") == 0)
        ++phonetic_depth;
    else if (std::strcmp(name, "t") == 0 && in_item && phonetic_depth == 0)
        in_t = true;
    return in_t;
}

void StringCollector::end(const char* name)
{
    if (std::strcmp(name, "rPh") == 0 && phonetic_depth > 0)
        --phonetic_depth;
    else if (std::strcmp(name, "t") == 0)
        in_t = false;
}

QString StringCollector::take()
{
    QString s = unescape_xstring(QString::fromUtf8(buffer.data(), int(buffer.size())));
    buffer.clear();
    return s;
}

} // namespace xlsx
