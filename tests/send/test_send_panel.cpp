// The send panel's preview, its checks in order and the outcomes of a send, through a signed-in client.
#include "log_capture.h"
#include "send_fixture.h"

#include "lib/func.h"
#include "lib/loading_widget.h"
#include "lib/mytable.h"
#include "lib/mytable_merge.h"
#include "lib/thread/message_sender_thread.h"
#include "lib/time_limit.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/excel_merge_send.h"
#include "ui/tabs/normal_send.h"
#include "lib/btnmake.h"
#include "ui/top_menu_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

namespace {

const QString kSender = QStringLiteral("010-5252-0001");

QVector<RecipientPair> people(int n)
{
    QVector<RecipientPair> out;
    for (int i = 0; i < n; ++i)
        out << RecipientPair{QStringLiteral("사람%1").arg(i), QStringLiteral("0105252%1").arg(1000 + i)};
    return out;
}

void choose_type(MainWindow* w, const QString& type)
{
    QTest::mouseClick(w->top_menu->buttons.value(type), Qt::LeftButton);
}

// Opens the type's screen and writes text, answering whatever the composition panel says meanwhile.
void compose(SignedInClient& client, const QString& type, const QString& text)
{
    ModalRecorder setup;
    choose_type(client.window(), type);
    client.left()->content_edit->setPlainText(text);
}

void add_rows(MessagePanelRight* right, int n)
{
    ModalRecorder quiet;
    right->tab1->add_row_table(people(n), n, n);
}

QStringList tempdata_files()
{
    return QDir(get_appdata_dir(QStringLiteral("tempdata"))).entryList(QDir::Files | QDir::Hidden);
}

bool send_ended(MessagePanelRight* right)
{
    return right->thread && right->thread->isFinished() && right->window()->isEnabled();
}

} // namespace

class TestSendPanel : public QObject {
    Q_OBJECT

    DevServerClient server;

    DevAccount account(const QString& balance = QString())
    {
        DevAccountOptions o;
        o.senders = QStringList{kSender};
        o.balance = balance;
        o.pay_sms = QStringLiteral("20");
        o.pay_lms = QStringLiteral("50");
        return server.create_account(o, QStringLiteral("pnl"));
    }
    int sends_of(const DevAccount& a) const
    {
        return server.requests(QStringLiteral("/flatformconn/sendsms.php"), 0, a.usercode).size();
    }

private slots:
    void initTestCase() { QVERIFY2(server.available(), qPrintable(server.missing())); }

    void checks_in_order_data()
    {
        QTest::addColumn<int>("sender"); // combo index; -1 the last entry
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("message");
        const QString no_sender =
            QStringLiteral("발신번호를 선택해주세요.\n등록된 번호가 없을시 발신자번호를 추가해주세요.");
        const QString web = QStringLiteral("[Web발신] 단어는 통신사에서 자동으로 붙는 단어입니다.\n"
                                           "[Web발신] 단어는 별도로 넣지 않으셔도 됩니다.");
        QTest::addRow("prompt entry, everything else missing") << 0 << "mms"
                                                               << "" << 0 << no_sender;
        QTest::addRow("add-number entry") << -1 << "lms"
                                          << "안녕" << 2 << no_sender;
        QTest::addRow("empty text") << 1 << "mms"
                                    << "" << 0 << "문자내용을 입력해주세요.";
        QTest::addRow("mms without image") << 1 << "mms"
                                           << "[Web발신]" << 0 << "이미지를 첨부해주세요.";
        QTest::addRow("empty list before the Web발신 check") << 1 << "lms"
                                                             << "[Web발신] 안녕" << 0 << "보낼사람 목록이 없습니다.";
        QTest::addRow("WEB발신 in capitals") << 1 << "lms"
                                             << "알림 [WEB발신]" << 2 << web;
        QTest::addRow("web발신 in small letters") << 1 << "sms"
                                                  << "[web발신]" << 2 << web;
        QTest::addRow("a character text messages cannot carry")
            << 1 << "lms"
            << "안녕 \U0001F600" << 2 << unsendable_text_warning(QStringLiteral("안녕 \U0001F600"));
    }
    void checks_in_order()
    {
        QFETCH(int, sender);
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(int, rows);
        QFETCH(QString, message);
        REQUIRE_ACCOUNT(a, account());
        SignedInClient client(a);
        QVERIFY(client.window());
        MessagePanelLeft* left = client.left();
        MessagePanelRight* right = client.right();
        compose(client, type, text);
        {
            ModalRecorder quiet;
            left->sender_combo->setCurrentIndex(sender < 0 ? left->sender_combo->count() - 1 : sender);
        }
        add_rows(right, rows);

        SendDialogs dialogs;
        QTest::mouseClick(right->btn_send, Qt::LeftButton);
        QCOMPARE(dialogs.plain_texts(), QStringList{message});
        QCOMPARE(dialogs.confirmations, 0);
        QVERIFY(!right->thread);
        QCOMPARE(sends_of(a), 0);
    }

