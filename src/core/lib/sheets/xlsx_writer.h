#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <string_view>

// Writes a workbook of one worksheet: the headers as its first row, then the rows. A cell holding a
// number (int, double, ...) is written as a number, anything else as text. The file at path appears
// only when the whole workbook was written; an existing file is replaced then, and kept on failure or
// when the thread is asked to stop (stop_point at every row, see lib/thread/work_stop.h).
bool write_xlsx(const QString& path, const QStringList& headers, const QVector<QVariantList>& rows, QString* error);

// The rows of a workbook that write_xlsx_rows writes one after another, as the worksheet's XML itself.
class XlsxRows {
public:
    // A cell of the current row: UTF-8 text (empty leaves it blank) or a number. False on failure, with
    // error() saying which cell and why.
    bool text(int column, std::string_view utf8);
    bool number(int column, double value);
    // Ends the current row; stops here when the thread is asked to (stop_point).
    void next_row();
    // The same without the stop point, for rows written inside an event loop, which a throw must not leave.
    void end_row();
    // Where the rows stand, between rows, and a return there that forgets the rows written since.
    struct Mark {
        int bytes = 0;
        unsigned row = 0;
    };
    Mark mark() const { return {int(xml_.size()), row_}; }
    void rewind(const Mark& mark);
    const QString& error() const { return error_; }
    // The worksheet part holding the rows written.
    QByteArray take_sheet();

private:
    void open_cell(int column);

    QByteArray xml_;
    unsigned row_ = 0;
    bool row_open_ = false;
    QString error_;
};

// write_xlsx with the rows given by fill, which returns false on a failure of its own (with *error set)
// or of rows. The workbook is written without a cell kept in memory, only the worksheet's text.
bool write_xlsx_rows(const QString& path, const QStringList& headers, const std::function<bool(XlsxRows&)>& fill,
                     QString* error);
