/*
 * Turns a spreadsheet into the merge tab's table and into the data a send reads. A chosen file is
 * read and measured on a worker thread, whose signals only store a report; the report runs once
 * the thread has finished, and a load that was neither cancelled nor overtaken by a clear replaces
 * the table's model. From then on, ticking a header inserts or removes that title's placeholder in
 * the shared composition text, and picking a receiver column filters the rows. Clearing drops the
 * model, strips the placeholders and raises a serial number, which makes a load still in progress
 * come to nothing.
 */
#include "ui/tabs/excel_merge_send.h"

#include "config/logger.h"
#include "lib/btnmake.h"
#include "lib/checkboxheader_merge.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/loading_widget.h"
#include "lib/modal.h"
#include "lib/mytable_delegates.h"
#include "lib/mytable_merge.h"
#include "lib/send_counts.h"
#include "lib/user_activity.h"
#include "lib/thread/merge_loader_thread.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_right/messagepanel_right.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Besides limiting a column, this value marks it: set_column_widths gives an eliding delegate to
// the columns measured at exactly the cap.
constexpr int kWidthCap = 400;
// Rows measured whole; beyond them only each column's longest texts can still widen it.
constexpr int kMeasuredRows = 1000;
// The number of characters only approximates the width in pixels: a short text of wide letters can
// be broader than a longer one of narrow letters. So several candidates are kept for each column,
// not just the longest.
constexpr int kLongestPerColumn = 64;

// For each column still narrower than the cap, the rows past the measured ones with its longest texts (the
// earliest of equal lengths), found in one pass over the rows: the lengths live in cells spread over the
// heap, and reading each once is most of the cost.
QVector<QVector<int>> longest_rows(const QVector<QStringList>& rows, const QVector<int>& columns)
{
    using Entry = std::pair<int, int>; // (length, -row): the smallest is the shortest, then the latest
    const int m = columns.size();
    std::vector<std::vector<Entry>> heaps(static_cast<size_t>(m));
    for (auto& heap : heaps)
        heap.reserve(kLongestPerColumn);
    // With std::greater the heap keeps its smallest entry at the front, so the weakest candidate
    // can be compared and replaced without a search.
    const auto shorter = std::greater<Entry>();
    for (int row = kMeasuredRows; row < rows.size(); ++row) {
        const QStringList& cells = rows[row];
        for (int i = 0; i < m; ++i) {
            std::vector<Entry>& heap = heaps[static_cast<size_t>(i)];
            // The negated row settles ties: with length 12 in rows 1500 and 2000, (12, -1500) is
            // greater than (12, -2000), so the earlier row is kept. Every row must have a cell for
            // each listed column.
            const Entry entry{int(cells.at(columns[i]).size()), -row};
            if (int(heap.size()) < kLongestPerColumn) {
                heap.push_back(entry);
                std::push_heap(heap.begin(), heap.end(), shorter);
            } else if (heap.front() < entry) {
                // pop_heap moves the weakest entry to the back, where the new one overwrites it,
                // and push_heap restores the order. The heap thus stays at 64 entries however long
                // the sheet is.
                std::pop_heap(heap.begin(), heap.end(), shorter);
                heap.back() = entry;
                std::push_heap(heap.begin(), heap.end(), shorter);
            }
        }
    }
    QVector<QVector<int>> out(m);
    for (int i = 0; i < m; ++i) {
        // The rows come out in heap order, not sorted by length. That is enough for the caller,
        // which only takes the largest width.
        for (const Entry& entry : heaps[static_cast<size_t>(i)])
            out[i].append(-entry.second);
    }
    return out;
}

} // namespace

