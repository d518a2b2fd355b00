#pragma once

// The file side of the CSV reader, which its read in one part and its read in parts share.

#include "lib/sheets/cell.h"
#include "lib/thread/work_stop.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <limits>

namespace csv {

constexpr qint64 max_csv_bytes = qint64(256) << 20;

// A CSV file opened for reading, or a SheetError when it cannot be read or is beyond any real list.
inline void open_csv(QFile& f)
{
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("파일을 열 수 없습니다: %1").arg(f.errorString()));
    if (f.size() > max_csv_bytes)
        throw SheetError(QStringLiteral("CSV 파일이 너무 큽니다 (%1 MB).").arg(f.size() >> 20));
}

// Reads f in pieces into each(data, size) until it returns false or `length` bytes are read. Small pieces stay
// in the cache from decoding to parsing, and buffers this small leave glibc's mmap threshold low, so that a
// big list's row array is mapped and its free does not first sweep every freed cell.
template <typename Each> void read_pieces(QFile& f, Each each, qint64 length = std::numeric_limits<qint64>::max())
{
    QByteArray piece(1 << 15, Qt::Uninitialized);
    for (;;) {
        stop_point();
        const qint64 got = f.read(piece.data(), std::min<qint64>(piece.size(), length));
        length -= std::max<qint64>(got, 0);
        if (got < 0)
            throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(f.errorString()));
        if (got == 0 || !each(piece.constData(), int(got)))
            return;
    }
}

} // namespace csv
