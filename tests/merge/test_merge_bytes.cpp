// A merge send's byte counts: each previewed sample against the type's limit, the messages over it in
// the preview, and the confirmation repeating them in red.
#include "test_support.h"

#include "lib/dialog/preview_dialog.h"
#include "lib/dialog/send_confirm_dialog.h"
#include "lib/send_data.h"
#include "lib/send_summary.h"

#include <QApplication>
#include <QtTest>

namespace {

// 45 syllables of KS X 1001 (90 bytes), one more (92), an emoji, and 똠 outside KS X 1001 (8 bytes each).
QStringList messages()
{
    // The order matters to the tests below: at the limit of 90, over it, not sendable, over it
    // again. The first two use a syllable of 2 bytes, and the last is 12 × 8 = 96.
    return {QString(45, QChar(0xAC00)), QString(46, QChar(0xAC00)), QStringLiteral("안녕 \U0001F600"),
            QString(12, QChar(0xB620))};
}

} // namespace

class TestMergeBytes : public QObject {
    Q_OBJECT

private slots:
    void messages_are_measured_once_each()
    {
        // Without a third argument three samples are kept, yet the counts cover all the messages:
        // 96 belongs to the fourth, which has no sample here but is still counted as over.
        const MergeBytes sms = merge_bytes(messages(), message_byte_limit(QStringLiteral("sms")));
        QCOMPARE(sms.limit, 90);
        // -1 marks a message that cannot be measured. It is counted as unsendable and not as over
        // the limit.
        QCOMPARE(sms.samples, QVector<int>({90, 92, -1}));
        QCOMPARE(sms.over_limit, 2); // 92 and 96
        QCOMPARE(sms.unsendable, 1);
        // Asking for 5 samples from four messages gives four, with no padding. The emoji stays at
        // -1, since a higher limit does not make it measurable.
        const MergeBytes lms = merge_bytes(messages(), message_byte_limit(QStringLiteral("lms")), 5);
        QCOMPARE(lms.limit, 2000);
        QCOMPARE(lms.samples, QVector<int>({90, 92, -1, 96}));
        QCOMPARE(lms.over_limit, 0);
    }

    void preview_shows_each_sample_and_the_count_over()
    {
        SendSummary summary;
        summary.panel_type = QStringLiteral("sms");
        summary.sender_text = QStringLiteral("010-1234-5678");
        summary.merge = merge_bytes(messages(), 90);
        // Three samples are shown out of a total of 4, so the count of 2 over the limit has to
        // come from the summary and not from the samples on display.
        PreviewDialog dialog(nullptr, messages().mid(0, 3), 4, summary);
        // Exactly 90 of 90 is within the limit and stays grey; 92 turns red, and so does the text
        // that replaces -1.
        QCOMPARE(label_texts(dialog.byte_labels),
                 QStringList({"<span style='color:#333'>90</span> / 90 바이트",
                              "<span style='color:red'>92</span> / 90 바이트",
                              "<span style='color:red'>측정 불가</span> / 90 바이트"}));
        const QStringList lines = label_texts(dialog.info_labels);
        QVERIFY2(lines.contains(QStringLiteral("[바이트초과] <span style='color:red'>2</span>건 (90바이트 초과)")),
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(
            QStringLiteral("<span style='color:red'>[발송불가] 1건에 문자로 보낼 수 없는 글자가 있습니다</span>")));

        // Nothing over: the preview still says so; a send that is not merged says nothing of bytes.
        summary.merge = merge_bytes({QStringLiteral("짧은 글")}, 2000);
        PreviewDialog fits(nullptr, {QStringLiteral("짧은 글")}, 1, summary);
        QVERIFY(label_texts(fits.info_labels)
                    .contains(QStringLiteral("[바이트초과] <span style='color:red'>0</span>건 (2000바이트 초과)")));
        // A default MergeBytes stands for a send that is not merged: no byte label appears, and
        // three general lines remain.
        summary.merge = MergeBytes();
        PreviewDialog plain(nullptr, {QStringLiteral("짧은 글")}, 1, summary);
        QVERIFY(plain.byte_labels.isEmpty());
        QCOMPARE(plain.info_labels.size(), 3);
    }

    void confirmation_repeats_the_count_in_red()
    {
        SendSummary summary;
        summary.panel_type = QStringLiteral("lms");
        summary.sender_text = QStringLiteral("010-1234-5678");
        QStringList many;
        // Every third message has 1000 syllables, 2000 bytes, which is exactly the limit and not
        // over it. The others have 1001, or 2002 bytes, so 1200 - 400 = 800 are over.
        for (int i = 0; i < 1200; ++i)
            many << QString(i % 3 == 0 ? 1000 : 1001, QChar(0xAC00));
        summary.merge = merge_bytes(many, 2000);
        SendSummary fits = summary;
        fits.merge = merge_bytes({QStringLiteral("안녕")}, 2000);
        SendConfirmDialog over(summary, 1200, nullptr);
        QCOMPARE(label_texts(over.info_labels).last(),
                 QStringLiteral("<span style='color:red'>[바이트초과] 800건이 2000바이트를 넘습니다</span>"));
        SendConfirmDialog none(fits, 1, nullptr);
        // With nothing over, the confirmation leaves the line out altogether, whereas the preview
        // shows a count of 0.
        QCOMPARE(none.info_labels.size(), 3);
    }
};

TEVANO_TEST_MAIN(TestMergeBytes)
#include "test_merge_bytes.moc"