// Gives one width for each column, from 80 pixels (100 for the first) up to the cap. It uses only
// its arguments and no widget, which lets load_file run it on the loader's thread. Each row must
// hold at least `columns` cells.
QVector<int> merge_column_widths(const QVector<QStringList>& rows, int columns, const QFontMetrics& metrics)
{
    QVector<int> widths(columns);
    const int n = rows.size();
    auto measure = [&](int row, int col) {
        // 30 pixels are added to the text: one of 120 pixels asks for 150, and one of 390 asks for
        // 420, which the last loop cuts to 400.
        widths[col] = std::max(widths[col], metrics.horizontalAdvance(rows[row].at(col)) + 30);
    };
    QVector<int> open; // columns the first rows left below the cap
    for (int col = 0; col < columns; ++col) {
        widths[col] = col == 0 ? 100 : 80;
        // Measuring a text is the costly step, so a column is left as soon as it reaches the cap:
        // no further text could change its final width.
        for (int row = 0; row < std::min(n, kMeasuredRows) && widths[col] < kWidthCap; ++row)
            measure(row, col);
        if (widths[col] < kWidthCap)
            open.append(col);
    }
    if (n > kMeasuredRows && !open.isEmpty()) {
        const QVector<QVector<int>> longest = longest_rows(rows, open);
        for (int i = 0; i < open.size(); ++i) {
            for (int j = 0; j < longest[i].size() && widths[open[i]] < kWidthCap; ++j)
                measure(longest[i][j], open[i]);
        }
    }
    for (int& width : widths)
        width = std::min(width, kWidthCap);
    return widths;
}

// Spreads the unused width evenly and gives the remainder to the first columns, one pixel each.
// Widths 100, 80 and 80 in a viewport of 400 leave 140, which is 46 each and 2 over: 147, 127 and
// 126, again 400 in all.
QVector<int> share_spare_width(QVector<int> widths, int viewport_width)
{
    if (widths.isEmpty())
        return widths;
    int total = 0;
    for (int w : widths)
        total += w;
    // Columns that already fill the viewport keep their widths and the table scrolls; nothing is
    // ever shrunk.
    if (total >= viewport_width)
        return widths;
    const int difference = viewport_width - total;
    const int n = widths.size();
    for (int i = 0; i < n; ++i)
        widths[i] += difference / n + (i < difference % n ? 1 : 0);
    return widths;
}

QString strip_placeholders(const QString& text)
{
    // Matches whatever stands between doubled angle brackets, whether or not it is a title of the
    // current sheet. At least one character is needed inside, so an empty pair stays in the text.
    static const QRegularExpression run(QStringLiteral("<<[^<>]+>>"));
    return QString(text).remove(run);
}

ExcelMergeTab::ExcelMergeTab(MessagePanelRight* parent)
    : QWidget(parent), main_content(parent ? parent->content() : nullptr),
      main_window(parent ? parent->main_window : nullptr), host_(parent)
{
    setObjectName(QStringLiteral("excel_merge_tab"));
    setAttribute(Qt::WA_StyledBackground, true);

    guide_label = new QLabel(
        QStringLiteral(
            "엑셀 첫행은 <span style='color:red'>제목(이름, 휴대폰, 날짜, 내용 등)</span>이 들어가야합니다."),
        this);
    guide_label->setObjectName(QStringLiteral("merge_guide_label"));
    guide_label->setTextFormat(Qt::RichText);

    empty_model_ = new ExcelMergeTableModel({}, {}, this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("merge_table"));
    table->setMouseTracking(true);
    header = new CheckBoxHeaderMerge(Qt::Horizontal, table);
    header->setObjectName(QStringLiteral("merge_header"));
    table->setHorizontalHeader(header);
    table->setModel(empty_model_);
    table->verticalHeader()->hide();
    table->setItemDelegate(new PaddingDelegate(4, table));
    // Fixed row heights keep a sheet of 100,000 rows as cheap to show as a short one.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The header paints its titles itself, in its own font: the sections' bold 14 px.
    QFont header_font = header->font();
    header_font.setPixelSize(14);
    header_font.setBold(true);
    header->setFont(header_font);
    // The signal's own bool is ignored: the model's _checked is the state that counts, and
    // handle_checkbox_click toggles it and reads it back.
    connect(header, &CheckBoxHeaderMerge::checkedChanged, this,
            [this](int section, bool) { handle_checkbox_click(section); });

    btn_excel = make_tab_button(QStringLiteral("엑셀파일첨부"), 100, this);
    btn_excel->setObjectName(QStringLiteral("btn_merge_excel"));
    btn_clear = make_tab_button(QStringLiteral("초기화"), 90, this);
    btn_clear->setObjectName(QStringLiteral("btn_merge_clear"));
    chk_same_phone = new QCheckBox(QStringLiteral("중복번호허용"), this);
    chk_same_phone->setObjectName(QStringLiteral("chk_same_phone"));
    receiver_combo = new QComboBox(this);
    receiver_combo->setObjectName(QStringLiteral("receiver_combo"));
    receiver_combo->setProperty("role", QStringLiteral("list"));
    receiver_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    receiver_combo->addItem(QStringLiteral("수신번호선택"));
    connect(btn_excel, &QPushButton::clicked, this, &ExcelMergeTab::load_excel);
    connect(btn_clear, &QPushButton::clicked, this, &ExcelMergeTab::clear_table);
    connect(receiver_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExcelMergeTab::on_receiver_column_changed);

    auto* bottom = new QHBoxLayout();
    bottom->addWidget(btn_excel);
    bottom->addWidget(btn_clear);
    bottom->addStretch();
    bottom->addWidget(chk_same_phone);
    bottom->addWidget(receiver_combo);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(guide_label);
    layout->addWidget(table, 1);
    layout->addLayout(bottom);

    loading = new LoadingOverlay(this);
    // The loader stops at its next row or chunk; the table keeps the sheet it showed.
    connect(loading, &LoadingOverlay::cancel_requested, this, [this] {
        stopping_ = true;
        if (loader_)
            loader_->requestInterruption();
    });

    install_event_filters_recursively(this, this);
}

