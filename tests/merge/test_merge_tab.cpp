// The Excel merge tab in the send panel: its model, the load behind the overlay, the receiver check,
// the placeholders and their cursor, the column widths, and the recipients the send takes from it.
#include "sheet_fixtures.h"
#include "test_support.h"

#include "lib/checkboxheader_merge.h"
#include "lib/loading_widget.h"
#include "lib/mytable_delegates.h"
#include "lib/mytable_merge.h"
#include "lib/sheets/xlsx_writer.h"
#include "lib/thread/merge_loader_thread.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/excel_merge_send.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The balance is a parameter because the receiver check compares it with the number of rows left
// and adds a sentence when it falls short.
QVariantMap account(const QString& money = QStringLiteral("100000"))
{
    return QVariantMap{{QStringLiteral("usercode"), QStringLiteral("u1")},
                       {QStringLiteral("userid"), QStringLiteral("merge")},
                       {QStringLiteral("money"), money},
                       {QStringLiteral("pay_sms"), QStringLiteral("20")},
                       {QStringLiteral("pay_lms"), QStringLiteral("50")},
                       {QStringLiteral("pay_mms"), QStringLiteral("100")}};
}

// Ten rows: two without a usable number (라, 사), one repeating 가's number (마), one that lost its
// leading zero (다).
const char* kTenRows = "이름,휴대폰,금액\n"
                       "가,010-1111-0001,\"1,000\"\n"
                       "나,01011110002,2000\n"
                       "다,1011110003,3000\n"
                       "라,12345,4000\n"
                       "마,010-1111-0001,5000\n"
                       "바,010-1111-0006,6000\n"
                       "사,,7000\n"
                       "아,010-1111-0008,8000\n"
                       "자,010-1111-0009,9000\n"
                       "차,010-1111-0010,10000\n";

// Relies on each row having a cell at col; the model fills short rows up with empty cells, so a
// ragged sheet is no problem.
QStringList column(const ExcelMergeTableModel& model, int col)
{
    QStringList out;
    for (const QStringList& row : model._data)
        out << row.at(col);
    return out;
}

} // namespace

