// Files reaching the recipient list: chosen with "엑셀파일" or dropped on the table, read on the loader
// thread behind the overlay, and every failure reported with nothing added.
#include "lib/dialog/excluded_list_dialog.h"
#include "lib/http_session.h"
#include "lib/loading_widget.h"
#include "lib/mytable.h"
#include "log_capture.h"
#include "test_support.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <xlsxwriter.h>

#include <memory>

namespace {

// 100000 at 20 a message gives 5000 sendable messages, far above the 41 rows of the longest list
// here, so the balance check does not turn rows away in these tests.
QVariantMap account(const QString& money = QStringLiteral("100000"))
{
    return {{QStringLiteral("usercode"), QStringLiteral("U1")},
            {QStringLiteral("money"), money},
            {QStringLiteral("pay_sms"), QStringLiteral("20")},
            {QStringLiteral("defaultmenu"), QStringLiteral("sms")}};
}

// Cells of a first sheet: text, or a number when the cell starts with '#'.
void write_xlsx(const QString& path, const QVector<QStringList>& rows)
{
    // The temporary from toUtf8() lives until the end of this statement, so the pointer is good
    // for the call only and must not be stored.
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    // A failed check in a helper returns from the helper, not from the test: the failure is
    // recorded and the caller carries on.
    QVERIFY(book);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QString cell = rows.at(r).at(c);
            // "#1012345678" is written as the number 1012345678, the form a phone takes when a
            // spreadsheet drops its leading zero. Empty text writes no cell.
            if (cell.startsWith(QLatin1Char('#')))
                worksheet_write_number(sheet, r, c, cell.mid(1).toDouble(), nullptr);
            else if (!cell.isEmpty())
                worksheet_write_string(sheet, r, c, cell.toUtf8().constData(), nullptr);
        }
    }
    // Closing is what writes the file to disk and frees the workbook, so it has to come before
    // anything opens the path.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

// A list as Korean Windows saves it, in code page 949, long enough for the detector.
QByteArray cp949_list()
{
    QString text = QStringLiteral("이름,휴대폰\r\n");
    const QStringList names{QStringLiteral("김철수"), QStringLiteral("이영희"), QStringLiteral("박민수"),
                            QStringLiteral("최지우")};
    // The numbers run from 01020000000 to 01020000039, so the repeating names never bring a
    // duplicate number with them.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("%1,010%2\r\n").arg(names.at(i % 4)).arg(20000000 + i);
    // With the header and the 40 numbered lines this nameless one makes 42 lines, 41 of them with
    // a usable phone.
    text += QStringLiteral(",01099990000\r\n");
    QTextCodec* codec = QTextCodec::codecForName("CP949");
    // An empty result means that Qt offers no such codec; the caller checks for it before writing
    // files.
    return codec ? codec->fromUnicode(text) : QByteArray();
}

// The window owns the tab, so the raw pointer is good only as long as this object lives.
struct Screen {
    explicit Screen(const QVariantMap& record = account())
        : window(std::make_unique<MainWindow>(record, std::make_shared<HttpSession>()))
    {
        // A child widget counts as visible only when its window is shown; without this the
        // overlay's isVisible() would be false throughout.
        window->show();
        tab = window->main_content->right_panel->tab1;
    }
    std::unique_ptr<MainWindow> window;
    GeneralSendTab* tab = nullptr;
    QStringList row(int r) const
    {
        const auto& cells = tab->model->row_at(r);
        return {cells[0], cells[1], cells[2]};
    }
};

// Answers message boxes, noting whether the window was still held while each one showed, and the file
// dialog with the file to choose.
struct Answers {
    explicit Answers(Screen& s)
    {
        // The function keeps this object's address and a reference to the screen, so an Answers
        // must not be moved and has to be declared after its Screen, which makes it go first.
        modals.answer = [this, &s](QDialog& dialog) -> int {
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                // Read before the button is pressed, since closing the box lets the window go.
                // True needs both a disabled window and a visible overlay.
                held_at_box << (!s.window->isEnabled() && s.tab->loading->isVisible());
                box->buttons().first()->click();
                return box->result();
            }
            return QDialog::Rejected;
        };
    }
    ModalRecorder modals;
    FileDialogAnswer files;
    QVector<bool> held_at_box;
};

