// Stopping the work behind the recipient list's overlay: "취소" during a paste or a file load, and closing
// the main window meanwhile. The worker is held at one of its rows, so every click lands mid-work.
#include "config/kor.h"
#include "lib/dialog/paste_dialog.h"
#include "lib/http_session.h"
#include "lib/loading_widget.h"
#include "lib/mytable.h"
#include "lib/sheets/xlsx_writer.h"
#include "test_support.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The worker is held at half of this, row 2500. The expected summary in closing_during_a_load_asks
// spells the count out as 5,000, so that string has to change together with this value.
constexpr int kRows = 5000;

const QString kQuestion = QStringLiteral("진행 중인 작업이 있습니다.<br />작업을 중단하고 창을 닫으시겠습니까?");

QVariantMap account()
{
    return {{QStringLiteral("usercode"), QStringLiteral("U1")},
            {QStringLiteral("money"), QStringLiteral("10000000")},
            {QStringLiteral("pay_sms"), QStringLiteral("20")},
            {QStringLiteral("defaultmenu"), QStringLiteral("sms")}};
}

QString person(int i)
{
    return QStringLiteral("사람%1").arg(i);
}

// Pads i to seven digits, so 42 gives 01050000042. The numbers differ from each other and from the
// two that Screen puts in the list, which the expected summary with no bad and no duplicate
// numbers depends on.
QString number(int i)
{
    return QStringLiteral("0105%1").arg(i, 7, 10, QLatin1Char('0'));
}

// Answers the file chooser with `file`, the paste dialog with `paste`, a question with the button `reply`
// and any other box with its first button.
struct Answers : ModalRecorder {
    // The lambda reads file, pasted and reply when a dialog appears, so they may be set after
    // construction but before the click that opens it. It holds this, so a copied or moved Answers
    // would still read the old object.
    Answers()
    {
        answer = [this](QDialog& dialog) -> int {
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
                chooser->selectFile(file);
                return QDialog::Accepted;
            }
            if (auto* paste = qobject_cast<PasteDialog*>(&dialog)) {
                paste->text_edit->setPlainText(pasted);
                return QDialog::Accepted;
            }
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                // With an empty or unmatched reply the first button stays chosen.
                QAbstractButton* chosen = box->buttons().first();
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text() == reply)
                        chosen = b;
                }
                // The click ends the box with that button's own result, which is then read back
                // instead of being worked out here.
                chosen->click();
                return box->result();
            }
            return QDialog::Rejected;
        };
    }
    // Leaves out the file chooser and the paste dialog, which shown also holds, so a test can
    // compare just the message texts.
    QStringList boxes() const
    {
        QStringList out;
        for (const ShownModal& m : shown) {
            if (m.class_name == QLatin1String("QMessageBox"))
                out << plain_warning_text(m.text);
        }
        return out;
    }
    QString file;
    QString pasted;
    QString reply;
};

// A shown main window with two people already in the recipient list. Both recorders here are gone
// when the constructor returns, so an Answers made afterwards sees only the dialogs of the work
// under test.
struct Screen {
    Screen()
    {
        {
            // No service answers here: the composition panel's sender-number request fails, and says so.
            ModalRecorder failed_sender_list;
            window = std::make_unique<MainWindow>(account(), std::make_shared<HttpSession>());
        }
        window->show();
        tab = window->main_content->right_panel->tab1;
        ModalRecorder report;
        // The list must not start empty, or a stop that wrongly cleared it would go unnoticed.
        tab->add_row_table({{QStringLiteral("먼저"), QStringLiteral("01099990001")},
                            {QStringLiteral("있던"), QStringLiteral("01099990002")}},
                           2, 2);
    }
    // A snapshot of the first three cells of each row, in list order, for comparing the list
    // before and after.
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < tab->model->rowCount(); ++r) {
            const auto& cells = tab->model->row_at(r);
            out << cells[0] + QLatin1Char('|') + cells[1] + QLatin1Char('|') + cells[2];
        }
        return out;
    }
    // Finds the button by its object name and gives null if there is none, so callers check it
    // before clicking.
    QPushButton* cancel() const { return tab->loading->findChild<QPushButton*>(QStringLiteral("loading_cancel")); }

    std::unique_ptr<MainWindow> window;
    // Points into the window's right panel and may only be used while window lives.
    GeneralSendTab* tab = nullptr;
};

} // namespace