// Each test function, and each data row, gets a new panel and text field from init and loses them
// in cleanup. Most tests load a small file through the button, act on the tab, and then read the
// model, the text field or the recorded messages.
class TestMergeTab : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Becomes TMPDIR for the whole run, apart from dir_, where the sheets are written.
    QTemporaryDir temp_;
    std::unique_ptr<MessagePanelRight> panel;
    std::unique_ptr<QPlainTextEdit> edit;
    // Belongs to the panel, so it is valid just as long as the current panel and is set again in
    // make_panel.
    ExcelMergeTab* tab = nullptr;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        write_test_file(path, bytes);
        return path;
    }
    // Chooses path with the tab's "엑셀파일첨부", as the user does, and waits until it is read.
    bool load(const QString& path)
    {
        // Created before the click, so a load that ends quickly can't be missed.
        QSignalSpy done(tab, &ExcelMergeTab::load_finished);
        FileDialogAnswer chosen(path);
        QTest::mouseClick(tab->btn_excel, Qt::LeftButton);
        // Waits up to 20 seconds and gives false when the signal doesn't come, so callers wrap the
        // call in QVERIFY.
        return done.wait(20000);
    }
    // Can be called again within a test to change the balance. The assignments replace the old
    // panel before the old text field, so the tab that points at the field is gone first.
    void make_panel(const QString& money = QStringLiteral("100000"))
    {
        panel = std::make_unique<MessagePanelRight>(nullptr, nullptr, account(money));
        edit = std::make_unique<QPlainTextEdit>();
        tab = panel->tab2;
        // The panel is built without a window around it, so the field for the placeholders is
        // connected by hand.
        tab->content_edit = edit.get();
        panel->resize(900, 640);
        panel->tab_widget->setCurrentIndex(1);
        panel->show();
        // Clicks, visibility checks and column widths need a panel that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }
    // The prompt takes entry 0, so column 1 is entry 2. Changing the entry is what starts the
    // receiver check.
    void choose_receiver(int column) { tab->receiver_combo->setCurrentIndex(column + 1); }

private slots:
    // Runs ahead of the first init, so the variable is set before any panel or loader asks for the
    // temporary folder.
    void initTestCase()
    {
        // A private temporary folder, so a left-over repair folder is ours to see.
        qputenv("TMPDIR", temp_.path().toUtf8());
    }
    void init() { make_panel(); }
    // Measures the list with a real column chosen; the value found goes into the failure message.
    void receiver_list_shows_the_chosen_entry()
    {
        QVERIFY(load(write(QStringLiteral("ten.csv"), kTenRows)));
        choose_receiver(1);
        const double contrast = chosen_entry_contrast(tab->receiver_combo, QStringLiteral("merge_receiver_combo"));
        QVERIFY2(contrast >= 3, qPrintable(QString::number(contrast)));
    }
    // The panel goes first because its tab still points at the text field.
    void cleanup()
    {
        panel.reset();
        edit.reset();
    }

    // The tester stays attached to the model to the end, so the edits, the ticks and the row
    // removal below are also checked for correct signals and indexes.
    void model_keeps_the_item_model_contract_and_edits_start_from_the_cell()
    {
        ExcelMergeTableModel model({{"가", "010-1111-0001"}, {"나"}}, {"이름", "휴대폰"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The second row came with one cell for two titles and was filled up with an empty one.
        QCOMPARE(model._data.at(1), QStringList({"나", ""}));
        const QModelIndex cell = model.index(0, 0);
        // The edit role has to return the cell's text. An editor that opened empty would blank the
        // cell when it is left without typing.
        QCOMPARE(model.data(cell, Qt::EditRole).toString(), QStringLiteral("가"));
        QCOMPARE(model.data(cell, Qt::ToolTipRole).toString(), QStringLiteral("가"));
        QCOMPARE(model.data(cell, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        QVERIFY(model.flags(cell).testFlag(Qt::ItemIsEditable));
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        // A write under a role other than the edit role is refused and leaves the cell alone.
        QVERIFY(!model.setData(cell, "x", Qt::DisplayRole));

        // An editor opened in place and left without typing stores what it was given: the cell stays.
        QTableView view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Opens an editor on the first cell, types if asked to, and leaves by moving the current
        // cell. A null pointer means nothing is typed.
        auto edit_and_leave = [&](const QString* typed) {
            // Qt deletes a closed editor later, through the event loop. Flushing those deletions
            // first makes sure the search below finds the new editor, not the previous one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            view.setCurrentIndex(cell);
            view.edit(cell);
            auto* editor = view.findChild<QLineEdit*>();
            QVERIFY(editor);
            QCOMPARE(editor->text(), model._data.at(0).at(0));
            if (typed)
                editor->setText(*typed);
            view.setCurrentIndex(model.index(1, 1)); // commits, as clicking away does
            // Closing isn't immediate either, so an editor that is gone and one that is merely
            // hidden both count as closed.
            QTRY_VERIFY(!view.findChild<QLineEdit*>() || !view.findChild<QLineEdit*>()->isVisible());
        };
        edit_and_leave(nullptr);
        QCOMPARE(model._data.at(0).at(0), QStringLiteral("가"));
        const QString typed = QStringLiteral("가나");
        edit_and_leave(&typed);
        QCOMPARE(model._data.at(0).at(0), QStringLiteral("가나"));

        model.toggleHeaderCheck(1);
        // With two titles, column 7 doesn't exist; the call must change nothing, and the next line
        // shows just the tick on column 1.
        model.toggleHeaderCheck(7);
        QCOMPARE(model.getCheckedHeaders(), QStringList({"휴대폰"}));
        QCOMPARE(model.get_column_index(QStringLiteral("휴대폰")), 1);
        // An unknown title gives -1, which callers must test before using the result as a column.
        QCOMPARE(model.get_column_index(QStringLiteral("없음")), -1);
        QVERIFY(model.removeRow(0));
        QCOMPARE(model.rowCount(), 1);
    }

    // Of ten rows, 라 and 사 have no usable number, which leaves 8. 마 repeats 가, so 7 stay when
    // repeats are removed. With the tick, 마 stays and the message counts 0 repeats.
    void receiver_column_checks_the_rows_data()
    {
        QTest::addColumn<bool>("allow_same");
        QTest::addColumn<QString>("money");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("message");
        QTest::addRow("repeats removed") << false << "100000" << 7
                                         << "총 10건 중 7건이 입력되었습니다.(잘못된 번호 : 2건, 중복 번호 : 1건\n)";
        QTest::addRow("중복번호허용 ticked first")
            << true << "100000" << 8 << "총 10건 중 8건이 입력되었습니다.(잘못된 번호 : 2건, 중복 번호 : 0건\n)";
        // A low balance adds a sentence in front but removes no row: the same 7 stay as with
        // enough money.
        QTest::addRow("more than the balance pays for")
            << false << "100" << 7
            << "발송가능 건수보다 많은 (2)건수가 목록에 있습니다.총 10건 중 7건이 입력되었습니다.(잘못된 번호 : 2건, "
               "중복 번호 : 1건\n)";
    }
    // Checks the rows, the message and the status label together, since all three report the
    // result of the same check.
    void receiver_column_checks_the_rows()
    {
        QFETCH(bool, allow_same);
        QFETCH(QString, money);
        QFETCH(int, rows);
        QFETCH(QString, message);
        // Replaces the panel from init, whose balance is the default one.
        make_panel(money);
        ModalRecorder modals;
        QVERIFY(load(write(QStringLiteral("ten.csv"), kTenRows)));
        QCOMPARE(tab->model->rowCount(), 10);
        QCOMPARE(panel->current_row_count(), 10);
        // Set before the column is chosen, as the check reads the tick at that moment.
        tab->chk_same_phone->setChecked(allow_same);
        choose_receiver(1);
        QCOMPARE(tab->model->rowCount(), rows);
        QCOMPARE(modals.shown.size(), 1);
        QString shown = modals.last_plain_text();
        // The tags are taken out so the expected text can be written as one line; the newline
        // inside the brackets stays.
        shown.remove(QStringLiteral("<br />"));
        QCOMPARE(shown, message);
        // Kept numbers are rewritten in one form: 01011110002 gains its hyphens, and 1011110003
        // gets its lost zero back and becomes 010-1111-0003.
        QCOMPARE(column(*tab->model, 1).mid(0, 3), QStringList({"010-1111-0001", "010-1111-0002", "010-1111-0003"}));
        QVERIFY(!column(*tab->model, 0).contains(QStringLiteral("라")));
        // Of two rows with one number the earlier stays, so 마 is the one that goes, not 가.
        QCOMPARE(column(*tab->model, 0).contains(QStringLiteral("마")), allow_same);
        // The label holds marked-up text, so the count is looked for between two tags; a bare 7
        // could match part of another number.
        QVERIFY(panel->status_label1->text().contains(QStringLiteral(">%1<").arg(rows)));

        // The first entry again, and the tick afterwards, change nothing.
        tab->receiver_combo->setCurrentIndex(0);
        // The check has already removed rows from the model, so turning the tick round neither
        // brings 마 back nor drops it.
        tab->chk_same_phone->setChecked(!allow_same);
        QCOMPARE(tab->model->rowCount(), rows);
        QCOMPARE(modals.shown.size(), 1);
    }

    // Numbers run from 0000 to 1199 and then start over: rows 1200 to 1499 repeat the first 300,
    // so 1,200 of 1,500 stay. The message must group the digits of the larger counts.
    void thousands_in_the_receiver_message()
    {
        QByteArray csv = "휴대폰\n";
        for (int i = 0; i < 1500; ++i)
            csv += QByteArray("010-2222-") + QByteArray::number(i % 1200).rightJustified(4, '0') + '\n';
        ModalRecorder modals;
        QVERIFY(load(write(QStringLiteral("many.csv"), csv)));
        choose_receiver(0);
        QVERIFY2(modals.last_plain_text().contains(QStringLiteral("총 1,500건 중 1,200건이 입력되었습니다.")),
                 qPrintable(modals.last_plain_text()));
        QVERIFY(modals.last_plain_text().contains(QStringLiteral("중복 번호 : 300건")));
    }

    // The placeholder <<금액>> is 6 characters long, and the expected cursors follow from that.
    void placeholder_follows_the_tick_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expected_cursor");
        // The cursor moves behind the inserted text, 3 + 6 = 9, so typing goes on after it.
        QTest::addRow("ticked at the cursor") << "안녕 님" << 3 << true << "안녕 <<금액>>님" << 9;
        // One untick removes the first occurrence and leaves the second. The cursor stood behind
        // both, so it moves back by one length, 15 - 6 = 9.
        QTest::addRow("cursor beyond the first") << "A<<금액>>B<<금액>>C" << 15 << false << "AB<<금액>>C" << 9;
        // The placeholder covers positions 1 to 7. A cursor inside it has no place of its own
        // afterwards and lands where the placeholder began.
        QTest::addRow("cursor inside it") << "A<<금액>>B" << 3 << false << "AB" << 1;
        QTest::addRow("cursor at its end") << "A<<금액>>B" << 7 << false << "AB" << 1;
        QTest::addRow("cursor at its start") << "A<<금액>>B" << 1 << false << "AB" << 1;
        // Text removed behind the cursor must not move it.
        QTest::addRow("cursor before it") << "A<<금액>>B" << 0 << false << "AB" << 0;
        // The user may have deleted the placeholder by hand; unticking then leaves text and cursor
        // alone.
        QTest::addRow("not in the text") << "AB" << 1 << false << "AB" << 1;
    }
    // Calls the tab's handler directly, so the case depends on the text and cursor given here and
    // not on clicks or earlier ticks.
    void placeholder_follows_the_tick()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(bool, checked);
        QFETCH(QString, expected);
        QFETCH(int, expected_cursor);
        QVERIFY(load(write(QStringLiteral("pay.csv"), "이름,금액\n가,100\n")));
        edit->setPlainText(text);
        QTextCursor c = edit->textCursor();
        c.setPosition(cursor);
        edit->setTextCursor(c);
        tab->handle_checked_changed(1, checked);
        QCOMPARE(edit->toPlainText(), expected);
        QCOMPARE(edit->textCursor().position(), expected_cursor);
    }

    // A click on the square and one beside it take different paths through the header, but both
    // must end with the header, the model and the text agreeing.
    void header_clicks_tick_columns()
    {
        QVERIFY(load(write(QStringLiteral("head.csv"), "이름,금액,메모\n가,100,x\n")));
        edit->setPlainText(QStringLiteral("님 "));
        edit->moveCursor(QTextCursor::End);
        CheckBoxHeaderMerge* header = tab->header;
        // Mouse positions are relative to the header's viewport, and the square's rectangle is
        // used in those same coordinates.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->check_box_rect(1).center());
        QVERIFY(header->isChecked(1));
        QCOMPARE(tab->model->_checked, QVector<bool>({false, true, false}));
        QCOMPARE(edit->toPlainText(), QStringLiteral("님 <<금액>>"));

        // Beside the square: the header's own click, on release.
        const QRect box = header->check_box_rect(0);
        const QPoint beside(header->sectionViewportPosition(0) + 10, box.center().y());
        // Guards the test itself: if the square ever covered this point, the click would repeat
        // the first case.
        QVERIFY(!box.contains(beside));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, beside);
        QVERIFY(header->isChecked(0));
        // Ticked titles come in column order, although 금액 was ticked first.
        QCOMPARE(tab->model->getCheckedHeaders(), QStringList({"이름", "금액"}));

        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->check_box_rect(1).center());
        QVERIFY(!header->isChecked(1));
        QCOMPARE(tab->model->getCheckedHeaders(), QStringList({"이름"}));
        // Unticking 금액 takes out its own placeholder and leaves the one that was added after it.
        QCOMPARE(edit->toPlainText(), QStringLiteral("님 <<이름>>"));
    }

    // Covers both directions of a tab change, because either one clears the sheet and the text.
    void every_clear_strips_the_placeholders()
    {
        QVERIFY(load(write(QStringLiteral("strip.csv"), "이름\n가\n")));
        edit->setPlainText(QStringLiteral("<<이름>>님 <<손으로 쓴 것>> a<b> <<>> 끝"));
        panel->tab_widget->setCurrentIndex(0);
        // Any name between double brackets goes, whether a column has it or not. Single brackets
        // and an empty pair stay, and so do the spaces on both sides of a removed one, hence two
        // in a row.
        QCOMPARE(edit->toPlainText(), QStringLiteral("님  a<b> <<>> 끝"));
        QVERIFY(!tab->model);
        // Without a sheet the list falls back to its prompt alone.
        QCOMPARE(tab->receiver_combo->count(), 1);
        QCOMPARE(tab->receiver_combo->itemText(0), QStringLiteral("수신번호선택"));

        // A placeholder typed on another tab goes too when the merge tab is entered.
        edit->setPlainText(QStringLiteral("<<금액>>원"));
        panel->tab_widget->setCurrentIndex(1);
        QCOMPARE(edit->toPlainText(), QStringLiteral("원"));
    }

    // Three loads in a row on one tab: a good file, one that can't be read and a cancelled choice.
    // The last two must leave the first sheet in place.
    void loading_runs_behind_the_overlay_and_keeps_a_failure_harmless()
    {
        ModalRecorder modals;
        // Any letter case of .csv is CSV.
        QVERIFY(load(write(QStringLiteral("upper.CSV"), "이름,,이름\n가,1,나\n")));
        // Titles must be usable as distinct placeholders. An empty one is named after its column
        // position, counted from 0, and a repeated one gets a numbered ending.
        QCOMPARE(tab->model->_headers, QStringList({"이름", "제목없음: 1", "이름.1"}));
        // Three columns and the prompt.
        QCOMPARE(tab->receiver_combo->count(), 4);
        QCOMPARE(tab->receiver_combo->currentIndex(), 0);
        QVERIFY(modals.shown.isEmpty());

        QSignalSpy done(tab, &ExcelMergeTab::load_finished);
        FileDialogAnswer chosen(write(QStringLiteral("bad.xlsx"), "not a workbook at all"));
        QTest::mouseClick(tab->btn_excel, Qt::LeftButton);
        QCOMPARE(chosen.asked.size(), 1);
        QCOMPARE(chosen.asked.first().title, QStringLiteral("엑셀 파일 선택"));
        QCOMPARE(chosen.asked.first().filter, QStringLiteral("Excel Files (*.xls *.xlsx *.csv)"));
        QVERIFY(!chosen.asked.first().save);
        // The click returns while the file is still being read, so the overlay has to be visible
        // at this point already.
        QVERIFY(tab->is_loading());
        QVERIFY(tab->loading->isVisible());
        QVERIFY(done.wait(20000));
        QVERIFY(!tab->loading->isVisible());
        QCOMPARE(modals.shown.size(), 1);
        QVERIFY2(modals.last_plain_text().startsWith(QStringLiteral("엑셀 로딩 오류 : ")),
                 qPrintable(modals.last_plain_text()));
        // The sheet shown before stays.
        QVERIFY(tab->model);
        QCOMPARE(tab->model->rowCount(), 1);

        // A cancelled chooser reads nothing.
        chosen.path.clear();
        // The chooser is asked a second time, but an empty answer starts no load and shows no
        // message.
        QTest::mouseClick(tab->btn_excel, Qt::LeftButton);
        QCOMPARE(chosen.asked.size(), 2);
        QVERIFY(!tab->is_loading());
        QCOMPARE(tab->model->rowCount(), 1);
        QCOMPARE(modals.shown.size(), 1);
    }

    // Cancels a load part of the way through. The titles, rows and receiver list must be those
    // from before it, not a mixture.
    void stop_keeps_the_sheet_shown()
    {
        ModalRecorder modals;
        QVERIFY(load(write(QStringLiteral("ten.csv"), kTenRows)));
        const QStringList titles = tab->model->_headers;
        // A copy of the values, so the comparison at the end isn't the model against itself.
        const QVector<QStringList> rows = tab->model->_data;
        QByteArray big = "이름,휴대폰\n";
        for (int i = 0; i < 5000; ++i)
            big += QStringLiteral("사람%1,0105%2\n").arg(i).arg(i, 7, 10, QLatin1Char('0')).toUtf8();
        // Set up before the load starts, so the loader stops at a known point and the cancel can't
        // come too late on a fast machine.
        StopPointHold hold(2500);
        QSignalSpy done(tab, &ExcelMergeTab::load_finished);
        tab->load_file(write(QStringLiteral("big.csv"), big));
        // Keeps the event loop running while it waits, which the overlay needs in order to appear.
        QTRY_VERIFY(hold.reached());

        auto* cancel = tab->loading->findChild<QPushButton*>(QStringLiteral("loading_cancel"));
        QVERIFY(cancel);
        QVERIFY(cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // The loader is let go after the click, so it finds the cancel waiting when it continues.
        hold.release();
        // A cancelled load also reports that it has finished; waiting code doesn't need a separate
        // signal.
        QVERIFY(done.wait(20000));
        QVERIFY(!tab->loading->isVisible());
        QCOMPARE(tab->model->_headers, titles);
        QCOMPARE(tab->model->_data, rows);
        QCOMPARE(tab->receiver_combo->count(), titles.size() + 1);
        // Cancelling was the user's own choice, so no error is shown.
        QVERIFY(modals.shown.isEmpty());
        QTRY_VERIFY(!tab->is_loading());
    }

    // Workbooks must number repeated titles just as CSV files do, since a title is what a
    // placeholder refers to.
    void workbook_titles_name_one_column_each()
    {
        const QString path = dir_.filePath(QStringLiteral("twice.xlsx"));
        QString error;
        QVERIFY2(write_xlsx(path, {"이름", "휴대폰", "이름"}, {{"가", "01011110001", "나"}}, &error),
                 qPrintable(error));
        QVERIFY(load(path));
        QCOMPARE(tab->model->_headers, QStringList({"이름", "휴대폰", "이름.1"}));
    }

    // The sheet refers to a drawing that isn't in the package. Its cells must load all the same,
    // without a message to the user.
    void damaged_drawing_loads_and_leaves_no_folder()
    {
        XlsxParts parts = missing_drawing_parts(QStringLiteral("../drawings/drawing1.xml"));
        parts.sheet_data += QStringLiteral("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>값</t></is></c></row>");
        ModalRecorder modals;
        QVERIFY(load(write(QStringLiteral("drawing.xlsx"), make_zip(xlsx_entries(parts)))));
        QVERIFY2(modals.shown.isEmpty(), qPrintable(modals.last_plain_text()));
        QCOMPARE(tab->model->_headers, QStringList({"제목"}));
        QCOMPARE(tab->model->_data, QVector<QStringList>({{"값"}}));
        // TMPDIR points at this run's private folder, so folders of another program or an earlier
        // run can't be found here.
        QCOMPARE(QDir::temp().entryList({QStringLiteral("tevano_excel_*")}, QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The loader's thread still runs a moment after its report; the tab is free again, and takes the next
    // file, only once the thread has ended.
    void next_file_is_taken_once_the_load_ends()
    {
        // Stops the loader early enough to connect to its signal before the report is sent.
        StopPointHold hold;
        QSignalSpy done(tab, &ExcelMergeTab::load_finished);
        {
            // The inner block ends this prepared answer before load sets up its own for the second
            // file.
            FileDialogAnswer chosen(write(QStringLiteral("first.csv"), "a,b\n1,2\n"));
            QTest::mouseClick(tab->btn_excel, Qt::LeftButton);
        }
        QTRY_VERIFY(hold.reached());
        auto* loader = tab->findChild<MergeLoaderThread*>();
        QVERIFY(loader);
        // Holds the thread after its report, as a busy machine may.
        QSemaphore go;
        // Written in the loader's thread and read in this one, hence atomic.
        std::atomic<bool> reported{false};
        // The direct connection runs the function in the thread that emits the signal, so the
        // acquire blocks the loader. A queued one would run it in this thread and block the test
        // itself.
        connect(
            loader, &MergeLoaderThread::loaded, loader,
            [&] {
                reported = true;
                go.acquire();
            },
            Qt::DirectConnection);
        hold.release();
        QTRY_VERIFY(reported);
        // Delivers whatever the report has queued for this thread. The tab has then had its chance
        // to act, and it must still count as loading.
        QCoreApplication::sendPostedEvents();
        QVERIFY(tab->is_loading());
        QVERIFY(tab->loading->busy());
        QCOMPARE(done.count(), 0);

        // Lets the thread run to its end, which is what the tab waits for before it announces the
        // load.
        go.release();
        QVERIFY(done.wait(20000));
        QVERIFY(!tab->is_loading());
        QCOMPARE(tab->model->_headers, QStringList({"a", "b"}));
        QVERIFY(load(write(QStringLiteral("second.csv"), "c\n3\n")));
        QCOMPARE(tab->model->_headers, QStringList({"c"}));
    }

    // Long text is cut at a fixed width and short sheets are stretched to the view, so the two
    // rules are checked one after the other on the same table.
    void long_columns_are_capped_and_elided()
    {
        // 14 syllables repeated 8 times make 112, far wider than a column may become.
        const QByteArray long_text = QByteArray("가나다라마바사아자차카타파하").repeated(8);
        QVERIFY(
            load(write(QStringLiteral("long.csv"), "a,b,c\n" + long_text + "," + long_text + "," + long_text + "\n")));
        for (int col = 0; col < 3; ++col) {
            // Besides the capped width, each such column gets the delegate that shortens the text
            // it paints.
            QCOMPARE(tab->table->columnWidth(col), 400);
            QVERIFY(qobject_cast<BetterElideDelegate*>(tab->table->itemDelegateForColumn(col)));
        }
        const QString shown =
            BetterElideDelegate::shown_text(QString::fromUtf8(long_text), tab->table->fontMetrics(), 400);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // The shortened text stays at least 10 pixels below the column width.
        QVERIFY(tab->table->fontMetrics().horizontalAdvance(shown) <= 390);
        // Where not even the shortened form fits, nothing is painted.
        QCOMPARE(BetterElideDelegate::shown_text(QStringLiteral("x"), tab->table->fontMetrics(), 5), QString());

        // A narrow sheet fills the view.
        QVERIFY(load(write(QStringLiteral("narrow.csv"), "a,b,c\n1,2,3\n")));
        // The new sheet must also drop the delegates of the long one, and its columns together
        // fill the view to the pixel.
        const int viewport = tab->table->viewport()->width();
        int total = 0;
        for (int col = 0; col < 3; ++col) {
            total += tab->table->columnWidth(col);
            QVERIFY(!tab->table->itemDelegateForColumn(col));
        }
        QCOMPARE(total, viewport);
        // The columns need 260 of 264, so 4 are spare: each gets 1 and the one left over goes to
        // the first, giving 102, 81, 81.
        QCOMPARE(share_spare_width({100, 80, 80}, 264), QVector<int>({102, 81, 81}));
        // With less room than the columns need, nothing is taken away from them.
        QCOMPARE(share_spare_width({100, 80, 80}, 200), QVector<int>({100, 80, 80}));

        // Widths survive the receiver check's removal of rows.
        QVERIFY(load(write(QStringLiteral("keep.csv"), "휴대폰,메모\n010-1111-0001,x\nbad,y\n")));
        // The user may have looked at or changed the widths already, so removing the bad row must
        // not set them anew.
        const int before = tab->table->columnWidth(1);
        ModalRecorder modals;
        choose_receiver(0);
        QCOMPARE(tab->model->rowCount(), 1);
        QCOMPARE(tab->table->columnWidth(1), before);
    }

    // Compares the quick width calculation with a plain one that measures each cell of 20,000
    // rows.
    void widths_of_a_long_sheet_match_a_full_measure()
    {
        // A fixed seed gives the same sheet on each run, so a failure can be repeated.
        QRandomGenerator rng(11);
        QVector<QStringList> rows;
        for (int i = 0; i < 20000; ++i)
            rows.append({QString(int(rng.bounded(12)), QLatin1Char('x')), QString(int(rng.bounded(5)), QChar(0xAC00)),
                         QStringLiteral("%1").arg(i)});
        // The widest cells sit late in the sheet, one of them in the very last row, where looking
        // at the first rows alone would miss them.
        rows[17000][0] = QString(30, QLatin1Char('W')); // wider than any sampled row
        rows[19999][1] = QString(9, QChar(0xD7A3));
        const QFontMetrics metrics(tab->table->font());
        QVector<int> full(3);
        for (int col = 0; col < 3; ++col) {
            // The rule in full: at least 100 for the first column and 80 for the others, text
            // width plus 30, and never above 400.
            int width = col == 0 ? 100 : 80;
            for (const QStringList& row : rows)
                width = std::max(width, metrics.horizontalAdvance(row[col]) + 30);
            full[col] = std::min(width, 400);
        }
        QCOMPARE(merge_column_widths(rows, 3, metrics), full);
    }

    // The tab's side of the merge without a send: a phone number and its text must come from the
    // same row.
    void merged_messages_stay_with_their_recipients()
    {
        QVERIFY(load(write(QStringLiteral("rows.csv"), "이름,휴대폰,금액\n가,01011110001,100\n나,01011110002,200\n"
                                                       "다,01011110003,300\n")));
        ModalRecorder modals;
        choose_receiver(1);
        tab->handle_checkbox_click(0);
        tab->handle_checkbox_click(2);
        // Set after the ticks, because each tick inserts its own placeholder into the text.
        edit->setPlainText(QStringLiteral("<<이름>>님 <<금액>>원"));
        // The middle row emptied in place after the check.
        for (int col = 0; col < 3; ++col)
            QVERIFY(tab->model->setData(tab->model->index(1, col), QString()));

        const MergeRecipients recipients = panel->get_tab2_recipients();
        // The emptied row is left out as a whole, so 다's text moves up together with 다's number.
        QCOMPARE(recipients.rows.size(), 2);
        QCOMPARE(recipients.rows[0].phone, QStringLiteral("010-1111-0001"));
        QCOMPARE(recipients.rows[0].message, QStringLiteral("가님 100원"));
        QCOMPARE(recipients.rows[1].phone, QStringLiteral("010-1111-0003"));
        QCOMPARE(recipients.rows[1].message, QStringLiteral("다님 300원"));
        QCOMPARE(panel->get_final_messages(), QStringList({"가님 100원", "다님 300원"}));
        // The argument limits how many texts are made, counted from the first row.
        QCOMPARE(panel->get_final_messages(1), QStringList({"가님 100원"}));
        QCOMPARE(panel->get_tab2_name_phone_list().phone, QStringList({"010-1111-0001", "010-1111-0003"}));

        // Without a ticked column every row is a recipient of the text as typed.
        tab->handle_checkbox_click(0);
        tab->handle_checkbox_click(2);
        // No ticked column means there is nothing to merge, so the list is empty rather than three
        // copies of one text.
        QCOMPARE(panel->get_final_messages(), QStringList());
        QCOMPARE(panel->get_tab2_recipients().rows.size(), 3);
    }
};

TEVANO_TEST_MAIN(TestMergeTab)
#include "test_merge_tab.moc"
