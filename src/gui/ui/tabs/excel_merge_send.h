#pragma once

#include "lib/send_data.h"
#include "lib/sheets/sheet_files.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>

class CheckBoxHeaderMerge;
class QAbstractItemModel;
class ExcelMergeTableModel;
class LoadingOverlay;
class MainContent;
class MainWindow;
class MergeLoaderThread;
class MessagePanelRight;
class QCheckBox;
class QComboBox;
class QFontMetrics;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The Excel merge tab ("엑셀 머지전송"): a sheet whose rows each become one message, its ticked columns'
// placeholders replaced by the row's cells.
class ExcelMergeTab : public QWidget {
    Q_OBJECT
public:
    explicit ExcelMergeTab(MessagePanelRight* parent);
    ~ExcelMergeTab() override;

    // load_excel after its file dialog: reads the file on a worker behind the overlay, then shows it.
    void load_file(const QString& path);
    bool is_loading() const { return loader_ != nullptr; }
    // The composition text's editor, which the placeholders go into; null when there is none.
    QPlainTextEdit* composition_edit() const;
    // The receiver column's position: the combo's entry less one; -1 on "수신번호선택".
    int receiver_column() const;
    // The sheet as the send reads it; empty without a model.
    MergeSheet merge_sheet() const;

    ExcelMergeTableModel* model = nullptr;
    QTableView* table = nullptr;
    CheckBoxHeaderMerge* header = nullptr;
    QComboBox* receiver_combo = nullptr;
    QCheckBox* chk_same_phone = nullptr;
    QPushButton* btn_excel = nullptr;
    QPushButton* btn_clear = nullptr;
    QLabel* guide_label = nullptr;
    LoadingOverlay* loading = nullptr;
    MainContent* main_content = nullptr;
    MainWindow* main_window = nullptr;
    // Set by the send panel from the composition panel (tests give one of their own).
    QPointer<QPlainTextEdit> content_edit;

signals:
    // A load's result has been handled: shown, or its failure reported.
    void load_finished();

public slots:
    void load_excel();
    void clear_table();
    void handle_checkbox_click(int section);
    void handle_checked_changed(int section, bool checked);
    void on_receiver_column_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `widths`: merge_column_widths of the file's rows in the table's font.
    void show_file(MergeFile file, const QVector<int>& widths);
    void set_table_model(QAbstractItemModel* new_model);
    void set_column_widths(const QVector<int>& measured);
    void end_busy();

    MessagePanelRight* host_ = nullptr;
    ExcelMergeTableModel* empty_model_ = nullptr;
    MergeLoaderThread* loader_ = nullptr;
    // What the running loader reported, done once its thread has ended.
    std::function<void()> report_;
    // Bumped by every clear, so a load that a clear overtook is not shown.
    int clear_serial_ = 0;
    // "취소" was pressed during the running load.
    bool stopping_ = false;
};

// The columns' widths for these rows in this font: 100 px for the first and 80 for the others at least,
// each cell's text + 30, at most 400. Long sheets are measured on their first rows and each column's
// longest texts, which gives the same widths in one linear pass.
QVector<int> merge_column_widths(const QVector<QStringList>& rows, int columns, const QFontMetrics& metrics);
// Spare width shared out: each column gets spare / n, the first spare % n one more.
QVector<int> share_spare_width(QVector<int> widths, int viewport_width);
// Every "<<...>>" run removed.
QString strip_placeholders(const QString& text);
