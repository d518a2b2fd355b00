/*
 * Reads a workbook back with a reader independent of the program, so that tests can check both the
 * type and the value of its cells. A Python child process opens the file with openpyxl and prints
 * JSON, which is then unpacked into the probe.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QVariantList>
#include <QVector>

// What openpyxl reads from a workbook: the number of sheets and the first sheet's cells, each as
// (python type name, value). An empty `error` means the read worked.
struct XlsxProbe {
    QString error;
    int sheets = 0;
    QVector<QVector<QPair<QString, QVariant>>> rows;
};

inline XlsxProbe read_with_openpyxl(const QString& path)
{
    static const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
rows = [[[type(c.value).__name__, c.value] for c in row] for row in wb.worksheets[0].iter_rows()]
sys.stdout.write(json.dumps({"sheets": len(wb.worksheets), "rows": rows}, ensure_ascii=False))
)";
    XlsxProbe probe;
    QProcess python;
    // The path travels as an argument of its own, so spaces or quotes in it need no escaping. The
    // environment variable can name another interpreter, one that has openpyxl.
    python.start(qEnvironmentVariable("TEVANO_OPENPYXL_PYTHON", QStringLiteral("python3")),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        // Python's traceback and Qt's own message are joined, because a process that never started
        // has written nothing. A cell value that json cannot encode, such as a datetime, also ends
        // up here through the exit code.
        probe.error = QString::fromUtf8(python.readAllStandardError()) + python.errorString();
        return probe;
    }
    const QJsonObject out = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    probe.sheets = out.value(QStringLiteral("sheets")).toInt();
    for (const QJsonValue& row : out.value(QStringLiteral("rows")).toArray()) {
        QVector<QPair<QString, QVariant>> cells;
        for (const QJsonValue& c : row.toArray())
            cells.push_back({c.toArray().at(0).toString(), c.toArray().at(1).toVariant()});
        probe.rows.push_back(cells);
    }
    return probe;
}
