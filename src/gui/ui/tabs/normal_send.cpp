/*
 * Fills the tab's recipient table from a typed entry, a paste or a chosen or dropped sheet file,
 * then reports how many entries went in. Pastes and files are read on a separate thread:
 * begin_busy records it and shows the overlay, a result handler receives its signals, take_result
 * decides whether the result still counts, and end_busy lifts the overlay. stopping_, work_thread_
 * and pending_excluded_ serve both kinds of load, so one load has to end before the next begins.
 * Rows from these sources enter the model through add_rows_reported, which checks the balance
 * first.
 */
#include "ui/tabs/normal_send.h"

#include "config/logger.h"
#include "lib/btnmake.h"
#include "lib/dialog/add_person_dialog.h"
#include "lib/dialog/excluded_list_dialog.h"
#include "lib/dialog/paste_dialog.h"
#include "lib/func_widgets.h"
#include "lib/loading_widget.h"
#include "lib/modal.h"
#include "lib/mytable.h"
#include "lib/send_counts.h"
#include "lib/user_activity.h"
#include "lib/thread/excel_loader_thread.h"
#include "lib/thread/paste_worker.h"
#include "ui/main_window.h"
#include "ui/messagepanel_right/messagepanel_right.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

// parent must not be null: the initializer list already reads its main_window and user_data.
GeneralSendTab::GeneralSendTab(MessagePanelRight* parent)
    : QWidget(parent), main_window(parent->main_window), user_data(parent->user_data), host_(parent)
{
    setObjectName(QStringLiteral("general_send_tab"));
    // Without this attribute a QWidget subclass does not paint a background set by a style sheet.
    setAttribute(Qt::WA_StyledBackground, true);

    model = new MyTableModel(this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("recipient_table"));
    table->setModel(model);
    table->verticalHeader()->hide();
    // Fixed row heights keep a list of 100,000 rows as cheap to show as a short one.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(30);
    // Per-column modes need the header's sections to exist, so the model is set before this.
    // Column 0 takes whatever width the fixed 250 and 100 px columns leave.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    table->setColumnWidth(1, 250);
    table->setColumnWidth(2, 100);
    // The delegate's column index, 2, is repeated in eventFilter's double-click test; moving the
    // column means changing both.
    table->setItemDelegateForColumn(2, new ButtonDelegate(table));
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);

    btn_add = make_tab_button(QStringLiteral("직접추가"), 90, this);
    btn_address = make_tab_button(QStringLiteral("주소록"), 90, this);
    btn_excel = make_tab_button(QStringLiteral("엑셀파일"), 90, this);
    btn_paste = make_tab_button(QStringLiteral("엑셀붙여넣기"), 100, this);
    btn_clear = make_tab_button(QStringLiteral("초기화"), 90, this);
    btn_add->setObjectName(QStringLiteral("btn_add"));
    btn_address->setObjectName(QStringLiteral("btn_address"));
    btn_excel->setObjectName(QStringLiteral("btn_excel"));
    btn_paste->setObjectName(QStringLiteral("btn_paste"));
    btn_clear->setObjectName(QStringLiteral("btn_clear"));
    connect(btn_add, &QPushButton::clicked, this, &GeneralSendTab::open_add_dialog);
    connect(btn_address, &QPushButton::clicked, this, &GeneralSendTab::open_address_dialog);
    connect(btn_excel, &QPushButton::clicked, this, &GeneralSendTab::load_excel_file);
    connect(btn_paste, &QPushButton::clicked, this, &GeneralSendTab::open_paste_dialog);
    connect(btn_clear, &QPushButton::clicked, this, &GeneralSendTab::clear_table);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btn_add);
    buttons->addWidget(btn_address);
    buttons->addWidget(btn_excel);
    buttons->addWidget(btn_paste);
    buttons->addStretch();
    buttons->addWidget(btn_clear);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addLayout(buttons);

    // Created after the table and buttons, which places it above them in the sibling stacking
    // order.
    loading = new LoadingOverlay(this);
    connect(loading, &LoadingOverlay::cancel_requested, this, &GeneralSendTab::stop_work);

    // A file dropped on the list loads as if chosen with "엑셀파일".
    table->viewport()->setAcceptDrops(true);

    // Comes last because the filter can only be put on children that already exist. eventFilter
    // depends on it to see the table viewport's drags, drops and double clicks.
    install_event_filters_recursively(this, this);
}