// Plays a drag as the system would: the drop is sent only if the enter event was accepted, so
// false means that the target refused at one step or the other.
bool send_drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QString cell(ExcludedListDialog* list, int row, int column)
{
    return list->table->model()->index(row, column).data().toString();
}

} // namespace

// One temporary folder serves all the tests of the class and goes away with the object; files stay
// in it between tests, so a new test should use its own file names.
class TestRecipientFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void xlsx_chosen_with_the_button();
    void csv_in_any_letter_case_detected_and_read();
    void failures_add_nothing_and_restore_the_window_data();
    void failures_add_nothing_and_restore_the_window();
    void all_rows_bad_offers_the_excluded_list();
    void dropped_file_loads_like_the_button();
};

void TestRecipientFiles::xlsx_chosen_with_the_button()
{
    const QString file = path(QStringLiteral("수신자.xlsx"));
    // Five rows, no special header: the title row and 12345 are bad numbers, the numeric and the
    // second row are added, and 010-1234-5678 repeats the first number once its hyphens are gone.
    // That gives 2 added, 2 bad and 1 duplicate. The second row also has its phone in the first
    // column and its name in the second.
    write_xlsx(file, {{QStringLiteral("이름"), QStringLiteral("휴대폰")},
                      {QStringLiteral("홍길동"), QStringLiteral("#1012345678")},
                      {QStringLiteral("01055556666"), QStringLiteral("nan")},
                      {QStringLiteral("중복"), QStringLiteral("010-1234-5678")},
                      {QStringLiteral("김"), QStringLiteral("#12345")}});
    Screen s;
    Answers a(s);
    a.files.path = file;
    s.tab->btn_excel->click();
    // The click only starts the load, so the event loop has to run until the box has been
    // answered.
    QTRY_COMPARE(a.held_at_box.size(), 1);
    QCOMPARE(a.files.asked.size(), 1);
    QCOMPARE(a.files.asked.first().title, QStringLiteral("엑셀 파일 선택"));
    QCOMPARE(a.files.asked.first().filter, QStringLiteral("엑셀 파일 (*.xlsx *.xls *.csv)"));
    QVERIFY(!a.files.asked.first().save);
    QCOMPARE(a.modals.last_plain_text(),
             QStringLiteral("총 5건 중 2건을 추가하였습니다.<br />(잘못된 번호 : 2건, 중복번호 : 1건)<br />"
                            "<a href=\"excluded\">제외된 목록 보기</a>"));
    QVERIFY(a.held_at_box.at(0));
    // The window is held while the report shows and has to be free again once it is closed.
    QVERIFY(s.window->isEnabled());
    QVERIFY(!s.tab->loading->isVisible());
    QCOMPARE(s.tab->model->rowCount(), 2);
    QCOMPARE(s.row(0), (QStringList{QStringLiteral("홍길동"), QStringLiteral("010-1234-5678"), QString()}));
    // A missing-value mark reads as an empty name.
    QCOMPARE(s.row(1), (QStringList{QString(), QStringLiteral("010-5555-6666"), QString()}));

    // The same file again adds every number again.
    QTest::mouseClick(s.tab->btn_excel, Qt::LeftButton);
    QTRY_COMPARE(a.held_at_box.size(), 2);
    // Duplicates are counted within one file, not against the table, so the second load brings its
    // two rows again: 2 + 2 = 4.
    QCOMPARE(s.tab->model->rowCount(), 4);

    // Cancelling the chooser does nothing.
    a.files.path.clear();
    s.tab->btn_excel->click();
    QCOMPARE(a.held_at_box.size(), 2);
    QVERIFY(s.window->isEnabled());
}