    void preview_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("samples");
        QTest::addColumn<QString>("message");
        QTest::addRow("empty list") << 0 << QStringList{} << "미리보기할 목록이 없습니다.";
        // Row 2 has its phone edited away: of rows 1 to 3 only two give samples.
        QTest::addRow("first three rows") << 5 << QStringList{"사람0님 안녕 사람0", "사람2님 안녕 사람2"} << "";
    }
    void preview()
    {
        QFETCH(int, rows);
        QFETCH(QStringList, samples);
        QFETCH(QString, message);
        REQUIRE_ACCOUNT(a, account());
        SignedInClient client(a);
        QVERIFY(client.window());
        MessagePanelRight* right = client.right();
        compose(client, QStringLiteral("lms"), QStringLiteral("[이름]님 안녕 [이름]"));
        add_rows(right, rows);
        if (rows > 1)
            right->tab1->model->setData(right->tab1->model->index(1, 1), QString(), Qt::EditRole);

        SendDialogs dialogs;
        QTest::mouseClick(right->btn_preview, Qt::LeftButton);
        QCOMPARE(dialogs.preview_samples, samples);
        QCOMPARE(dialogs.plain_texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (rows > 0) {
            QCOMPARE(dialogs.preview_lines.value(1), QStringLiteral("[발송건수] <span style='color:red'>5</span>건"));
            QCOMPARE(dialogs.preview_lines.value(2), QStringLiteral("[발신번호] ") + kSender);
        }
        QCOMPARE(sends_of(a), 0);
    }

    void cancelled_confirmation_sends_nothing()
    {
        REQUIRE_ACCOUNT(a, account());
        SignedInClient client(a);
        QVERIFY(client.window());
        compose(client, QStringLiteral("sms"), QStringLiteral("안녕"));
        add_rows(client.right(), 2);
        SendDialogs dialogs;
        dialogs.confirm = false;
        QTest::mouseClick(client.right()->btn_send, Qt::LeftButton);
        QCOMPARE(dialogs.confirmations, 1);
        QCOMPARE(dialogs.plain_texts(), QStringList());
        QVERIFY(!client.right()->thread);
        QCOMPARE(client.right()->tab1->model->rowCount(), 2);
        QCOMPARE(sends_of(a), 0);
    }

    void a_send_in_flight_cannot_be_stopped()
    {
        const DevAccount a = account();
        SignedInClient client(a);
        QVERIFY(client.window());
        compose(client, QStringLiteral("sms"), QStringLiteral("멈출 수 없는 발송"));
        MessagePanelRight* right = client.right();
        SendDialogs dialogs;
        add_rows(right, 2);
        QTest::mouseClick(right->btn_send, Qt::LeftButton);

        // The upload is under way: its outcome comes through this thread's event loop, which has not run.
        QVERIFY(right->thread && !right->window()->isEnabled());
        auto* note = right->loading->findChild<QLabel*>(QStringLiteral("loading_note"));
        QVERIFY(note);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("발송 중에는 취소할 수 없습니다."));
        auto* cancel = right->loading->findChild<QPushButton*>(QStringLiteral("loading_cancel"));
        QVERIFY(!cancel || !cancel->isVisible());

        // Closing the window is refused, and says why.
        QVERIFY(!client.window()->close());
        QVERIFY(client.window()->isVisible());
        QCOMPARE(dialogs.plain_texts(),
                 QStringList{QStringLiteral("발송 중에는 취소할 수 없습니다.<br />발송이 끝난 뒤 창을 닫아 주세요.")});

        QTRY_VERIFY_WITH_TIMEOUT(send_ended(right), 30000);
        QVERIFY(!note->isVisible());
        QCOMPARE(sends_of(a), 1);
        QCOMPARE(right->tab1->model->rowCount(), 0);
    }

    void hidden_sms_title_and_a_phone_edited_away()
    {
        REQUIRE_ACCOUNT(a, account());
        SignedInClient client(a);
        QVERIFY(client.window());
        MessagePanelLeft* left = client.left();
        MessagePanelRight* right = client.right();
        {
            ModalRecorder setup;
            choose_type(client.window(), QStringLiteral("lms"));
            left->title_edit->setText(QStringLiteral("숨은 제목"));
            choose_type(client.window(), QStringLiteral("sms"));
            left->content_edit->setPlainText(QStringLiteral("[이름]님"));
        }
        QVERIFY(!left->title_edit->isVisible());
        add_rows(right, 3);
        right->tab1->model->setData(right->tab1->model->index(1, 1), QStringLiteral("  "), Qt::EditRole);

        SendDialogs dialogs;
        QTest::mouseClick(right->btn_send, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(send_ended(right), 30000);
        // The confirmation counts the row; the request leaves it out.
        QCOMPARE(dialogs.confirm_lines.value(1), QStringLiteral("[발송건수] <span style='color:red'>3</span>건"));
        const QJsonObject job = server.stored_job(a);
        QCOMPARE(job.value(QStringLiteral("title")).toString(), QStringLiteral("숨은 제목"));
        QCOMPARE(job.value(QStringLiteral("msgtype")).toInt(), 1);
        const QJsonArray messages = job.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("사람2"));
        QCOMPARE(dialogs.plain_texts().size(), 1);
        QVERIFY(dialogs.plain_texts().first().startsWith(QStringLiteral("총 2 중 2 건이 발송 되었습니다.")));
    }

    void failed_sends_keep_the_job_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("images_kept");
        QTest::addRow("HTTP 500") << "http500"
                                  << "발송 에러 발생: 발송이 실패하였습니다.error_code : 500" << true;
        QTest::addRow("reply that is not JSON")
            << "notjson"
            << "발송 에러 발생: 서버 응답을 읽을 수 없습니다 (JSON 형식이 아닙니다)" << true;
        QTest::addRow("refused by the service") << ""
                                                << "잔액이 부족합니다.\r\n충전 후 다시 이용해주세요." << false;
    }
    void failed_sends_keep_the_job()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(bool, images_kept);
        REQUIRE_ACCOUNT(a, account(QStringLiteral("1000")));
        SignedInClient client(a);
        QVERIFY(client.window());
        MessagePanelLeft* left = client.left();
        MessagePanelRight* right = client.right();
        compose(client, QStringLiteral("lms"), QStringLiteral("안녕하세요"));
        add_rows(right, 2);
        right->chk_save_phone->setChecked(true);
        left->filename[0] = QStringLiteral("MMS_kept.jpg");
        left->image_paths[0] = QStringLiteral("/pictures/kept.jpg");
        if (fault.isEmpty())
            QVERIFY(server.admin({"set-balance", "--id", a.userid, "--balance", "10"}));
        else
            QVERIFY(server.set_fault(QStringLiteral("/flatformconn/sendsms.php"), fault, a.usercode));

        SendDialogs dialogs;
        LogCapture log;
        QTest::mouseClick(right->btn_send, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(send_ended(right), 30000);
        QCOMPARE(dialogs.plain_texts(), QStringList{message});
        QVERIFY(!right->loading->isVisible());
        QCOMPARE(right->tab1->model->rowCount(), 2);
        QVERIFY(right->chk_save_phone->isChecked());
        QCOMPARE(left->content_edit->toPlainText(), QStringLiteral("안녕하세요"));
        QCOMPARE(left->filename.value(0), images_kept ? QStringLiteral("MMS_kept.jpg") : QString());
        QCOMPARE(left->image_paths.value(0), images_kept ? QStringLiteral("/pictures/kept.jpg") : QString());
        QCOMPARE(left->filename.size(), 3);
        QCOMPARE(tempdata_files(), QStringList());
        if (images_kept)
            QCOMPARE(log.matching(QStringLiteral("CRITICAL"), QStringLiteral("발송 오류 발생 : ")).size(), 1);
        QCOMPARE(server.stored_account(a).value(QStringLiteral("jobs")).toInt(), 0);
    }

    // The service takes the job, then sends its reply a byte at a time: the upload's limit is a deadline for
    // the whole exchange, so the wait ends at the limit, however steadily the bytes come, and the job stays
    // for the user to check. The suite shortens the limit (TEVANO_TEST_TIME_LIMIT_MS); the real one is 600 s.
    void send_reply_that_trickles()
    {
        QCOMPARE(kSendTimeoutMs, 600 * 1000);
        const int limit = effective_time_limit_ms(kSendTimeoutMs);
        const DevAccount a = account();
        SignedInClient client(a);
        QVERIFY(client.window());
        MessagePanelRight* right = client.right();
        compose(client, QStringLiteral("lms"), QStringLiteral("천천히 오는 답"));
        add_rows(right, 2);
        // A byte every quarter limit: never a silence as long as the limit, and the whole reply far beyond it.
        QVERIFY(server.set_fault(QStringLiteral("/flatformconn/sendsms.php"), QStringLiteral("trickle"), a.usercode,
                                 qMax(1, limit / 4)));

        SendDialogs dialogs;
        LogCapture log;
        QTest::mouseClick(right->btn_send, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(send_ended(right), limit + 20000);
        server.clear_faults(QStringLiteral("/flatformconn/sendsms.php"), a.usercode);
        QCOMPARE(dialogs.plain_texts().size(), 1);
        QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("http_post_taranfer 오류 : 시간 초과")).size(),
                 1);
        QVERIFY(!right->loading->isVisible());
        QCOMPARE(right->tab1->model->rowCount(), 2);
        QCOMPARE(sends_of(a), 1);
        QCOMPARE(tempdata_files(), QStringList());
    }

    void merge_tab_checks_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("send");
        QTest::addRow("no column ticked, no receiver")
            << false << false << "체크된 제목이 없습니다.<br />치환하고 싶은 제목을 체크해주세요."
            << "수신번호를 선택해주세요.";
        QTest::addRow("ticked, no receiver") << true << false << ""
                                             << "수신번호를 선택해주세요.";
        // Without a ticked column every row gets the text as typed: the send goes on to the confirmation.
        QTest::addRow("receiver, no column ticked")
            << false << true << "체크된 제목이 없습니다.<br />치환하고 싶은 제목을 체크해주세요."
            << "";
    }
    void merge_tab_checks()
    {
        QFETCH(bool, tick);
        QFETCH(bool, receiver);
        QFETCH(QString, preview);
        QFETCH(QString, send);
        REQUIRE_ACCOUNT(a, account());
        SignedInClient client(a);
        QVERIFY(client.window());
        MessagePanelRight* right = client.right();
        compose(client, QStringLiteral("lms"), QStringLiteral("안내: "));
        load_merge_sheet(right);
        if (tick)
            right->tab2->handle_checkbox_click(0);
        if (receiver) {
            ModalRecorder quiet;
            right->tab2->receiver_combo->setCurrentText(QStringLiteral("휴대폰"));
        }

        SendDialogs dialogs;
        dialogs.confirm = false;
        QTest::mouseClick(right->btn_preview, Qt::LeftButton);
        QCOMPARE(dialogs.plain_texts(), preview.isEmpty() ? QStringList() : QStringList{preview});
        QCOMPARE(dialogs.preview_samples.isEmpty(), !preview.isEmpty());
        QTest::mouseClick(right->btn_send, Qt::LeftButton);
        if (send.isEmpty()) {
            QCOMPARE(dialogs.confirmations, 1);
            QCOMPARE(dialogs.confirm_lines.value(1), QStringLiteral("[발송건수] <span style='color:red'>3</span>건"));
        } else {
            QCOMPARE(dialogs.plain_texts().last(), send);
            QCOMPARE(dialogs.confirmations, 0);
        }
        QCOMPARE(sends_of(a), 0);
    }

    void merge_send_keeps_each_message_with_its_row()
    {
        REQUIRE_ACCOUNT(a, account());
        SignedInClient client(a);
        QVERIFY(client.window());
        MessagePanelRight* right = client.right();
        compose(client, QStringLiteral("lms"), QString());
        load_merge_sheet(right);
        {
            ModalRecorder quiet;
            right->tab2->receiver_combo->setCurrentText(QStringLiteral("휴대폰"));
        }
        QCOMPARE(right->tab2->model->rowCount(), 3);
        right->tab2->handle_checkbox_click(0);
        client.left()->content_edit->moveCursor(QTextCursor::End);
        client.left()->content_edit->insertPlainText(QStringLiteral("님 안녕하세요"));
        // A row emptied in the middle of the sheet: the rows after it keep their own texts.
        for (int col = 0; col < right->tab2->model->columnCount(); ++col)
            right->tab2->model->setData(right->tab2->model->index(1, col), QString());

        SendDialogs dialogs;
        QTest::mouseClick(right->btn_send, Qt::LeftButton);
        QVERIFY2(right->thread, qPrintable(dialogs.plain_texts().join(QLatin1Char('|'))));
        QTRY_VERIFY_WITH_TIMEOUT(send_ended(right), 30000);
        QCOMPARE(dialogs.confirm_lines.value(1), QStringLiteral("[발송건수] <span style='color:red'>2</span>건"));
        const QJsonArray messages = server.stored_job(a).value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("01052523001"));
        QCOMPARE(messages.at(0).toObject().value(QStringLiteral("content")).toString(),
                 QStringLiteral("가님 안녕하세요"));
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("01052523003"));
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("content")).toString(),
                 QStringLiteral("다님 안녕하세요"));
        // Both lists are emptied, and with the merge tab's list its placeholders leave the text.
        QCOMPARE(right->tab2->model ? right->tab2->model->rowCount() : 0, 0);
        QCOMPARE(client.left()->content_edit->toPlainText(), QStringLiteral("님 안녕하세요"));
    }

    void repeats_allowed_from_the_merge_tab_box_on_the_list_tab()
    {
        REQUIRE_ACCOUNT(a, account());
        SignedInClient client(a);
        QVERIFY(client.window());
        MessagePanelRight* right = client.right();
        compose(client, QStringLiteral("sms"), QStringLiteral("안녕"));
        add_rows(right, 1);
        add_rows(right, 1); // the same number again, in a second batch
        right->tab2->chk_same_phone->setChecked(true);
        SendDialogs dialogs;
        QTest::mouseClick(right->btn_send, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(send_ended(right), 30000);
        const QJsonObject job = server.stored_job(a);
        QCOMPARE(job.value(QStringLiteral("total")).toInt(), 2);
        QCOMPARE(job.value(QStringLiteral("samenumber")).toInt(), 0);
    }

private:
    QTemporaryDir dir_;

    // The merge tab current, holding three rows (이름, 금액, 휴대폰).
    void load_merge_sheet(MessagePanelRight* right)
    {
        right->tab_widget->setCurrentIndex(1);
        const QString path = dir_.filePath(QStringLiteral("merge.csv"));
        write_test_file(path,
                        "이름,금액,휴대폰\n가,1000,010-5252-3001\n나,2000,010-5252-3002\n다,3000,010-5252-3003\n");
        QSignalSpy loaded(right->tab2, &ExcelMergeTab::load_finished);
        ModalRecorder quiet;
        FileDialogAnswer chosen(path);
        QTest::mouseClick(right->tab2->btn_excel, Qt::LeftButton);
        QVERIFY(loaded.wait(20000));
    }
};

TEVANO_TEST_MAIN(TestSendPanel)
#include "test_send_panel.moc"
