/*
 * Lets the user search an address book kept by a web service, page through the hits, and pass
 * recipients on through selectedRows or save them as a workbook. The category lists, radio buttons
 * and search field form the query, which current_query reads anew for each request. Group lists
 * and single pages are fetched directly in the calling slot, while adding or exporting the whole
 * result runs on a worker thread through run_behind_overlay. The requests share one session, and
 * current_page, total_pages and page_combo have to stay in step with the rows in the table.
 */
#include "lib/dialog/address_book_dialog.h"

#include "config/cfg.h"
#include "config/kor.h"
#include "config/logger.h"
#include "lib/checkboxheader.h"
#include "lib/func_widgets.h"
#include "lib/loading_widget.h"
#include "lib/modal.h"
#include "lib/thread/work_stop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <exception>

namespace {

// The order must match the header labels set in build_ui. ColumnCount stays last, as it gives the
// table its number of columns.
enum Column { ColCheck, ColNumber, ColTop, ColMid, ColName, ColPhone, ColMemo1, ColMemo2, ColumnCount };

QString diary_url()
{
    return HOME_URL + QStringLiteral("/flatformconn/diary.php");
}

QPushButton* make_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("role", QStringLiteral("address_button"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QComboBox* make_combo(const QString& name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setProperty("role", QStringLiteral("list"));
    return combo;
}

QTableWidgetItem* cell(const QString& text, bool centred)
{
    auto* item = new QTableWidgetItem(text);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// The form fields as one line for the debug log.
QString describe(const FormFields& fields)
{
    QStringList parts;
    for (const auto& f : fields)
        parts << QStringLiteral("'%1': '%2'").arg(f.first, f.second);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

AddressBookDialog::AddressBookDialog(const QVariantMap& user_data_, QWidget* parent)
    : QDialog(parent), session(std::make_unique<HttpSession>()), user_data(user_data_),
      usercode(user_data_.value(QStringLiteral("usercode")).toString())
{
    setObjectName(QStringLiteral("address_book_dialog"));
    setWindowTitle(QStringLiteral("Tevano 주소록"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(900, 600);
    // The widgets and connections must exist before load_main_categories fills main_category.
    build_ui();
    load_main_categories();
}

AddressBookDialog::~AddressBookDialog() = default;

void AddressBookDialog::build_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* search_row = new QHBoxLayout();
    main_category = make_combo(QStringLiteral("main_category"), this);
    sub_category = make_combo(QStringLiteral("sub_category"), this);
    sub_category->setMinimumWidth(100);
    sub_category->addItem(QStringLiteral("중분류"), QString());
    radio_name = new QRadioButton(QStringLiteral("이름"), this);
    radio_phone = new QRadioButton(QStringLiteral("연락처"), this);
    // Radio buttons with the same parent exclude each other, so one of the two stays chosen and
    // current_query need only ask radio_phone.
    radio_name->setChecked(true);
    search_input = new KoreanLineEdit(this);
    search_input->setObjectName(QStringLiteral("search_input"));
    search_input->setPlaceholderText(QStringLiteral("검색어 입력"));
    search_input->setFixedSize(250, 30);
    btn_search = make_button(QStringLiteral("검색하기"), QStringLiteral("btn_search"), this);
    search_row->addStretch();
    search_row->addWidget(main_category);
    search_row->addWidget(sub_category);
    search_row->addWidget(radio_name);
    search_row->addWidget(radio_phone);
    search_row->addWidget(search_input);
    search_row->addWidget(btn_search);
    search_row->addStretch();
    layout->addLayout(search_row);

    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("address_table"));
    header = new CheckBoxHeader(Qt::Horizontal, table);
    // The header gets its sections from the table's model here, so the section sizes and resize
    // mode below can only be set afterwards.
    table->setHorizontalHeader(header);
    table->setHorizontalHeaderLabels({QString(), QStringLiteral("번호"), QStringLiteral("대분류"),
                                      QStringLiteral("중분류"), QStringLiteral("이름"), QStringLiteral("연락처"),
                                      QStringLiteral("메모1"), QStringLiteral("메모2")});
    table->verticalHeader()->setVisible(false);
    header->setMinimumSectionSize(30);
    // The select-all box starts 8 px in and is 20 px wide, so it ends at 28 and fits into 30.
    header->resizeSection(ColCheck, 30);
    header->resizeSection(ColNumber, 60);
    header->resizeSection(ColPhone, 120);
    header->setSectionResizeMode(ColName, QHeaderView::Stretch);
    // Room for the select-all box, which sits 12 px below the top of its section.
    header->setMinimumHeight(36);
    layout->addWidget(table);

    auto* button_row = new QHBoxLayout();
    btn_select_add = make_button(QStringLiteral("선택추가"), QStringLiteral("btn_select_add"), this);
    btn_all_add = make_button(QStringLiteral("목록전체추가"), QStringLiteral("btn_all_add"), this);
    btn_export = make_button(QStringLiteral("엑셀저장"), QStringLiteral("btn_export"), this);
    btn_clear = make_button(QStringLiteral("초기화"), QStringLiteral("btn_clear"), this);
    page_combo = make_combo(QStringLiteral("page_combo"), this);
    page_combo->setFixedWidth(60);
    // The page number travels as item data, which on_page_changed and select_page_entry rely on.
    page_combo->addItem(QStringLiteral("1"), 1);
    total_label = new QLabel(QStringLiteral("전체 1"), this);
    button_row->addWidget(btn_select_add);
    button_row->addWidget(btn_all_add);
    button_row->addWidget(new QLabel(QString(11, QLatin1Char(' ')), this));
    button_row->addWidget(btn_export);
    button_row->addWidget(btn_clear);
    button_row->addStretch();
    button_row->addWidget(page_combo);
    button_row->addWidget(new QLabel(QStringLiteral(" / "), this));
    button_row->addWidget(total_label);
    layout->addLayout(button_row);

    loading = new LoadingOverlay(this);

    // Connected only after the first entry went into page_combo: adding an entry to an empty combo
    // box makes it current, which would start a search while the dialog is being built.
    connect(main_category, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AddressBookDialog::load_sub_categories);
    connect(page_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &AddressBookDialog::on_page_changed);
    connect(btn_search, &QPushButton::clicked, this, [this] { search_address_book(1); });
    connect(btn_select_add, &QPushButton::clicked, this, &AddressBookDialog::on_select_add_clicked);
    connect(btn_all_add, &QPushButton::clicked, this, &AddressBookDialog::on_all_add_clicked);
    connect(btn_export, &QPushButton::clicked, this, &AddressBookDialog::export_excel);
    connect(btn_clear, &QPushButton::clicked, this, &AddressBookDialog::clear_table);
    connect(header, &CheckBoxHeader::stateChanged, this, &AddressBookDialog::toggle_all_checkboxes);
}

// Reads the widgets, so it has to be called on the GUI thread. A change of category or keyword
// without a new search also takes effect when the user next turns a page, adds everything or
// exports.
AddressQuery AddressBookDialog::current_query(int page, int page_scale) const
{
    AddressQuery q;
    q.toptree = main_category->currentData().toString();
    q.midtree = sub_category->currentData().toString();
    q.keyword = search_input->text();
    q.field = radio_phone->isChecked() ? QStringLiteral("phone") : QStringLiteral("name");
    q.page = page;
    q.scale = page_scale;
    return q;
}

// Asks for main categories with type 1 and an empty groupcode, or for the sub categories of
// groupcode with type 2. Returns nullopt when no reply came; otherwise the outcome is that of
// parse_group_reply. Both steps report through the same error string.
std::optional<QVector<AddressGroup>> AddressBookDialog::fetch_groups(int type, const QString& groupcode, QString* error)
{
    const auto reply =
        session->post_form(QUrl(HOME_URL + QStringLiteral("/flatformconn/group.php")),
                           address_group_fields(usercode, type, groupcode), service_headers(), timeout_ms, error);
    if (!reply)
        return std::nullopt;
    return parse_group_reply(*reply, error);
}

void AddressBookDialog::load_main_categories()
{
    QString error;
    const auto groups = fetch_groups(1, QString(), &error);
    // A failure is only logged, and the dialog stays usable with main_category as it was.
    if (!groups) {
        log_error(QStringLiteral("load_main_categories 에러 : ") + error);
        return;
    }
    main_category->clear();
    // Becomes the current entry of the emptied list and so triggers load_sub_categories, which
    // returns without a request because the entry's code is empty.
    main_category->addItem(QStringLiteral("대분류"), QString());
    for (const AddressGroup& g : *groups)
        main_category->addItem(g.label(), g.groupcode);
}

void AddressBookDialog::load_sub_categories()
{
    // Emptied before anything can fail, so that a sub category of the previous main category is
    // never sent along with the new one.
    sub_category->clear();
    sub_category->addItem(QStringLiteral("중분류"), QString());
    const QString code = main_category->currentData().toString();
    // Neither the heading entry nor the nogroup entry leads to a request for sub categories; the
    // list keeps its heading alone.
    if (code.isEmpty() || code == QLatin1String("nogroup"))
        return;
    QString error;
    const auto groups = fetch_groups(2, code, &error);
    if (!groups) {
        log_error(QStringLiteral("load_sub_categories 에러 : ") + error);
        return;
    }
    for (const AddressGroup& g : *groups)
        sub_category->addItem(g.label(), g.groupcode);
}

// Fetches one page and shows it. The table and current_page change only after the reply was
// parsed, so a failed search leaves the earlier rows in place.
void AddressBookDialog::search_address_book(int page)
{
    QString error;
    QString service_msg;
    std::optional<ContactPage> result;
    const auto reply =
        session->post_form(QUrl(diary_url()), address_search_fields(usercode, current_query(page, scale)),
                           service_headers(), timeout_ms, &error);
    if (reply)
        result = parse_contact_reply(*reply, &error, &service_msg);
    if (!result) {
        log_error(QStringLiteral("search_address_book 에러 : ") + error);
        // The user may have picked the page in page_combo already: if page 5 fails while page 3 is
        // shown, the list goes back to 3.
        select_page_entry(current_page);
        // The service's own message is shown when there is one; the technical error goes to the
        // log only.
        show_custom_warning(service_msg.isEmpty() ? QStringLiteral("주소록 검색 실패. 관리자에게 문의하세요.")
                                                  : service_msg);
        return;
    }
    // Must precede populate_table, which uses it for the row numbers and the selected page.
    current_page = page;
    populate_table(*result);
}

void AddressBookDialog::select_page_entry(int page)
{
    // Without the blocker, setting the index would call on_page_changed and send another search.
    // findData gives -1 for a page not in the list, which leaves nothing selected.
    const QSignalBlocker blocker(page_combo);
    page_combo->setCurrentIndex(page_combo->findData(page));
}

// Rebuilds the page list and all rows from one reply, relying on current_page being the page that
// reply belongs to.
void AddressBookDialog::populate_table(const ContactPage& result)
{
    total_pages = page_count(result.total, scale);
    total_label->setText(QStringLiteral("전체 %1").arg(total_pages));
    qint64 number = first_row_number(result.total, current_page, scale);
    {
        // Clearing and refilling the list changes its current index several times, and each change
        // would otherwise start a search.
        const QSignalBlocker blocker(page_combo);
        page_combo->clear();
        for (qint64 p = 1; p <= total_pages; ++p)
            page_combo->addItem(QString::number(p), static_cast<int>(p));
        // Entries start at page 1 and indexes at 0, so page 3 is index 2. A page beyond the last
        // one selects nothing.
        page_combo->setCurrentIndex(current_page <= total_pages ? current_page - 1 : -1);
    }

    // Going through zero rows removes the items and check boxes of the previous page, so that no
    // tick carries over to a new contact.
    table->setRowCount(0);
    table->setRowCount(result.info.size());
    for (int row = 0; row < result.info.size(); ++row) {
        const AddressContact& c = result.info.at(row);
        // A cell widget fills its whole cell, so the check box sits in a holder whose layout
        // centres it. That is why row_checked and set_row_checked look for it among the holder's
        // children.
        auto* holder = new QWidget(table);
        auto* box_layout = new QHBoxLayout(holder);
        box_layout->setContentsMargins(0, 0, 0, 0);
        box_layout->setAlignment(Qt::AlignCenter);
        box_layout->addWidget(new QCheckBox(holder));
        table->setCellWidget(row, ColCheck, holder);
        // Numbers count down the page: if the first row is 45, the next is 44. The table takes
        // ownership of each item.
        table->setItem(row, ColNumber, cell(QString::number(number--), true));
        table->setItem(row, ColTop, cell(c.parentname, true));
        table->setItem(row, ColMid, cell(c.midname, true));
        table->setItem(row, ColName, cell(c.name, true));
        // on_select_add_clicked reads this formatted text back from the cell, not the phone as the
        // service sent it.
        table->setItem(row, ColPhone, cell(format_phone_number(c.phone), true));
        table->setItem(row, ColMemo1, cell(c.memo1, false));
        table->setItem(row, ColMemo2, cell(c.memo2, false));
    }
}

void AddressBookDialog::on_page_changed(int index)
{
    // A combo box reports -1 when it has no current entry, and then there is no page to fetch.
    if (index < 0)
        return;
    search_address_book(page_combo->itemData(index).toInt());
}

bool AddressBookDialog::row_checked(int row) const
{
    // The tick lives in a cell widget, not in a table item. A row without one counts as unticked.
    const QWidget* holder = table->cellWidget(row, ColCheck);
    const QCheckBox* box = holder ? holder->findChild<QCheckBox*>() : nullptr;
    return box && box->isChecked();
}

void AddressBookDialog::set_row_checked(int row, bool checked)
{
    QWidget* holder = table->cellWidget(row, ColCheck);
    if (QCheckBox* box = holder ? holder->findChild<QCheckBox*>() : nullptr)
        box->setChecked(checked);
}

void AddressBookDialog::toggle_all_checkboxes(bool checked)
{
    // Covers the rows of the page on display; contacts on other pages are not in the table.
    for (int row = 0; row < table->rowCount(); ++row)
        set_row_checked(row, checked);
}

// Collects the ticked rows of the shown page and has pick_recipients sort out the usable numbers.
// selectedRows is emitted only if at least one valid number remains.
void AddressBookDialog::on_select_add_clicked()
{
    QVector<RecipientPair> ticked;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (row_checked(row))
            ticked.push_back({table->item(row, ColName)->text(), table->item(row, ColPhone)->text()});
    }
    if (ticked.isEmpty()) {
        show_custom_warning(QStringLiteral("추가하실 항목을 체크해주세요."));
        return;
    }
    const PickedRecipients picked = pick_recipients(ticked);
    if (picked.valid == 0) {
        show_custom_warning(QStringLiteral("추가할 정상적인 휴대전화번호가 없습니다."));
        return;
    }
    emit selectedRows(picked.rows, picked.valid, picked.examined);
}

void AddressBookDialog::show_busy(bool busy)
{
    if (busy) {
        // Centres the overlay: 900 px of dialog and 100 px of overlay put it at x 400.
        loading->move((width() - loading->width()) / 2, (height() - loading->height()) / 2);
        loading->show_cancellable();
    } else {
        loading->hideLoading();
    }
    // The event loop keeps running while a worker is busy, so the dialog is disabled to keep its
    // buttons from starting a second job on the same session.
    setEnabled(!busy);
}

// Runs work on its own thread and returns when it has ended, while a local event loop keeps the
// window painting and the overlay's cancel signal arriving. Returns false if the user asked to
// stop, even if work got to its end. The dialog is still busy on return, so the caller must call
// show_busy(false) on every path. work must not touch widgets.
bool AddressBookDialog::run_behind_overlay(const std::function<void()>& work, QString* failure)
{
    show_busy(true);
    bool stopped = false;
    // work and failure belong to the caller and are used from the thread without a copy; this
    // holds because the function does not return before the thread has ended.
    const std::unique_ptr<QThread> thread(QThread::create([&work, failure] {
        // An exception leaving the thread's function would end the program. A stop needs no text,
        // as the return value reports it; other standard exceptions are passed on through failure.
        try {
            work();
        } catch (const WorkStopped&) {
        } catch (const std::exception& e) {
            *failure = QString::fromLocal8Bit(e.what());
        }
    }));
    QEventLoop loop;
    // Connected before the start so that the signal cannot be missed. It is queued to this thread,
    // so even work that ends before exec() still ends the loop.
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    const QMetaObject::Connection stop = connect(loading, &LoadingOverlay::cancel_requested, this, [&] {
        stopped = true;
        // Only sets a request: work goes on until it next checks for it.
        thread->requestInterruption();
    });
    thread->start();
    loop.exec();
    // finished is emitted shortly before the thread is really over, and a QThread must not be
    // destroyed while it runs.
    thread->wait();
    // The lambda refers to locals of this function, so it must not outlive them.
    disconnect(stop);
    // What the work brought is taken now, behind the overlay, and can no longer be stopped.
    loading->showLoading();
    return !stopped;
}

// Downloads every hit of the current query and passes the valid recipients on. The worker fills
// read, and the code after it runs on the GUI thread and tells apart a stop, a failure, an empty
// result and a result without a valid number.
void AddressBookDialog::on_all_add_clicked()
{
    // Built before the worker starts, because it reads widgets. Page 1 at the whole scale asks for
    // the result as a single page.
    const FormFields fields = address_search_fields(usercode, current_query(1, ADDRESS_WHOLE_SCALE));
    log_debug(QStringLiteral("payload: ") + describe(fields));
    // Stands for the log unless reader.finish or an exception puts a more exact reason in its
    // place.
    QString error = QStringLiteral("서버 응답 없음");
    std::optional<PickedRecipients> read;
    const bool done = run_behind_overlay(
        [&] {
            // The contacts are picked as the reply arrives, while the service is still sending the rest.
            std::optional<RecipientPicker> picker;
            // False while pieces are arriving and true once the download is over. It decides
            // whether a stop is noted in stopped or thrown by stop_point.
            bool read_whole = false;
            bool stopped = false;
            // The first callback creates the picker, the second adds a contact to it and the third
            // discards what was picked. A contact may therefore only be reported after the total,
            // since picker is empty until then.
            ContactReplyReader reader(
                [&](qint64 total) { picker.emplace(int(qMin<qint64>(total, ADDRESS_WHOLE_SCALE))); },
                [&](const ContactText& c) {
                    // While the download runs, the network's event loop must not be left by a throw: a stop
                    // ends the download instead, and then the work.
                    if (read_whole)
                        stop_point();
                    else if (stop_point_reached())
                        stopped = true;
                    if (!stopped)
                        picker->add(c.name, c.phone);
                    return !stopped;
                },
                [&] { picker.reset(); });
            const auto reply =
                http_post_taranfer(*session, diary_url(), fields, QString(), 600 * 1000, nullptr, nullptr,
                                   &stop_requested, [&](const QByteArray& piece, qint64, qint64) {
                                       reader.feed(piece);
                                       return !stopped && !stop_requested();
                                   });
            // A stopped download ends here by a throw, so a reply cut short by the user is not
            // taken for a complete or failed one.
            stop_point();
            // read stays empty, which the GUI side reports as a failure.
            if (!reply)
                return;
            // From here on finish may report contacts too, and a stop may throw again because the
            // network's event loop is no longer running.
            read_whole = true;
            const auto total = reader.finish(reply->status, &error);
            stop_point();
            // Without a total the reply did not parse as a result, and the contacts picked so far
            // are dropped.
            if (total)
                read = picker->take();
        },
        &error);
    // The user asked for the stop, so no message follows.
    if (!done) {
        show_busy(false);
        return;
    }
    if (!read) {
        show_custom_warning(QStringLiteral("주소록 전체 등록 실패. 관리자에게 문의하세요."));
        log_error(QStringLiteral("주소록 전체 등록 실패 : ") + error);
        show_busy(false);
        return;
    }
    const PickedRecipients& picked = *read;
    // Nothing examined means the search had no hits; examined contacts with none valid get a
    // message of their own below.
    if (picked.examined == 0) {
        show_busy(false);
        show_custom_warning(QStringLiteral("검색된 항목이 없습니다."));
        return;
    }
    if (picked.valid == 0) {
        show_busy(false);
        show_custom_warning(QStringLiteral("추가할 정상적인 휴대전화번호가 없습니다."));
        return;
    }
    // Still behind the overlay: appending a whole address book to the list takes a moment.
    emit selectedRows(picked.rows, picked.valid, picked.examined);
    show_busy(false);
}

// Puts the table and page list back to their state before the first search. The search fields keep
// their contents.
void AddressBookDialog::clear_table()
{
    table->setRowCount(0);
    total_label->setText(QStringLiteral("전체 1"));
    // Adding the single entry to the emptied list would otherwise start a search and fill the
    // table again.
    const QSignalBlocker blocker(page_combo);
    page_combo->clear();
    page_combo->addItem(QStringLiteral("1"), 1);
}

// Hands the reply to sink piece by piece as it arrives. Runs on the export's worker thread, where
// stop_requested lets a cancel break off the transfer.
std::optional<HttpReply> AddressBookDialog::fetch_whole_result(const FormFields& fields,
                                                               const HttpSession::DataSink& sink, QString* error)
{
    return session->post_form(QUrl(diary_url()), fields, service_headers(), timeout_ms, error, nullptr, &stop_requested,
                              sink);
}

// Asks for a file name first, then downloads and writes the whole result on a worker thread, and
// reports the outcome once the dialog is enabled again.
void AddressBookDialog::export_excel()
{
    const QString documents = QDir::homePath() + QStringLiteral("/Documents");
    const QString proposed =
        QStringLiteral("테바노_주소록_%1.xlsx").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    FileDialogRequest request;
    request.parent = this;
    request.title = QStringLiteral("주소록 엑셀 저장");
    request.proposed = documents + QLatin1Char('/') + proposed;
    request.filter = QStringLiteral("Excel Files (*.xlsx)");
    request.save = true;
    // An empty name means the user left the file dialog without choosing.
    const QString chosen = choose_file(request);
    if (chosen.isEmpty())
        return;
    const QString path = xlsx_file_name(chosen);

    // Taken from the widgets here, as the worker must not read them.
    const FormFields fields = address_search_fields(usercode, current_query(1, ADDRESS_WHOLE_SCALE));
    QString error;
    // Together with written this separates the causes: fetched without written means the contacts
    // arrived but the file could not be saved.
    bool fetched = false;
    bool written = false;
    // Stopped while writing, the file at path is left as it was (only a whole workbook is committed).
    const bool done = run_behind_overlay(
        [&] {
            // The rows are written as the reply arrives, while the service is still sending the rest.
            written = write_address_export(
                path,
                [&](const HttpSession::DataSink& sink) -> std::optional<int> {
                    // Only the status goes back to the writer, as the body has already passed
                    // through sink. nullopt says that no reply came, with the reason in error.
                    const auto reply = fetch_whole_result(fields, sink, &error);
                    return reply ? std::optional<int>(reply->status) : std::nullopt;
                },
                &fetched, &error);
        },
        &error);
    // Needed for every outcome, a stop included, because run_behind_overlay leaves the dialog
    // disabled.
    show_busy(false);
    if (!done)
        return;
    // Stays empty when the download failed. The text carries a line break tag, so the path is
    // escaped: a folder named A&B would otherwise be read as markup.
    QString detail;
    // Not the service's fault: the user can pick another place once told which file it was.
    if (fetched && !written)
        detail = QStringLiteral("<br />파일을 저장할 수 없습니다 : ") + QDir::toNativeSeparators(path).toHtmlEscaped();
    if (!written) {
        show_custom_warning(QStringLiteral("엑셀 저장 실패 관리자에게 문의하세요.") + detail);
        log_error(QStringLiteral("[error] export_excel 엑셀 저장 실패: ") + error);
        return;
    }
    show_custom_warning(QStringLiteral("엑셀 저장이 완료되었습니다."));
}