ExcelMergeTab::~ExcelMergeTab()
{
    if (loader_) {
        // Disconnected first, so that the finished handler cannot run against a tab that is being
        // destroyed. The wait then keeps the thread from outliving the tab it reports to.
        loader_->disconnect(this);
        loader_->requestInterruption();
        loader_->wait();
    }
}

bool ExcelMergeTab::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only noted and then passed on, so the watched widgets still handle it
    // themselves.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        note_user_activity(this);
    return QWidget::eventFilter(watched, event);
}

QPlainTextEdit* ExcelMergeTab::composition_edit() const
{
    return content_edit.data();
}

int ExcelMergeTab::receiver_column() const
{
    // Entry 0 is the prompt, so it gives -1 and the second title gives 1. An emptied combo has
    // index -1 and gives -2, so callers must treat every negative value as no column.
    return receiver_combo->currentIndex() - 1;
}

MergeSheet ExcelMergeTab::merge_sheet() const
{
    MergeSheet sheet;
    // Without a file shown, the caller gets a default sheet with no rows.
    if (!model)
        return sheet;
    sheet.headers = model->_headers;
    sheet.checked = model->_checked;
    sheet.rows = model->_data;
    sheet.receiver_column = receiver_column() < model->_headers.size() ? receiver_column() : -1;
    return sheet;
}

void ExcelMergeTab::load_excel()
{
    FileDialogRequest request;
    request.parent = this;
    request.title = QStringLiteral("엑셀 파일 선택");
    request.filter = QStringLiteral("Excel Files (*.xls *.xlsx *.csv)");
    const QString path = choose_file(request);
    if (path.isEmpty())
        return;
    load_file(path);
}

