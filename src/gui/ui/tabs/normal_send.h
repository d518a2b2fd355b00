#pragma once

#include "lib/func.h"
#include "lib/recipients.h"

#include <QPointer>

#include <functional>
#include <QVariantMap>
#include <QWidget>

class ExcelLoaderThread;
class LoadingOverlay;
class MainWindow;
class MessagePanelRight;
class MyTableModel;
class PasteDialog;
class QMimeData;
class QPushButton;
class QTableView;
class QThread;

// The recipient list ("일반발송"): one row per person, filled by hand, by paste, from a file or from the
// address book; every source ends in add_row_table.
class GeneralSendTab : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSendTab(MessagePanelRight* parent);
    ~GeneralSendTab() override;

    // True when the panel's remaining_count minus count stays above zero.
    bool get_send_able_number(qint64 count) const;

    QTableView* table = nullptr;
    MyTableModel* model = nullptr;
    MainWindow* main_window = nullptr;
    QVariantMap user_data;
    LoadingOverlay* loading = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_address = nullptr;
    QPushButton* btn_excel = nullptr;
    QPushButton* btn_paste = nullptr;
    QPushButton* btn_clear = nullptr;
    // The last file loader started; it stays with the tab until the next one.
    ExcelLoaderThread* excel_thread = nullptr;

    // The one .csv, .xlsx or .xls file that a drop carries, or empty.
    static QString dropped_file(const QMimeData* mime);

public slots:
    // rows: validated, de-duplicated pairs; phone_count: valid numbers before de-duplication;
    // total_count: entries examined. All or nothing against the balance.
    void add_row_table(const QVector<RecipientPair>& rows, int phone_count, int total_count);
    void clear_table();
    void open_add_dialog();
    void open_paste_dialog();
    void handle_paste_result(const QVector<RecipientRow>& rows, int success_count, int total_count);
    void open_address_dialog();
    void load_excel_file();
    // Loads path exactly as a file chosen with "엑셀파일".
    void load_file(const QString& path);
    void on_excel_loaded(const QVector<RecipientRow>& rows, int phone_count, int total_count);
    void on_excel_error(const QString& message);
    // "취소" on the overlay: the running paste or file load stops at its next row, and nothing it read is added.
    void stop_work();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // add_row_table with the entries the source left out, offered from the report; append adds the count
    // rows to the model.
    void add_rows_reported(int count, const std::function<void()>& append, int phone_count, int total_count,
                           const QVector<ExcludedEntry>& excluded, bool from_file);
    void show_report(const QString& text, const QVector<ExcludedEntry>& excluded, bool from_file);
    void begin_busy(QThread* work);
    // A result is in: it can no longer be stopped, and the overlay stays while it is added and reported.
    // False when the user stopped the work before it came; the result is then dropped.
    bool take_result();
    void on_work_stopped();
    void end_busy();

    MessagePanelRight* host_ = nullptr;
    QVector<ExcludedEntry> pending_excluded_;
    // The paste's or file load's thread while it runs.
    QPointer<QThread> work_thread_;
    // The paste's dialog, closed; freeing the document of a long paste takes a while, so it is let go once
    // the rows are in the list.
    QPointer<PasteDialog> spent_dialog_;
    bool stopping_ = false;
};
