// The send worker when the service cannot be reached.
#include "log_capture.h"
#include "sender_run.h"
#include "test_support.h"

#include "lib/http_session.h"

#include <QApplication>
#include <QtTest>

// Sets neither a fault nor an address itself, so it relies on running where the service address
// does not answer.
class TestMessageSenderOffline : public QObject {
    Q_OBJECT

private slots:
    void unreachable_service_is_one_error_and_no_file()
    {
        SendData data;
        data.sendernum = QStringLiteral("01012345678");
        data.phone = QStringList{QStringLiteral("010-1234-5678")};
        data.name = QStringList{QStringLiteral("김")};
        data.msgcontent = QStringLiteral("안녕");
        HttpSession session;
        LogCapture log;
        const SenderReport report = run_sender(data, session, QStringLiteral("U1"));
        // One report together with a non-empty error excludes outcome_unknown: a connection that
        // was never made is a definite failure.
        QCOMPARE(report.reports, 1);
        QVERIFY(!report.result);
        // Only the fixed start is compared, since the detail after the colon can vary.
        QVERIFY2(report.error.startsWith(QStringLiteral("서버에 연결할 수 없습니다 : ")), qPrintable(report.error));
        QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("http_post_taranfer 오류 : ")).size(), 1);
        // The job file must be removed even though nothing was uploaded.
        QCOMPARE(tempdata_files(), QStringList());
    }
};

TEVANO_TEST_MAIN(TestMessageSenderOffline)
#include "test_message_sender_offline.moc"
