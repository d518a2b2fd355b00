// The client's main job through its real widgets against the local service: log in, write an LMS with the
// name placeholder, paste three recipients, preview, send, and compare what the service stored with what
// was typed; then the counters and the balance.
#include "korean_typing.h"
#include "send_fixture.h"

#include "lib/mytable.h"
#include "lib/thread/message_sender_thread.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"
#include "ui/top_main_bar.h"
#include "lib/btnmake.h"
#include "ui/top_menu_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QJsonArray>
#include <QLabel>
#include <QtTest>

class TestSendEndToEnd : public QObject {
    Q_OBJECT

    DevServerClient server;

private slots:
    void initTestCase() { QVERIFY2(server.available(), qPrintable(server.missing())); }

    void lms_to_three_pasted_recipients()
    {
        DevAccountOptions options;
        options.senders = QStringList{QStringLiteral("010-5353-0001"), QStringLiteral("02-535-3000")};
        options.default_sender = QStringLiteral("010-5353-0001");
        options.balance = QStringLiteral("10000");
        options.pay_lms = QStringLiteral("50");
        REQUIRE_ACCOUNT(account, server.create_account(options, QStringLiteral("e2e")));
        SignedInClient client(account);
        QVERIFY(client.window());
        MainWindow* window = client.window();
        MessagePanelLeft* left = client.left();
        MessagePanelRight* right = client.right();

        // Compose: the LMS screen, a title, a text with the name placeholder, a reservation, split sending.
        SendDialogs dialogs;
        QTest::mouseClick(window->top_menu->buttons.value(QStringLiteral("lms")), Qt::LeftButton);
        QVERIFY(left->title_edit->isVisible());
        type_korean(left->title_edit, QStringLiteral("12월 안내"));
        type_korean(left->content_edit, QStringLiteral("안녕하세요 "));
        QTest::mouseClick(left->btn_insert_name, Qt::LeftButton);
        type_korean(left->content_edit, QStringLiteral("님\n테바노입니다."));
        const QString typed = QStringLiteral("안녕하세요 [이름]님\n테바노입니다.");
        QCOMPARE(left->content_edit->toPlainText(), typed);
        QTest::mouseClick(left->chk_reserve, Qt::LeftButton);
        const QDate day = QDate::currentDate().addDays(1);
        left->set_date_from_calendar(day);
        left->hour_combo->setCurrentText(QStringLiteral("14"));
        left->min_combo->setCurrentText(QStringLiteral("30"));
        QTest::mouseClick(left->chk_split, Qt::LeftButton);
        left->split_per_min->clear();
        QTest::keyClicks(left->split_per_min, QStringLiteral("5"));
        left->split_per_person->clear();
        QTest::keyClicks(left->split_per_person, QStringLiteral("100"));
        QTest::mouseClick(right->chk_save_phone, Qt::LeftButton);

        // Recipients: three lines pasted from a spreadsheet, in the forms people paste.
        dialogs.paste_text = QStringLiteral("김철수\t010-5353-1001\n01053531002\t이영희\n5353-1003");
        QTest::mouseClick(right->tab1->btn_paste, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(right->tab1->model->rowCount(), 3, 20000);
        QCOMPARE(right->status_label1->text(), QStringLiteral("발송대기 건수 : <span style='color:red'>3</span>건"));
        QCOMPARE(right->status_label3->text(), QStringLiteral("전송 가능 건수 : <span style='color:red'>200</span>건"));

        QTest::mouseClick(right->btn_preview, Qt::LeftButton);
        QCOMPARE(dialogs.preview_samples,
                 (QStringList{"안녕하세요 김철수님\n테바노입니다.", "안녕하세요 이영희님\n테바노입니다.",
                              "안녕하세요 님\n테바노입니다."}));
        const QString reservation =
            QStringLiteral("[예약발송] %1 14시 30분 예약").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(dialogs.preview_lines,
                 (QStringList{"[발송유형] <span style='color:red'>장문발송</span>",
                              "[발송건수] <span style='color:red'>3</span>건", "[발신번호] 010-5353-0001", reservation,
                              "[분할발송] 5분간격으로 100명씩 전송"}));

        const int boxes_before = dialogs.plain_texts().size();
        QTest::mouseClick(right->btn_send, Qt::LeftButton);
        QCOMPARE(dialogs.confirmations, 1);
        QTRY_VERIFY_WITH_TIMEOUT(right->thread && right->thread->isFinished() && window->isEnabled(), 30000);
        QTRY_COMPARE(dialogs.plain_texts().size(), boxes_before + 1);
        QCOMPARE(dialogs.plain_texts().last(),
                 QStringLiteral("총 3 중 3 건이 발송 되었습니다.<br />(중복번호 : 0건, 비정상번호 : 0건, 수신거부 : "
                                "0건, 기타 : 0건)<br />성공여부는 발송 결과를 이용해 주세요."));

        // What the service stored is what was typed.
        const QJsonObject job = server.stored_job(account);
        QCOMPARE(job.value(QStringLiteral("msgtype")).toInt(), 2);
        QCOMPARE(job.value(QStringLiteral("sender")).toString(), QStringLiteral("01053530001"));
        QCOMPARE(job.value(QStringLiteral("title")).toString(), QStringLiteral("12월 안내"));
        QCOMPARE(job.value(QStringLiteral("content")).toString(), typed);
        QVERIFY(!job.value(QStringLiteral("merged")).toBool());
        QCOMPARE(job.value(QStringLiteral("reserv")).toString(), day.toString(QStringLiteral("yyyy-MM-dd 14:30")));
        QCOMPARE(job.value(QStringLiteral("split_min")).toInt(), 5);
        QCOMPARE(job.value(QStringLiteral("split_man")).toInt(), 100);
        QCOMPARE(job.value(QStringLiteral("images")).toString(), QString());
        QStringList phones, names;
        for (const QJsonValue& m : job.value(QStringLiteral("messages")).toArray()) {
            phones << m.toObject().value(QStringLiteral("phone")).toString();
            names << m.toObject().value(QStringLiteral("name")).toString();
        }
        QCOMPARE(phones, (QStringList{"01053531001", "01053531002", "01053531003"}));
        QCOMPARE(names, (QStringList{"김철수", "이영희", ""}));
        QCOMPARE(server.stored_account(account).value(QStringLiteral("contacts")).toInt(), 3); // adddiary

        // After the send: empty list, unticked box, the new balance and the counters it allows.
        QCOMPARE(right->tab1->model->rowCount(), 0);
        QVERIFY(!right->chk_save_phone->isChecked());
        QCOMPARE(left->content_edit->toPlainText(), typed);
        QCOMPARE(right->money.toString(), QStringLiteral("9850"));
        QVERIFY2(window->top_bar->member_label->text().contains(QStringLiteral("9,850 원")),
                 qPrintable(window->top_bar->member_label->text()));
        QCOMPARE(right->status_label1->text(), QStringLiteral("발송대기 건수 : <span style='color:red'>0</span>건"));
        QCOMPARE(right->status_label2->text(),
                 QStringLiteral("전송 후 잔여건수 : <span style='color:red'>197</span>건"));
        QCOMPARE(right->status_label3->text(), QStringLiteral("전송 가능 건수 : <span style='color:red'>197</span>건"));
    }
};

TEVANO_TEST_MAIN(TestSendEndToEnd)
#include "test_send_end_to_end.moc"
