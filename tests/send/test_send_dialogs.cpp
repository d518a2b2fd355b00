// The preview and the confirmation: their lines, buttons and looks.
#include "test_support.h"

#include "config/kor.h"
#include "lib/dialog/preview_dialog.h"
#include "lib/dialog/send_confirm_dialog.h"
#include "lib/send_data.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

SendSummary summary(const QString& type, bool reserve, bool split)
{
    ComposeValues c;
    c.panel_type = type;
    c.reserve = reserve;
    c.reserve_date = QStringLiteral("2030-01-02");
    c.reserve_hour = QStringLiteral("09");
    c.reserve_min = QStringLiteral("05");
    c.split = split;
    c.split_per_min = QStringLiteral("10");
    c.split_per_person = QStringLiteral("1000");
    c.filename = QStringList{QStringLiteral("MMS_a.jpg"), QString(), QStringLiteral("MMS_c.jpg")};
    return summary_of(c, QStringLiteral("010-1234-5678"));
}

} // namespace

class TestSendDialogs : public QObject {
    Q_OBJECT

private slots:
    void information_lines_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("reserve");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QStringList>("preview");
        QTest::addColumn<QStringList>("confirm");
        const QString sender = QStringLiteral("[발신번호] 010-1234-5678");
        const QString count = QStringLiteral("[발송건수] <span style='color:red'>1250</span>건");
        QTest::addRow("sms") << "sms" << false << false
                             << QStringList{"[발송유형] <span style='color:red'>단문발송</span>", count, sender}
                             << QStringList{"[발송유형] <span style='color:red'>단문발송</span>", count, sender};
        const QStringList lms{"[발송유형] <span style='color:red'>장문발송</span>", count, sender,
                              "[예약발송] 2030-01-02 09시 05분 예약", "[분할발송] 10분간격으로 1000명씩 전송"};
        QTest::addRow("lms reserved and split") << "lms" << true << true << lms << lms;
        const QStringList mms{"[발송유형] <span style='color:red'>멀티발송</span>", count, sender,
                              "[분할발송] 10분간격으로 1000명씩 전송"};
        QTest::addRow("mms split: the confirmation counts the images")
            << "mms" << false << true << mms << QStringList{mms[0], count, sender, "[발송이미지] 2 건", mms[3]};
    }
    void information_lines()
    {
        QFETCH(QString, type);
        QFETCH(bool, reserve);
        QFETCH(bool, split);
        QFETCH(QStringList, preview);
        QFETCH(QStringList, confirm);
        PreviewDialog p(nullptr, {QStringLiteral("김님 안녕")}, 1250, summary(type, reserve, split));
        QCOMPARE(label_texts(p.info_labels), preview);
        SendConfirmDialog c(summary(type, reserve, split), 1250, nullptr);
        QCOMPARE(label_texts(c.info_labels), confirm);
    }

    void preview_shows_each_sample_read_only()
    {
        QWidget parent;
        PreviewDialog p(&parent, {"하나", "둘\n줄", "셋", "넷"}, 4, summary(QStringLiteral("sms"), false, false));
        QCOMPARE(p.parentWidget(), &parent);
        QCOMPARE(p.windowTitle(), QStringLiteral("Tevano 미리보기"));
        QVERIFY(!(p.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(p.sample_boxes.size(), 3);
        QCOMPARE(p.sample_boxes[1]->toPlainText(), QStringLiteral("둘\n줄"));
        for (KoreanPlainTextEdit* box : p.sample_boxes) {
            QVERIFY(box->isReadOnly());
            QCOMPARE(box->width(), 230);
        }
        QCOMPARE(p.close_button->text(), QStringLiteral("닫기"));
        QCOMPARE(p.close_button->size(), QSize(300, 30));
        p.show();
        QVERIFY(p.width() >= 600 && p.height() >= 600);
        QTest::mouseClick(p.close_button, Qt::LeftButton);
        QVERIFY(!p.isVisible());
    }

    void confirm_answers_data()
    {
        QTest::addColumn<bool>("send");
        QTest::addRow("발송하기") << true;
        QTest::addRow("취소하기") << false;
    }
    void confirm_answers()
    {
        QFETCH(bool, send);
        SendConfirmDialog c(summary(QStringLiteral("lms"), false, false), 3, nullptr);
        QCOMPARE(c.windowTitle(), QStringLiteral("Tevano 발송 확인"));
        QVERIFY(c.isModal());
        QCOMPARE(c.notice_label->text(),
                 QStringLiteral("정말 메시지를 전송하시겠습니까?\n"
                                "* 광고 문자는 반드시 (광고) 와 무료거부 표기를 지켜서 발송해야 하며\n"
                                "  불법스팸(대출,도박,성인,약품 등)문자는 발송 불가합니다.\n"
                                "  이를 어길 시 발생되는 모든 책임은 발송자 본인에게 있습니다."));
        QCOMPARE(c.notice_label->textFormat(), Qt::PlainText);
        QCOMPARE(c.send_button->size(), QSize(120, 40));
        QCOMPARE(c.cancel_button->cursor().shape(), Qt::PointingHandCursor);
        c.show();
        QCOMPARE(c.size(), QSize(450, 350));
        QTest::mouseClick(send ? c.send_button : c.cancel_button, Qt::LeftButton);
        QCOMPARE(c.result(), send ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }

    void sender_text_is_shown_not_interpreted()
    {
        SendSummary s = summary(QStringLiteral("sms"), false, false);
        s.sender_text = QStringLiteral("<b>02</b>");
        SendConfirmDialog c(s, 1, nullptr);
        QCOMPARE(c.info_labels[2]->text(), QStringLiteral("[발신번호] &lt;b&gt;02&lt;/b&gt;"));
    }
};

TEVANO_TEST_MAIN(TestSendDialogs)
#include "test_send_dialogs.moc"
