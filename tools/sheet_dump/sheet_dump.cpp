// tevano-sheet-dump --as recipients|merge FILE: what the client makes of a customer's file, as one JSON
// object on standard output. It runs the readers the two recipient tabs run, so support staff see
// exactly the rows, pairs and titles the client would.

#include "lib/sheets/sheet_files.h"
#include "lib/sheets/sheet_trace.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <exception>

namespace {

QJsonArray rows_json(const QVector<QStringList>& rows)
{
    QJsonArray out;
    for (const QStringList& row : rows)
        out.append(QJsonArray::fromStringList(row));
    return out;
}

QJsonArray pairs_json(const QVector<RecipientPair>& pairs)
{
    QJsonArray out;
    for (const RecipientPair& p : pairs)
        out.append(QJsonArray{p.first, p.second});
    return out;
}

QJsonObject recipients(const QString& path)
{
    const RecipientFile file = read_recipient_file(path);
    return QJsonObject{{QStringLiteral("outcome"), QStringLiteral("ok")},
                       {QStringLiteral("rows"), rows_json(file.rows)},
                       {QStringLiteral("pairs_before_dedup"), pairs_json(file.pairs)},
                       {QStringLiteral("unique_pairs"), pairs_json(file.unique_pairs)},
                       {QStringLiteral("phone_count"), file.phone_count},
                       {QStringLiteral("total_count"), file.total_count}};
}

QJsonObject merge(const QString& path)
{
    const MergeFile file = read_merge_file(path);
    QJsonObject out{{QStringLiteral("outcome"), QStringLiteral("ok")},
                    {QStringLiteral("reader_titles"), QJsonArray::fromStringList(file.reader_titles)},
                    {QStringLiteral("titles"), QJsonArray::fromStringList(file.titles)},
                    {QStringLiteral("rows"), rows_json(file.rows)}};
    if (is_csv_path(path))
        out.insert(QStringLiteral("encoding_used"), file.encoding_used);
    return out;
}

void to_stderr(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

int usage()
{
    std::fprintf(stderr, "usage: tevano-sheet-dump --as recipients|merge FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 || args.at(1) != QLatin1String("--as"))
        return usage();
    const QString mode = args.at(2);
    if (mode != QLatin1String("recipients") && mode != QLatin1String("merge"))
        return usage();
    const QString path = args.at(3);
    set_sheet_trace_sink(&to_stderr); // standard output carries the JSON alone

    QJsonObject result;
    try {
        result = mode == QLatin1String("recipients") ? recipients(path) : merge(path);
    } catch (const SheetError& e) {
        result = QJsonObject{{QStringLiteral("outcome"), QStringLiteral("error")},
                             {QStringLiteral("error_message"), e.message()}};
    } catch (const std::exception& e) {
        result = QJsonObject{{QStringLiteral("outcome"), QStringLiteral("error")},
                             {QStringLiteral("error_message"), QString::fromLocal8Bit(e.what())}};
    }
    const QByteArray json = QJsonDocument(QJsonObject{{mode, result}}).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}