void ExcelMergeTab::load_file(const QString& path)
{
    // One load at a time: loader_ is set until the finished handler resets it, and a call in
    // between does nothing.
    if (loader_)
        return;
    stopping_ = false;
    loading->show_cancellable();
    if (main_window)
        main_window->setEnabled(false);

    // clear_table raises clear_serial_, so a clear during the load leaves the two numbers
    // different, for example 3 here and 4 there, and the file is not shown.
    const int serial = clear_serial_;
    loader_ = new MergeLoaderThread(path, this);
    // The widths measure thousands of texts: on the loader's thread, with a copy of the table's font.
    table->ensurePolished();
    const QFont font = table->font();
    // Written on the loader's thread and read by the report only after that thread has finished,
    // so no lock is needed. Both closures share ownership, which keeps the vector alive whichever
    // goes first.
    const auto widths = std::make_shared<QVector<int>>();
    loader_->set_after_read([font, widths](const MergeFile& file) {
        *widths = merge_column_widths(file.rows, file.titles.size(), QFontMetrics(font));
    });
    // The report is acted on when the thread has ended: until then a file chosen next would find the tab busy.
    connect(loader_, &MergeLoaderThread::loaded, this, [this, serial, widths](const MergeFile& file) {
        // The file is captured by value because the signal's reference need not last until the
        // thread has finished, when this runs.
        report_ = [this, serial, file, widths] {
            end_busy();
            // A result that came before the loader saw "취소" is dropped all the same.
            if (serial == clear_serial_ && !stopping_)
                show_file(file, *widths);
        };
    });
    connect(loader_, &MergeLoaderThread::stopped, this, [this] {
        report_ = [this] {
            log_info(QStringLiteral("엑셀 불러오기를 취소했습니다."));
            end_busy();
        };
    });
    connect(loader_, &MergeLoaderThread::error, this, [this](const QString& message) {
        report_ = [this, message] {
            // After a cancel, an error is of no interest to the user: the tab is released without
            // a message.
            if (stopping_) {
                end_busy();
                return;
            }
            log_error(QStringLiteral("엑셀 로딩 오류 : ") + message);
            loading->showLoading();
            show_custom_warning(QStringLiteral("엑셀 로딩 오류 : ") + message.toHtmlEscaped());
            end_busy();
        };
    });
    connect(loader_, &QThread::finished, loader_, &QObject::deleteLater);
    connect(loader_, &QThread::finished, this, [this] {
        // Reset before the report and load_finished, so that code run by either finds the tab free
        // for another load_file.
        loader_ = nullptr;
        // The report is moved out before it runs, so a load started from inside it can store its
        // own without destroying the one being executed.
        const std::function<void()> report = std::exchange(report_, nullptr);
        // A thread that ended without any of the three signals left no report; the overlay and the
        // disabled main window must still be released.
        if (report)
            report();
        else
            end_busy();
        emit load_finished();
    });
    loader_->start();
}

void ExcelMergeTab::end_busy()
{
    loading->hideLoading();
    if (main_window)
        main_window->setEnabled(true);
}

void ExcelMergeTab::show_file(MergeFile file, const QVector<int>& widths)
{
    // Takes away the old sheet with its placeholders. It also raises clear_serial_, so the serial
    // comparison has to come before show_file is called, as the loaded report does it.
    clear_table();

    // A workbook may repeat a title; a repeat gets ".1", ".2", ... as a CSV's does, so that the receiver
    // check, the send's receiver column and every placeholder name one column.
    const QStringList titles = unique_titles(std::move(file.titles));
    model = new ExcelMergeTableModel(std::move(file.rows), titles, this);
    set_table_model(model);
    header->clear_checks();

    {
        // Refilling the combo changes its current index. The block keeps those changes from
        // on_receiver_column_changed, which filters rows and shows a message, and ends with this
        // scope so that the user's own choice gets through.
        const QSignalBlocker block(receiver_combo);
        receiver_combo->clear();
        receiver_combo->addItem(QStringLiteral("수신번호선택"));
        receiver_combo->addItems(titles);
        receiver_combo->setCurrentIndex(0);
    }
    header->setMinimumSectionSize(100);
    set_column_widths(widths);

    if (host_)
        host_->update_status_info();
}

void ExcelMergeTab::set_table_model(QAbstractItemModel* new_model)
{
    // The view makes a selection model for every model it is given and leaves the old one to its owner.
    QItemSelectionModel* old = table->selectionModel();
    table->setModel(new_model);
    // Setting the model the view already has changes nothing, and the old selection model is then
    // still in use. Hence the comparison before it is deleted.
    if (old && old != table->selectionModel())
        old->deleteLater();
}

void ExcelMergeTab::set_column_widths(const QVector<int>& measured)
{
    if (!model)
        return;
    for (int col = 0; col < measured.size(); ++col) {
        // A delegate left from an earlier sheet is detached before it is deleted, because the view
        // does not own its delegates and would keep using the pointer.
        if (QAbstractItemDelegate* old = table->itemDelegateForColumn(col)) {
            table->setItemDelegateForColumn(col, nullptr);
            old->deleteLater();
        }
        // Tests the measured width, not the shared one: the spare width added below can lift a
        // capped column above 400, and its longest texts may still not fit.
        if (measured[col] == kWidthCap)
            table->setItemDelegateForColumn(col, new BetterElideDelegate(table));
    }
    const QVector<int> widths = share_spare_width(measured, table->viewport()->width());
    for (int col = 0; col < widths.size(); ++col)
        table->setColumnWidth(col, widths[col]);
}