void TestRecipientFiles::csv_in_any_letter_case_detected_and_read()
{
    const QByteArray bytes = cp949_list();
    QVERIFY2(!bytes.isEmpty(), "no CP949 codec");
    for (const QString& name : {QStringLiteral("list.csv"), QStringLiteral("LIST.CSV"), QStringLiteral("명단.Csv")}) {
        // Where file names ignore case, the first two names are one file; the bytes are the same,
        // so rewriting it changes nothing.
        write_test_file(path(name), bytes);
        // A new window for each name starts with an empty table, which keeps the row numbers below
        // the same in each round.
        Screen s;
        Answers a(s);
        LogCapture log;
        a.files.path = path(name);
        QTest::mouseClick(s.tab->btn_excel, Qt::LeftButton);
        QTRY_COMPARE(a.held_at_box.size(), 1);
        // 42 lines less the header, whose second cell is no phone number, leaves 41.
        QCOMPARE(a.modals.last_plain_text(),
                 QStringLiteral("총 42건 중 41건을 추가하였습니다.<br />(잘못된 번호 : 1건, 중복번호 : 0건)<br />"
                                "<a href=\"excluded\">제외된 목록 보기</a>"));
        QCOMPARE(s.row(0), (QStringList{QStringLiteral("김철수"), QStringLiteral("010-2000-0000"), QString()}));
        QCOMPARE(s.row(40), (QStringList{QString(), QStringLiteral("010-9999-0000"), QString()}));
        QVERIFY(!log.matching(QStringLiteral("INFO"), QStringLiteral("[인코딩 감지] ")).isEmpty());
    }
}

void TestRecipientFiles::failures_add_nothing_and_restore_the_window_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::addRow("empty csv") << QStringLiteral("empty.csv") << QByteArray()
                               << QStringLiteral("엑셀 로딩 오류 : 파일에 데이터가 없습니다.");
    QTest::addRow("ragged csv") << QStringLiteral("ragged.csv") << QByteArray("a,01012345678\nb,c,d\n")
                                << QStringLiteral(
                                       "엑셀 로딩 오류 : CSV 파일의 2번째 줄에 값이 3개 있습니다 (첫 줄은 2개).");
    // The name ends in .xlsx but the content is plain text; the expected message shows that
    // content decides, not the extension.
    QTest::addRow("not a workbook") << QStringLiteral("notes.xlsx") << QByteArray("<b>just text</b>")
                                    << QStringLiteral(
                                           "엑셀 로딩 오류 : 엑셀 파일 형식이 아닙니다 (.xlsx 또는 .xls로 저장한 "
                                           "파일을 선택해 주세요).");
    QTest::addRow("broken zip") << QStringLiteral("broken.xlsx") << QByteArray("PK\x03\x04 broken", 13) << QString();
}

void TestRecipientFiles::failures_add_nothing_and_restore_the_window()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    write_test_file(path(name), bytes);
    Screen s;
    Answers a(s);
    s.tab->add_row_table({{QStringLiteral("기존"), QStringLiteral("01011112222")}}, 1, 1);
    // Adding the row above shows a report box of its own; dropping its entry lets the wait below
    // count only the box of the load.
    a.held_at_box.clear();
    LogCapture log;
    a.files.path = path(name);
    QTest::mouseClick(s.tab->btn_excel, Qt::LeftButton);
    QTRY_COMPARE(a.held_at_box.size(), 1);
    QVERIFY(a.held_at_box.at(0));
    const QString shown = a.modals.last_plain_text();
    QVERIFY2(shown.startsWith(QStringLiteral("엑셀 로딩 오류 : ")), qPrintable(shown));
    // The box takes its text as HTML, hence the escaped form. An empty message means that only the
    // common prefix is checked.
    if (!message.isEmpty())
        QCOMPARE(shown, message.toHtmlEscaped());
    QCOMPARE(log.matching(QStringLiteral("CRITICAL"), QStringLiteral("엑셀 로딩 오류 : ")).size(), 1);
    // The row put in beforehand is still there: a failed load neither adds to the list nor clears
    // it.
    QCOMPARE(s.tab->model->rowCount(), 1);
    QVERIFY(s.window->isEnabled());
    QVERIFY(!s.tab->loading->isVisible());
}

