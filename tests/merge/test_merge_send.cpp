// A merge send against the local service: the job it stores holds one merged text per kept row, in row
// order, each with its own row's number, also when a row was emptied in place after the receiver check;
// and the tab in a signed-in window, whose placeholders go into the composition panel's text.
#include "devserver_client.h"
#include "sender_run.h"
#include "test_support.h"

#include "lib/http_session.h"
#include "lib/mytable_merge.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/excel_merge_send.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Written with hyphens for the account, while the compose values below carry the same number as
// bare digits, 01051520000.
const QString kSender = QStringLiteral("010-5152-0000");

} // namespace

// Both tests share one client of the local service, but each run creates its own account, so
// requests and stored jobs can be looked up per user code. The first test builds the panel by
// itself and sends; the second goes through a signed-in window and stops at the texts.
class TestMergeSend : public QObject {
    Q_OBJECT

    DevServerClient server;
    QTemporaryDir dir_;

private slots:
    // A failed check in initTestCase makes Qt Test skip the test functions, so a service that
    // can't run gives one clear message instead of a string of failed accounts.
    void initTestCase() { QVERIFY2(server.available(), qPrintable(server.missing())); }

    // The tick decides whether 라, who repeats 가's number, stays in the sheet: five rows with it,
    // four without.
    void merged_messages_reach_their_own_recipients_data()
    {
        QTest::addColumn<bool>("allow_same");
        QTest::addRow("중복번호허용 ticked") << true;
        QTest::addRow("중복번호허용 not ticked") << false;
    }
    // Follows one sheet from the file chooser through the receiver check and the merge to the job
    // the service stored. Both lists of expected values are in row order, so a text that slipped
    // to a neighbour's number shows up at its index.
    void merged_messages_reach_their_own_recipients()
    {
        QFETCH(bool, allow_same);
        DevAccountOptions options;
        options.senders = QStringList{kSender};
        options.balance = QStringLiteral("100000");
        options.pay_lms = QStringLiteral("50");
        REQUIRE_ACCOUNT(a, server.create_account(options, QStringLiteral("mrg")));

        const QVariantMap user{{QStringLiteral("usercode"), a.usercode},
                               {QStringLiteral("userid"), a.userid},
                               {QStringLiteral("money"), QStringLiteral("100000")},
                               {QStringLiteral("pay_sms"), QStringLiteral("20")},
                               {QStringLiteral("pay_lms"), QStringLiteral("50")},
                               {QStringLiteral("pay_mms"), QStringLiteral("100")}};
        MessagePanelRight panel(nullptr, nullptr, user);
        QPlainTextEdit edit;
        ExcelMergeTab* tab = panel.tab2;
        // No window surrounds this panel, so the test supplies the text field that the
        // placeholders go into.
        tab->content_edit = &edit;
        // Done before any text is typed, because switching tabs strips placeholders from the text.
        panel.tab_widget->setCurrentIndex(1);

        const QString path = dir_.filePath(QStringLiteral("merge.csv"));
        // The quotes keep the comma of 1,000 inside one cell. 다 has lost the leading zero of the
        // number, and 라 repeats 가's number.
        write_test_file(path, "이름,휴대폰,금액\n"
                              "가,010-5152-0001,\"1,000\"\n"
                              "나,010-5152-0002,2000\n"
                              "다,1051520003,3000\n"
                              "라,010-5152-0001,4000\n"
                              "마,010-5152-0005,5000\n");
        // The spy and the prepared answer must exist before the click, which opens the chooser and
        // starts the load.
        QSignalSpy loaded(tab, &ExcelMergeTab::load_finished);
        FileDialogAnswer chosen(path);
        QTest::mouseClick(tab->btn_excel, Qt::LeftButton);
        QVERIFY(loaded.wait(20000));
        ModalRecorder modals;
        // The tick has to come before the column is chosen: the receiver check runs on that
        // choice, and a later tick changes nothing.
        tab->chk_same_phone->setChecked(allow_same);
        // Entry 0 is the prompt, so entry 2 is the second column, 휴대폰.
        tab->receiver_combo->setCurrentIndex(2);
        QCOMPARE(tab->model->rowCount(), allow_same ? 5 : 4);
        tab->handle_checkbox_click(0);
        tab->handle_checkbox_click(2);
        // Replaces the whole text, including whatever the two ticks above inserted, so the merged
        // texts don't depend on cursor positions.
        edit.setPlainText(QStringLiteral("<<이름>>님 적립금 <<금액>>원"));
        // 나's row emptied in place after the check: it goes out of both arrays, nobody else's text moves.
        for (int col = 0; col < 3; ++col)
            QVERIFY(tab->model->setData(tab->model->index(1, col), QString()));

        ComposeValues compose;
        compose.panel_type = QStringLiteral("lms");
        compose.title = QStringLiteral("안내");
        compose.content = edit.toPlainText();
        compose.sender = QStringLiteral("01051520000");
        compose.filename = QStringList{QString(), QString(), QString()};
        const SendData data =
            make_send_data(compose, panel.get_tab2_recipients(), tab->chk_same_phone->isChecked(), false);
        QCOMPARE(data.allowphone, allow_same ? QStringLiteral("Y") : QString());
        HttpSession session;
        // Taken just before the send, so the count below covers this run's requests alone.
        const qint64 mark = server.journal_mark();
        const SenderReport report = run_sender(data, session, a.usercode);
        QCOMPARE(server.requests(QStringLiteral("/flatformconn/sendsms.php"), mark, a.usercode).size(), 1);
        // Must hold before the next line looks inside the result.
        QVERIFY2(report.result, qPrintable(report.error));
        QCOMPARE(report.result->value(QStringLiteral("code")).toInt(), 200);

        // 다's number has its zero back, and 1,000 keeps its comma because the cell's text is
        // merged as it stands.
        QStringList phones{"01051520001", "01051520003", "01051520001", "01051520005"};
        QStringList texts{"가님 적립금 1,000원", "다님 적립금 3000원", "라님 적립금 4000원", "마님 적립금 5000원"};
        if (!allow_same) {
            // Index 2 is 라 here, since 나 is already absent from both lists.
            phones.removeAt(2);
            texts.removeAt(2);
        }
        const QJsonObject job = server.stored_job(a);
        QVERIFY(job.value(QStringLiteral("merged")).toBool());
        // The job keeps the text with its placeholders; the merged texts are in its messages.
        QCOMPARE(job.value(QStringLiteral("content")).toString(), compose.content);
        QCOMPARE(job.value(QStringLiteral("samenumber")).toInt(), 0);
        QCOMPARE(job.value(QStringLiteral("sent")).toInt(), phones.size());
        const QJsonArray messages = job.value(QStringLiteral("messages")).toArray();
        // A mismatch ends the test here, so the loop can't index past the expected lists.
        QCOMPARE(messages.size(), phones.size());
        for (int i = 0; i < messages.size(); ++i) {
            const QJsonObject m = messages.at(i).toObject();
            QCOMPARE(m.value(QStringLiteral("phone")).toString(), phones[i]);
            QCOMPARE(m.value(QStringLiteral("content")).toString(), texts[i]);
            QCOMPARE(m.value(QStringLiteral("status")).toInt(), 0);
        }
    }
    // Here the placeholder has to reach the window's own composition field, which the test does
    // not connect by hand.
    void placeholders_go_into_the_signed_in_composition_text()
    {
        DevAccountOptions options;
        options.senders = QStringList{kSender};
        options.balance = QStringLiteral("100000");
        REQUIRE_ACCOUNT(a, server.create_account(options, QStringLiteral("mrg")));
        QString why;
        std::unique_ptr<MainWindow> window = sign_in(a, &why);
        QVERIFY2(window, qPrintable(why));
        MessagePanelLeft* left = window->main_content->left_panel;
        MessagePanelRight* right = window->main_content->right_panel;
        right->tab_widget->setCurrentIndex(1);
        ExcelMergeTab* tab = right->tab2;

        const QString path = dir_.filePath(QStringLiteral("signed_in.csv"));
        write_test_file(path, "이름,휴대폰\n가,010-5152-0101\n");
        QSignalSpy loaded(tab, &ExcelMergeTab::load_finished);
        FileDialogAnswer chosen(path);
        QTest::mouseClick(tab->btn_excel, Qt::LeftButton);
        // The window waits behind the overlay while the file is read.
        QVERIFY(!window->isEnabled());
        QVERIFY(loaded.wait(20000));
        QVERIFY(window->isEnabled());

        left->content_edit->setPlainText(QStringLiteral("님 안녕하세요"));
        // The placeholder goes in at the cursor, so the start of the text puts it before 님.
        left->content_edit->moveCursor(QTextCursor::Start);
        tab->handle_checkbox_click(0);
        QCOMPARE(left->content_edit->toPlainText(), QStringLiteral("<<이름>>님 안녕하세요"));
        QCOMPARE(right->get_final_messages(), QStringList({"가님 안녕하세요"}));
        // Leaving the merge tab takes the placeholder out again and leaves the typed words as they
        // were.
        right->tab_widget->setCurrentIndex(0);
        QCOMPARE(left->content_edit->toPlainText(), QStringLiteral("님 안녕하세요"));
    }
};

TEVANO_TEST_MAIN(TestMergeSend)
#include "test_merge_send.moc"