void ExcelMergeTab::clear_table()
{
    ++clear_serial_;
    ExcelMergeTableModel* old = model;
    // The model is let go first, so that whatever the steps below set off finds no sheet: emptying
    // the combo makes on_receiver_column_changed return early, and the host counts zero rows.
    model = nullptr;
    header->clear_checks();
    set_table_model(nullptr);
    if (old)
        old->deleteLater();

    if (QPlainTextEdit* edit = composition_edit()) {
        const QString text = edit->toPlainText();
        const QString stripped = strip_placeholders(text);
        // An unchanged text keeps the user's cursor and undo history.
        if (stripped != text)
            edit->setPlainText(stripped);
    }

    receiver_combo->clear();
    receiver_combo->addItem(QStringLiteral("수신번호선택"));

    if (host_)
        host_->update_status_info();
}

void ExcelMergeTab::handle_checkbox_click(int section)
{
    if (!model || section < 0 || section >= model->columnCount())
        return;
    // The toggle comes first because the next line passes on the new state, which decides between
    // inserting and removing.
    model->toggleHeaderCheck(section);
    handle_checked_changed(section, model->_checked.at(section));
}

void ExcelMergeTab::handle_checked_changed(int section, bool checked)
{
    QPlainTextEdit* edit = composition_edit();
    if (!model || !edit || section < 0 || section >= model->columnCount())
        return;
    const QString placeholder = QStringLiteral("<<") + model->_headers.at(section) + QStringLiteral(">>");
    if (checked) {
        QTextCursor cursor = edit->textCursor();
        // Inserted beside a selection, never over it: what the user selected is their text.
        cursor.clearSelection();
        cursor.insertText(placeholder);
        edit->setTextCursor(cursor);
        return;
    }

    const QString text = edit->toPlainText();
    // Unticking removes the first occurrence only. If the user has already deleted the placeholder
    // by hand, the text is left alone.
    const int at = text.indexOf(placeholder);
    if (at < 0)
        return;
    const int position = edit->textCursor().position();
    const int end = at + placeholder.size();
    // Keeps the cursor at the same text. With a placeholder of 8 characters from 5 to 13, a cursor
    // at 20 moves to 12, one at 9 falls back to 5, and one at 3 stays.
    int new_position = position;
    if (position > end)
        new_position = position - placeholder.size();
    else if (position > at)
        new_position = at;
    const QString changed = QString(text).remove(at, placeholder.size());
    // setPlainText puts the cursor back at the start, which is why the new position was worked out
    // beforehand.
    edit->setPlainText(changed);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(std::min(new_position, int(changed.size())));
    edit->setTextCursor(cursor);
    edit->setFocus();
}

void ExcelMergeTab::on_receiver_column_changed()
{
    const QString title = receiver_combo->currentText();
    // The handler also runs when the combo is emptied or returns to its prompt; neither is a
    // choice of a column, so no rows are touched and no message appears.
    if (title.isEmpty() || !model || receiver_combo->currentIndex() <= 0 || model->get_column_index(title) < 0)
        return;
    const int column = model->get_column_index(title);

    QVector<int> widths;
    for (int col = 0; col < model->columnCount(); ++col)
        widths << table->columnWidth(col);
    // This removes rows from the model itself and nothing here puts them back: a different column
    // chosen later is checked against the rows that are left.
    const ReceiverCheck check = apply_receiver_column(*model, column, chk_same_phone->isChecked());
    // The rows' removal resets the view, which would forget the measured widths.
    for (int col = 0; col < widths.size(); ++col)
        table->setColumnWidth(col, widths[col]);

    // With a host this becomes the excess over the balance: 120 rows kept and 100 sendable give
    // 20. The counters are refreshed first, so that sendable_count belongs to the filtered list.
    qint64 over = check.kept();
    if (host_) {
        host_->update_status_info();
        over -= host_->sendable_count;
    }
    QString message;
    if (over > 0)
        message = QStringLiteral("발송가능 건수보다 많은 (%1)건수가 목록에 있습니다.<br />").arg(with_thousands(over));
    message += QStringLiteral("총 %1건 중 %2건이 입력되었습니다.<br />(잘못된 번호 : %3건, 중복 번호 : %4건\n)")
                   .arg(with_thousands(check.total), with_thousands(check.kept()), with_thousands(check.invalid),
                        with_thousands(check.duplicates));
    show_custom_warning(message);
}