void TestRecipientFiles::all_rows_bad_offers_the_excluded_list()
{
    const QString file = path(QStringLiteral("bad.xlsx"));
    write_xlsx(file,
               {{QStringLiteral("이름"), QStringLiteral("전화")}, {QStringLiteral("가"), QStringLiteral("#123")}});
    Screen s;
    Answers a(s);
    QStringList listed;
    QString header;
    // Copied before it is replaced, so that the new function can pass dialogs on to the one that
    // records the held state and presses the button.
    const auto answer = a.modals.answer;
    a.modals.answer = [&](QDialog& dialog) -> int {
        // The list is read while it is open, and it is answered here without being passed on, so
        // it does not count in held_at_box.
        if (auto* list = qobject_cast<ExcludedListDialog*>(&dialog)) {
            header = list->table->model()->headerData(0, Qt::Horizontal).toString();
            for (int r = 0; r < list->table->model()->rowCount(); ++r)
                listed << cell(list, r, 0) + QLatin1Char('|') + cell(list, r, 1);
            return QDialog::Accepted;
        }
        // The link is triggered through the label's own signal, without a mouse; the box is then
        // closed by the kept answer.
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            emit box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->linkActivated(QStringLiteral("excluded"));
        return answer(dialog);
    };
    a.files.path = file;
    QTest::mouseClick(s.tab->btn_excel, Qt::LeftButton);
    QTRY_COMPARE(a.held_at_box.size(), 1);
    // The report is the first dialog recorded; the excluded list opened from its link comes after
    // it.
    QCOMPARE(plain_warning_text(a.modals.shown.first().text),
             QStringLiteral("엑셀에 내용이 없습니다.<br /><a href=\"excluded\">제외된 목록 보기</a>"));
    QCOMPARE(header, QStringLiteral("행"));
    // The title row is row 1 of the sheet. Cells are joined with a comma and a space, and the
    // numeric cell reads as plain 123.
    QCOMPARE(listed, (QStringList{QStringLiteral("1|이름, 전화"), QStringLiteral("2|가, 123")}));
    QCOMPARE(s.tab->model->rowCount(), 0);
}

void TestRecipientFiles::dropped_file_loads_like_the_button()
{
    // The upper-case extension checks that a drop, too, accepts a file in any letter case.
    const QString xlsx = path(QStringLiteral("drop.XLSX"));
    write_xlsx(xlsx, {{QStringLiteral("01012345678")}});
    write_test_file(path(QStringLiteral("notes.txt")), "01012345678\n");
    Screen s;
    Answers a(s);
    QWidget* viewport = s.tab->table->viewport();
    // Three refusals: a wrong extension, two files at once, and an address that is not a local
    // file although it ends in .xlsx. None of them may show a box or hold the window.
    QVERIFY(!send_drop(viewport, {QUrl::fromLocalFile(path(QStringLiteral("notes.txt")))}));
    QVERIFY(!send_drop(viewport, {QUrl::fromLocalFile(xlsx), QUrl::fromLocalFile(xlsx)}));
    QVERIFY(!send_drop(viewport, {QUrl(QStringLiteral("https://example.com/list.xlsx"))}));
    QCOMPARE(a.modals.shown.size(), 0);
    QVERIFY(s.window->isEnabled());

    QVERIFY(send_drop(viewport, {QUrl::fromLocalFile(xlsx)}));
    QTRY_COMPARE(a.held_at_box.size(), 1);
    // One row read and one added, with nothing excluded, gives the short report without a link.
    QCOMPARE(a.modals.last_plain_text(), QStringLiteral("추가 되었습니다."));
    QCOMPARE(s.row(0), (QStringList{QString(), QStringLiteral("010-1234-5678"), QString()}));
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class, for the test to link.
TEVANO_TEST_MAIN(TestRecipientFiles)
#include "test_recipient_files.moc"