// Each test makes its StopPointHold before start_held clicks; made later, the worker could already
// have passed row 2500.
class TestRecipientStop : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // Starts reading a list of kRows people from the source with its button, and waits until the worker is
    // held in the middle.
    bool start_held(Screen& s, const QString& source, Answers& answers, const StopPointHold& hold)
    {
        // The dialog opened by the click takes its answer from here, so the list has to be ready
        // first.
        prepare(source, answers);
        QTest::mouseClick(source == QLatin1String("paste") ? s.tab->btn_paste : s.tab->btn_excel, Qt::LeftButton);
        // Runs the event loop while waiting and gives false on a timeout, which the callers turn
        // into a failure with QVERIFY.
        return QTest::qWaitFor([&] { return hold.reached(); });
    }
    // The list as the source gives it, for answers to hand over; returns the file's path ("" for a paste).
    QString prepare(const QString& source, Answers& answers)
    {
        if (source == QLatin1String("paste")) {
            QStringList lines;
            for (int i = 0; i < kRows; ++i)
                lines << person(i) + QLatin1Char('\t') + number(i);
            answers.pasted = lines.join(QLatin1Char('\n'));
            return {};
        }
        // The source name doubles as the file extension, as in 명단.csv.
        const QString path = dir_.filePath(QStringLiteral("명단.") + source);
        if (source == QLatin1String("csv")) {
            QByteArray text;
            for (int i = 0; i < kRows; ++i)
                text += (person(i) + QLatin1Char(',') + number(i) + QStringLiteral("\r\n")).toUtf8();
            write_test_file(path, text);
        } else {
            // Unlike the pasted lines and the CSV text, the workbook also gets column headings,
            // passed apart from the 5000 rows.
            QVector<QVariantList> rows;
            for (int i = 0; i < kRows; ++i)
                rows.push_back({person(i), number(i)});
            QString error;
            if (!write_xlsx(path, {QStringLiteral("이름"), QStringLiteral("휴대폰")}, rows, &error))
                qWarning("%s", qPrintable(error));
        }
        answers.file = path;
        return path;
    }

private slots:
    void stop_leaves_the_list_as_it_was_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addRow("pasted lines") << "paste";
        QTest::addRow("CSV file") << "csv";
        QTest::addRow("xlsx file") << "xlsx";
    }
    void stop_leaves_the_list_as_it_was()
    {
        QFETCH(QString, source);
        Screen s;
        const QStringList before = s.rows();
        Answers answers;
        StopPointHold hold(kRows / 2);
        QVERIFY(start_held(s, source, answers, hold));

        QVERIFY(!s.window->isEnabled());
        QVERIFY(s.tab->loading->isVisible());
        QPushButton* cancel = s.cancel();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("취소"));
        QVERIFY(cancel->isVisible());
        // A disabled window normally disables the widgets inside it, so a usable button does not
        // follow from the checks above.
        QVERIFY(cancel->isEnabled());
        // The click has to come before the release. The other way round, the worker could finish
        // the load before the stop reached it.
        QTest::mouseClick(cancel, Qt::LeftButton);
        hold.release();

        // The end of the work arrives through the event loop, so this check is retried instead of
        // made once.
        QTRY_VERIFY(s.window->isEnabled());
        QVERIFY(!s.tab->loading->isVisible());
        QVERIFY(!cancel->isVisible());
        // The worker had got halfway through the source, yet none of those people may show up in
        // the list.
        QCOMPARE(s.rows(), before);
        // A stop chosen by the user is silent: neither a summary nor an error box follows.
        QCOMPARE(answers.boxes(), QStringList());
    }

    void closing_during_a_load_asks_data()
    {
        // The reply is the text of the button that Answers clicks in the question.
        QTest::addColumn<QString>("reply");
        QTest::addRow("아니오 keeps the window and the load") << "아니오";
        QTest::addRow("예 stops the load and closes") << "예";
    }
    void closing_during_a_load_asks()
    {
        QFETCH(QString, reply);
        Screen s;
        const QStringList before = s.rows();
        Answers answers;
        answers.reply = reply;
        StopPointHold hold(kRows / 2);
        QVERIFY(start_held(s, QStringLiteral("csv"), answers, hold));

        // The close is refused even when the answer is 예; the window goes away later, once the
        // worker has let go.
        QVERIFY(!s.window->close());
        // The file chooser comes first and the question second.
        QCOMPARE(answers.shown.size(), 2);
        QCOMPARE(plain_warning_text(answers.shown.last().text), kQuestion);
        QCOMPARE(answers.shown.last().buttons, (QStringList{QStringLiteral("예"), QStringLiteral("아니오")}));
        // Either way the window waits for the worker, which is still held.
        QVERIFY(s.window->isVisible());
        hold.release();

        if (reply == QStringLiteral("예")) {
            QTRY_VERIFY(!s.window->isVisible());
            QVERIFY(!s.tab->loading->isVisible());
            // Screen still owns the closed window, so its list can be read.
            QCOMPARE(s.rows(), before);
            // The question stays the only box: a stopped load gives no summary.
            QCOMPARE(answers.boxes(), QStringList{kQuestion});
        } else {
            QTRY_VERIFY(s.window->isEnabled());
            QVERIFY(s.window->isVisible());
            // The load ran to its end after the question: 2 rows from before and 5000 new ones
            // make 5002.
            QCOMPARE(s.tab->model->rowCount(), before.size() + kRows);
            QCOMPARE(
                answers.boxes().last(),
                QStringLiteral("총 5,000건 중 5,000건을 추가하였습니다.<br />(잘못된 번호 : 0건, 중복번호 : 0건)"));
        }
    }
};

TEVANO_TEST_MAIN(TestRecipientStop)
#include "test_recipient_stop.moc"