GeneralSendTab::~GeneralSendTab()
{
    // Work still running must end before its objects go; it stops at its next row, and its result then
    // reaches no one.
    if (work_thread_) {
        work_thread_->requestInterruption();
        // The paste's thread would quit on a signal queued to this thread, which waits here.
        work_thread_->quit();
        work_thread_->wait();
    }
}

// Returns an empty string for null data, for no URL or several, and for a URL that is not local.
// The suffix is what follows the last dot, compared without case: "list.2.XLSX" gives "XLSX" and
// passes, "list.xlsx.zip" gives "zip" and does not. The file itself is not opened here.
QString GeneralSendTab::dropped_file(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile())
        return {};
    const QString path = mime->urls().constFirst().toLocalFile();
    const QString suffix = QFileInfo(path).suffix();
    for (const char* accepted : {"csv", "xlsx", "xls"}) {
        if (suffix.compare(QLatin1String(accepted), Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}

// Returning true consumes the event before the watched widget sees it; that happens only for the
// table viewport's drags, drops and double clicks on column 2. Key and mouse presses are merely
// noted and go on as usual.
bool GeneralSendTab::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        note_user_activity(this);
        break;
    case QEvent::MouseButtonDblClick:
        // The first click of a double click on "삭제" already removed its row; the second must not take
        // the row that moved up into its place.
        if (watched == table->viewport() && table->columnAt(static_cast<QMouseEvent*>(event)->pos().x()) == 2)
            return true;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == table->viewport()) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. The
            // answer given here decides whether Qt goes on to deliver a drop.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (dropped_file(drag->mimeData()).isEmpty())
                drag->ignore();
            else
                drag->acceptProposedAction();
            return true;
        }
        break;
    case QEvent::Drop:
        if (watched == table->viewport()) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = dropped_file(drop->mimeData());
            if (path.isEmpty()) {
                drop->ignore();
            } else {
                drop->acceptProposedAction();
                load_file(path);
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool GeneralSendTab::get_send_able_number(qint64 count) const
{
    // The comparison is strict: with 100 remaining, 99 rows pass (1 is left) and 100 do not (0 is
    // left). With nothing remaining even a count of 0 is refused.
    return host_->remaining_count - count > 0;
}

void GeneralSendTab::add_row_table(const QVector<RecipientPair>& rows, int phone_count, int total_count)
{
    // The lambda may capture rows by reference because append is called before add_rows_reported
    // returns.
    add_rows_reported(
        rows.size(), [&] { model->append_pairs(rows); }, phone_count, total_count, {}, false);
}

// Both checks come before append, so a refusal leaves the model untouched; it also ends here
// without offering the excluded list. count must equal the number of rows that append adds, since
// the balance check and the report rely on it.
void GeneralSendTab::add_rows_reported(int count, const std::function<void()>& append, int phone_count, int total_count,
                                       const QVector<ExcludedEntry>& excluded, bool from_file)
{
    if (!host_->counts_known()) {
        show_custom_warning(QStringLiteral("잔액 또는 발송 단가를 확인할 수 없어 추가할 수 없습니다.<br />"
                                           "잔액을 새로고침한 후 다시 시도해주세요."));
        return;
    }
    if (!get_send_able_number(count)) {
        show_custom_warning(QStringLiteral("문자발송 가능건수가 부족합니다."));
        return;
    }

    const int added = count;
    append();
    // Called after append, so whatever the panel reads from the list already includes the new
    // rows.
    host_->update_status_info();

    QString report;
    // The counts narrow from total_count to phone_count to added. With 10 entries, 8 valid numbers
    // and 7 rows added, the report gives 10 and 7, then 10 - 8 = 2 wrong numbers and 8 - 7 = 1
    // duplicate. A single entry gets one of the short messages instead.
    if (total_count > 1) {
        report = QStringLiteral("총 %1건 중 %2건을 추가하였습니다.<br />(잘못된 번호 : %3건, 중복번호 : %4건)")
                     .arg(with_thousands(total_count), with_thousands(added))
                     .arg(total_count - phone_count)
                     .arg(phone_count - added);
    } else if (phone_count > 0) {
        report = QStringLiteral("추가 되었습니다.");
    } else {
        report = QStringLiteral("추가될 연락처가 없습니다.");
    }
    show_report(report, excluded, from_file);
}

// text is shown as markup, as the appended link and the callers' line breaks require, so text from
// outside has to be escaped before it is passed in.
void GeneralSendTab::show_report(const QString& text, const QVector<ExcludedEntry>& excluded, bool from_file)
{
    if (excluded.isEmpty()) {
        show_custom_warning(text);
        return;
    }
    // excluded is captured by value, so the handler keeps its own list however late the link is
    // clicked. The link's target is ignored, as this report adds just one.
    show_custom_warning(text + QStringLiteral("<br /><a href=\"excluded\">제외된 목록 보기</a>"),
                        [this, excluded, from_file](const QString&) {
                            ExcludedListDialog dialog(excluded, from_file, this);
                            run_modal(dialog);
                        });
}

void GeneralSendTab::clear_table()
{
    model->clear();
    host_->update_status_info();
}

void GeneralSendTab::open_add_dialog()
{
    AddPersonDialog dialog(this);
    if (run_modal(dialog) != QDialog::Accepted)
        return;
    const RecipientPair person = dialog.get_data();
    // isMobile returns either the marker "not_mobile" or the number to store; its return value,
    // not the typed text, goes into the row.
    const QString phone = isMobile(person.second);
    if (phone == QLatin1String("not_mobile")) {
        show_custom_warning(QStringLiteral("정상적인 휴대전화 번호가 아닙니다."));
        return;
    }
    // One entry examined and one valid number, so the report takes the short "added" branch.
    add_row_table({RecipientPair(person.first, phone)}, 1, 1);
}

// Hands the pasted text to a PasteWorker on its own thread and returns at once; the rows arrive
// later in handle_paste_result, or on_work_stopped runs instead. The dialog lives on the heap
// because it outlasts this call: end_busy releases it.
void GeneralSendTab::open_paste_dialog()
{
    auto* dialog = new PasteDialog(this);
    if (run_modal(*dialog) != QDialog::Accepted) {
        delete dialog;
        return;
    }
    QString text = dialog->get_pasted_text();
    // Frees an earlier paste's dialog if its deferred deletion has not run yet; deleting null does
    // nothing.
    delete spent_dialog_.data();
    spent_dialog_ = dialog;
    // Turns "\r\n" line ends into plain "\n".
    text.remove(QLatin1Char('\r'));
    // In place: a long paste is not copied.
    text = std::move(text).trimmed();

    // Has no parent, so destroying the tab does not delete it while it runs; it deletes itself
    // through the finished connection below.
    auto* thread = new QThread();
    auto* worker = new PasteWorker(std::move(text));
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &PasteWorker::run);
    // With this as context the lambda runs on the tab's thread, so pending_excluded_ is not
    // touched from the worker's.
    connect(worker, &PasteWorker::excluded_found, this,
            [this](const QVector<ExcludedEntry>& excluded) { pending_excluded_ = excluded; });
    connect(worker, &PasteWorker::finished, this, &GeneralSendTab::handle_paste_result);
    connect(worker, &PasteWorker::stopped, this, &GeneralSendTab::on_work_stopped);
    connect(worker, &PasteWorker::finished, thread, &QThread::quit);
    connect(worker, &PasteWorker::finished, worker, &QObject::deleteLater);
    connect(worker, &PasteWorker::stopped, thread, &QThread::quit);
    connect(worker, &PasteWorker::stopped, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Must precede start, so that the overlay, work_thread_ and a cleared stopping_ are in place
    // before a result can arrive.
    begin_busy(thread);
    thread->start();
}

void GeneralSendTab::handle_paste_result(const QVector<RecipientRow>& rows, int success_count, int total_count)
{
    // Taken out before anything else, which leaves pending_excluded_ empty for the next load
    // whatever happens to this result.
    const QVector<ExcludedEntry> excluded = std::exchange(pending_excluded_, {});
    // On false, take_result has already gone through on_work_stopped and end_busy, so the handler
    // only returns.
    if (!take_result())
        return;
    add_rows_reported(
        rows.size(), [&] { model->append_recipients(rows); }, success_count, total_count, excluded, false);
    end_busy();
}

void GeneralSendTab::load_excel_file()
{
    FileDialogRequest request;
    request.parent = this;
    request.title = QStringLiteral("엑셀 파일 선택");
    request.filter = QStringLiteral("엑셀 파일 (*.xlsx *.xls *.csv)");
    const QString path = choose_file(request);
    if (!path.isEmpty())
        load_file(path);
}

void GeneralSendTab::load_file(const QString& path)
{
    if (excel_thread) {
        // It has reported, but its thread may still be winding down: deleting a running thread aborts.
        excel_thread->wait();
        excel_thread->deleteLater();
    }
    // This thread object stays after its run, unlike the paste's, and is replaced by the next
    // load. Its finished signal carries the rows and is the loader's own, not QThread's, so it
    // does not mean that the thread has ended.
    excel_thread = new ExcelLoaderThread(path, this);
    connect(excel_thread, &ExcelLoaderThread::excluded_found, this,
            [this](const QVector<ExcludedEntry>& excluded) { pending_excluded_ = excluded; });
    connect(excel_thread, &ExcelLoaderThread::finished, this, &GeneralSendTab::on_excel_loaded);
    connect(excel_thread, &ExcelLoaderThread::error, this, &GeneralSendTab::on_excel_error);
    connect(excel_thread, &ExcelLoaderThread::stopped, this, &GeneralSendTab::on_work_stopped);
    begin_busy(excel_thread);
    excel_thread->start();
}

void GeneralSendTab::on_excel_loaded(const QVector<RecipientRow>& rows, int phone_count, int total_count)
{
    const QVector<ExcludedEntry> excluded = std::exchange(pending_excluded_, {});
    if (!take_result())
        return;
    // An empty result skips add_rows_reported and with it the balance checks, but still offers the
    // excluded entries.
    if (!rows.isEmpty())
        add_rows_reported(
            rows.size(), [&] { model->append_recipients(rows); }, phone_count, total_count, excluded, true);
    else
        show_report(QStringLiteral("엑셀에 내용이 없습니다."), excluded, true);
    end_busy();
}

// If the user has already cancelled, take_result returns false and the error is neither logged nor
// shown; the load counts as stopped.
void GeneralSendTab::on_excel_error(const QString& message)
{
    pending_excluded_.clear();
    if (!take_result())
        return;
    const QString text = QStringLiteral("엑셀 로딩 오류 : ") + message;
    log_critical(text);
    // The reader's text may quote the file; the box shows it as text, never as markup.
    show_custom_warning(text.toHtmlEscaped());
    end_busy();
}

void GeneralSendTab::begin_busy(QThread* work)
{
    // A QPointer, so it turns null by itself once the paste's thread is deleted.
    work_thread_ = work;
    stopping_ = false;
    loading->show_cancellable();
    if (main_window)
        main_window->setEnabled(false);
}

// Only asks the thread to stop. The overlay stays until the worker reports stopped, or until a
// result arrives and take_result turns it away.
void GeneralSendTab::stop_work()
{
    stopping_ = true;
    if (work_thread_)
        work_thread_->requestInterruption();
}

// Result handlers call this before they use what they were given, and call end_busy themselves
// only when it returns true.
bool GeneralSendTab::take_result()
{
    if (stopping_) {
        // It finished before it saw the request to stop; the user's word still holds.
        on_work_stopped();
        return false;
    }
    loading->showLoading();
    return true;
}

// Reached from a worker's stopped signal and from take_result, so a late result and a real stop
// end the same way.
void GeneralSendTab::on_work_stopped()
{
    pending_excluded_.clear();
    log_info(QStringLiteral("불러오기를 취소했습니다."));
    end_busy();
}

// Undoes begin_busy and is the last step on success, error and cancel alike; a path that missed it
// would leave the main window disabled.
void GeneralSendTab::end_busy()
{
    // On a turn of its own, after the report's.
    if (spent_dialog_)
        QTimer::singleShot(0, spent_dialog_.data(), &QObject::deleteLater);
    loading->hideLoading();
    if (main_window)
        main_window->setEnabled(true);
}
