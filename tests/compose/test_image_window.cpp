/*
 * Tests the window that attaches pictures to a message, against a development server that records
 * the uploads and can be told to fail. A click on an empty slot asks for a file and uploads it; on
 * success the service's name and the local path go into two lists owned by the left message panel,
 * at the slot's position. Thumbnails and the large preview are drawn from those lists, so tests
 * check the panel, the widgets, the dialogs and the server's journal side by side. The account and
 * the temporary directory are shared by the whole class, while each test builds its own panel and
 * window.
 */
#include "config/logger.h"
#include "devserver_client.h"
#include "lib/mmsfileupload/image_window.h"
#include "lib/mmsfileupload/thumb_frame.h"
#include "log_capture.h"
#include "test_support.h"
#include "ui/messagepanel_left.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Holds just the keys the panel is given in these tests; the dealer information is present but
// empty.
QVariantMap record_of(const DevAccount& account)
{
    return {{QStringLiteral("usercode"), account.usercode},
            {QStringLiteral("userid"), account.userid},
            {QStringLiteral("dealerinfo"), QVariantMap()}};
}

// A picture whose left half is red and right half blue, so that scaling and placing can be seen.
QImage halves(int width, int height)
{
    // A new QImage has undefined pixels, so the two rectangles must cover it completely. The
    // second takes the remainder of an odd width: 101 gives 50 red and 51 blue columns.
    QImage image(width, height, QImage::Format_RGB888);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, Qt::red);
    p.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    // The fixed seed gives the same picture on every run. Random pixels hardly compress, which
    // makes a large JPEG out of moderate dimensions.
    QRandomGenerator rng(11);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        // Three bytes to a pixel; only the pixel bytes of a line are filled, as QImage may pad
        // lines to a multiple of four.
        for (int x = 0; x < width * 3; ++x)
            line[x] = uchar(rng.bounded(256));
    }
    return image;
}

// The format is passed separately from the name, so a file can hold something other than its
// suffix says. A failed write only warns, and the path is returned all the same.
QString saved(const QTemporaryDir& dir, const QString& name, const QImage& image, const char* format, int quality = 90)
{
    const QString path = dir.filePath(name);
    if (!image.save(path, format, quality))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Fills the empty slot as the user does: a click on its thumbnail, and path chosen in the file dialog.
void attach(ImageWindow& window, int slot, const QString& path)
{
    // The prepared answer must exist while the click is handled, because the file dialog is opened
    // from there. On a slot that is already filled the click opens no dialog and path goes unused.
    FileDialogAnswer chosen(path);
    QTest::mouseClick(window.thumb_frames.at(slot)->label, Qt::LeftButton);
}

// Answers the delete confirmation with the button captioned answer.
void confirm(ModalRecorder& modals, const QString& answer)
{
    // The answer stays in place until another replaces it, so it applies to later dialogs too. A
    // dialog that is not a message box, or has no button with this caption, is left unclicked and
    // its current result is returned.
    modals.answer = [answer](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        for (QAbstractButton* b : box ? box->buttons() : QList<QAbstractButton*>()) {
            if (b->text() == answer)
                b->click();
        }
        return dialog.result();
    };
}

bool shows_text(ThumbFrame* frame, const QString& text)
{
    // Both parts are needed for an empty-looking slot: the caption is there, and no picture is
    // left from before.
    return frame->label->text() == text && frame->label->pixmap(Qt::ReturnByValue).isNull();
}

QImage preview_of(ImageWindow& window)
{
    // A null image means that no preview is shown. Otherwise the pixels are brought to one fixed
    // format, so that colours can be compared.
    const QPixmap pixmap = window.preview_label->pixmap(Qt::ReturnByValue);
    return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_RGB888);
}

} // namespace

class TestImageWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void looks();
    void preview_image_data();
    void preview_image();
    void only_slot_three();
    void refusals_word_for_word_data();
    void refusals_word_for_word();
    void upload_failures_data();
    void upload_failures();
    void upload_time_limit();
    void delete_clears_the_preview();
    void slot_colours_follow_content();
    void hover_button_only_on_filled();
    void reopening_and_lost_files();
    void screenshot();

private:
    std::unique_ptr<MessagePanelLeft> panel_for(const DevAccount& a);
    DevServerClient server_;
    // The tests share this directory and some names: wide.jpg is 2400 x 20 in one test and 900 x
    // 300 in another. A test has to save its file itself and must not rely on one left by an
    // earlier test.
    QTemporaryDir dir_;
    DevAccount account_;
};

void TestImageWindow::initTestCase()
{
    // Must come first, since creating the account needs the server. A failure here skips the test
    // functions of the class.
    QVERIFY2(server_.available(), qPrintable(server_.missing()));
    setup_logger();
    REQUIRE_ACCOUNT(account, server_.create_account(DevAccountOptions(), QStringLiteral("img")));
    // Kept in the member because the variable above ends with this slot. The later tests build
    // their panels and filter the journal by this account.
    account_ = account;
}

std::unique_ptr<MessagePanelLeft> TestImageWindow::panel_for(const DevAccount& a)
{
    // Takes the dialogs that may open while the panel is being built. It is gone on return, so
    // they do not count in the recorder a test makes afterwards.
    ModalRecorder quiet;
    return std::make_unique<MessagePanelLeft>(record_of(a), QStringLiteral("mms"));
}

void TestImageWindow::looks()
{
    auto panel = panel_for(account_);
    ImageWindow window(panel.get());
    QCOMPARE(window.windowTitle(), QStringLiteral("Tevano 이미지 첨부하기"));
    QCOMPARE(window.size(), QSize(800, 600));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(window.usercode, account_.usercode);
    // The addresses are compared, not the contents: the window works on the panel's own lists.
    // This is what lets the other tests read an upload's result from the panel and lets a second
    // window find the slots filled.
    QCOMPARE(&window.filename, &panel->filename);
    QCOMPARE(&window.image_paths, &panel->image_paths);
    QCOMPARE(window.preview_label->size(), QSize(670, 580));
    QCOMPARE(window.preview_label->text(), QStringLiteral("이미지를 선택하세요"));
    QCOMPARE(window.thumb_frames.size(), 3);
    for (int i = 0; i < 3; ++i) {
        ThumbFrame* frame = window.thumb_frames.at(i);
        QCOMPARE(frame->index, i);
        QCOMPARE(frame->size(), QSize(80, 120));
        QVERIFY(shows_text(frame, QStringLiteral("+ 이미지 %1").arg(i + 1)));
        // The button ends at x 52 + 24 = 76, which leaves 4 of the slot's 80 pixels free at the
        // right.
        QCOMPARE(frame->delete_button->geometry(), QRect(52, 2, 24, 24));
        QCOMPARE(frame->delete_button->text(), QStringLiteral("×"));
        QVERIFY(frame->delete_button->isHidden());
        QVERIFY(frame->session);
    }
    // The slots do not share a session, so one slot's request and its cookies stay apart from
    // another's.
    QVERIFY(window.thumb_frames.at(0)->session != window.thumb_frames.at(1)->session);
}

void TestImageWindow::preview_image_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("placed");
    // The canvas is 650 x 550 and a picture is only ever shrunk. 1300 x 100 is halved to 650 x 50
    // and centred at (550 - 50) / 2 = 250. The small 101 x 99 keeps its size, and its offsets are
    // rounded down: 549 / 2 gives 274 and 451 / 2 gives 225.
    QTest::addRow("very wide, shrunk") << QSize(1300, 100) << QRect(0, 250, 650, 50);
    QTest::addRow("very tall, shrunk") << QSize(100, 1100) << QRect(300, 0, 50, 550);
    QTest::addRow("small, not enlarged") << QSize(101, 99) << QRect(274, 225, 101, 99);
    QTest::addRow("exactly the canvas") << QSize(650, 550) << QRect(0, 0, 650, 550);
}

void TestImageWindow::preview_image()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, placed);
    const QImage out = ImageWindow::preview_image(halves(picture.width(), picture.height()));
    QCOMPARE(out.size(), QSize(650, 550));
    const QColor grey(51, 51, 51);
    // The pixel just outside each edge has to be background, which shows that the picture is
    // neither larger nor shifted. Where it touches the canvas border there is no such pixel, so
    // that side is skipped. QRect::bottom() is the last row inside: 250 + 50 - 1 = 299, and row
    // 300 is tested.
    if (placed.top() > 0)
        QCOMPARE(out.pixelColor(placed.center().x(), placed.top() - 1), grey);
    if (placed.left() > 0)
        QCOMPARE(out.pixelColor(placed.left() - 1, placed.center().y()), grey);
    if (placed.bottom() < 549)
        QCOMPARE(out.pixelColor(placed.center().x(), placed.bottom() + 1), grey);
    // The samples lie a quarter of the width in from each side, away from the seam where scaling
    // mixes the colours. For the wide picture these are x 0 + 162 and 649 - 162 = 487.
    const QColor left = out.pixelColor(placed.left() + placed.width() / 4, placed.center().y());
    const QColor right = out.pixelColor(placed.right() - placed.width() / 4, placed.center().y());
    QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
    QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
}

// The send names slots by position: only slot 3 filled leaves two empty entries before the service's name.
void TestImageWindow::only_slot_three()
{
    auto panel = panel_for(account_);
    const QString path = saved(dir_, QStringLiteral("넓은 사진.jpg"), halves(1300, 100), "JPG");
    const qint64 size = QFileInfo(path).size();
    ModalRecorder modals;
    ImageWindow window(panel.get());
    window.show();
    FileDialogAnswer files(path);
    // Taken just before the click, so the journal query below sees this upload and none from
    // earlier tests with the same account.
    const qint64 mark = server_.journal_mark();
    QTest::mouseClick(window.thumb_frames.at(2)->label, Qt::LeftButton);

    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(files.asked.first().title, QStringLiteral("이미지 선택"));
    QCOMPARE(files.asked.first().filter, QStringLiteral("Image Files (*.jpg *.jpeg )"));
    QVERIFY(!files.asked.first().save);
    QCOMPARE(modals.shown.size(), 0);
    QCOMPARE(panel->filename.at(0), QString());
    QCOMPARE(panel->filename.at(1), QString());
    // The name is given by the service, so only its beginning can be checked. It lands at index 2,
    // not at the first free place.
    QVERIFY2(panel->filename.at(2).startsWith(QStringLiteral("MMS_")), qPrintable(panel->filename.at(2)));
    QCOMPARE(panel->image_paths, (QStringList{QString(), QString(), path}));

    const auto uploads = server_.requests(QStringLiteral("/flatformconn/imgfile.php"), mark, account_.usercode);
    QCOMPARE(uploads.size(), 1);
    const QJsonObject form = uploads.first().value(QStringLiteral("form")).toObject();
    QCOMPARE(form.value(QStringLiteral("mode")).toString(), QStringLiteral("img"));
    const QJsonObject file = uploads.first().value(QStringLiteral("files")).toArray().first().toObject();
    QCOMPARE(file.value(QStringLiteral("name")).toString(), QStringLiteral("imgfile"));
    QCOMPARE(file.value(QStringLiteral("filename")).toString(), QStringLiteral("넓은 사진.jpg"));
    QCOMPARE(file.value(QStringLiteral("content_type")).toString(), QStringLiteral("image/jpeg"));
    // The same size as on disk: the file goes out as it is, neither scaled nor encoded again.
    QCOMPARE(qint64(file.value(QStringLiteral("size")).toDouble()), size);
    // The upload is sent without cookies, so it cannot depend on a login session.
    QVERIFY(uploads.first().value(QStringLiteral("cookies")).toArray().isEmpty());

    // Thumbnail stretched to 80 x 120; preview undistorted with grey bands.
    ThumbFrame* frame = window.thumb_frames.at(2);
    QCOMPARE(frame->label->pixmap(Qt::ReturnByValue).size(), QSize(80, 120));
    QCOMPARE(frame->label->text(), QString());
    const QImage preview = preview_of(window);
    QCOMPARE(preview.size(), QSize(650, 550));
    // The 1300 x 100 picture takes up rows 250 to 299 of the preview, so row 100 lies in the band
    // above it.
    QCOMPARE(preview.pixelColor(325, 100), QColor(51, 51, 51));
    QCOMPARE(window.preview_label->text(), QString());

    // A filled slot is not replaced by a click: it shows its picture.
    window.clear_preview();
    QTest::mouseClick(frame->label, Qt::LeftButton);
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(preview_of(window).size(), QSize(650, 550));

    // Cancelling the file dialog changes nothing.
    files.path.clear();
    QTest::mouseClick(window.thumb_frames.at(0)->label, Qt::LeftButton);
    QCOMPARE(files.asked.size(), 2);
    QCOMPARE(modals.shown.size(), 0);
    QCOMPARE(panel->image_paths.at(0), QString());
}

void TestImageWindow::refusals_word_for_word_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::addRow("PNG body with a .jpg name") << "png" << QStringLiteral("JPG 형식의 이미지만 첨부할 수 있습니다.");
    QTest::addRow("over 300 KB")
        << "big" << QStringLiteral("이미지 용량이 너무 큽니다.<br />300KB 이하의 JPG 이미지만 첨부할 수 있습니다.");
    QTest::addRow("over 2000 pixels")
        << "wide" << QStringLiteral("이미지 크기가 너무 큽니다.<br />가로, 세로 2000픽셀 이하로 줄여서 첨부해주세요.");
}

// The service's reason reaches the user unchanged; the slot stays empty and can be clicked again.
void TestImageWindow::refusals_word_for_word()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    // Each file breaks one rule and keeps the others. The PNG is tiny, the noise has many bytes
    // but only 900 pixels a side, and the wide picture is over 2000 pixels across but small in
    // bytes.
    QString path;
    if (kind == QLatin1String("png"))
        path = saved(dir_, QStringLiteral("사실은.png.jpg"), halves(40, 40), "PNG");
    else if (kind == QLatin1String("big"))
        path = saved(dir_, QStringLiteral("big.jpg"), noise(900, 900), "JPG", 100);
    else
        path = saved(dir_, QStringLiteral("wide.jpg"), halves(2400, 20), "JPG", 50);
    auto panel = panel_for(account_);
    ImageWindow window(panel.get());
    ModalRecorder modals;
    LogCapture log;
    const qint64 mark = server_.journal_mark();
    attach(window, 0, path);
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), said);
    // A null and an empty QString compare equal, so this says that all three places are still
    // there and empty, not which of the two they hold.
    QCOMPARE(panel->filename, (QStringList{QString(), QString(), QString()}));
    QCOMPARE(panel->image_paths, (QStringList{QString(), QString(), QString()}));
    QVERIFY(shows_text(window.thumb_frames.at(0), QStringLiteral("+ 이미지 1")));
    // A refusal is a normal answer of the service, so it is logged as INFO and not as an error.
    QCOMPARE(log.matching(QStringLiteral("INFO"), QStringLiteral("업로드 실패")).size(), 1);
    // Sent unchanged, as image/jpeg whatever it holds.
    const auto uploads = server_.requests(QStringLiteral("/flatformconn/imgfile.php"), mark, account_.usercode);
    QCOMPARE(uploads.size(), 1);
    const QJsonObject file = uploads.first().value(QStringLiteral("files")).toArray().first().toObject();
    QCOMPARE(file.value(QStringLiteral("content_type")).toString(), QStringLiteral("image/jpeg"));
    QCOMPARE(qint64(file.value(QStringLiteral("size")).toDouble()), QFileInfo(path).size());
}

void TestImageWindow::upload_failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("log_level");
    QTest::addColumn<QString>("log_text");
    // The three faults take different paths. A bad HTTP status is logged as a warning and an
    // unreadable body as critical, while a code sent as text ends like a refusal by the service,
    // at INFO.
    QTest::addRow("HTTP 500") << "http500"
                              << "WARNING"
                              << "[WARN]서버 응답 오류: 500";
    QTest::addRow("not JSON") << "notjson"
                              << "CRITICAL"
                              << "[ERR] 이미지첨부 에러 : ";
    QTest::addRow("code as text") << "codetext"
                                  << "INFO"
                                  << "업로드 실패";
}

void TestImageWindow::upload_failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, log_level);
    QFETCH(QString, log_text);
    const QString path = saved(dir_, QStringLiteral("ok.jpg"), halves(60, 60), "JPG");
    auto panel = panel_for(account_);
    ImageWindow window(panel.get());
    ModalRecorder modals;
    LogCapture log;
    // The fault is tied to this address and this account, so other requests are answered normally.
    QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/imgfile.php"), fault, account_.usercode));
    attach(window, 1, path);
    // Removed before the first check, since a failed QCOMPARE leaves the function at once and
    // would otherwise pass the fault on to the next test.
    server_.clear_faults(QStringLiteral("/flatformconn/imgfile.php"), account_.usercode);
    QCOMPARE(modals.shown.size(), 1);
    // The fixed text belongs to the two technical failures; for a code sent as text only the
    // number of dialogs and the log line are checked.
    if (fault != QLatin1String("codetext"))
        QCOMPARE(modals.last_plain_text(), QStringLiteral("업로드 오류 관리자에게 문의하세요."));
    QCOMPARE(log.matching(log_level, log_text).size(), 1);
    QCOMPARE(panel->image_paths.at(1), QString());
    QCOMPARE(panel->filename.at(1), QString());

    // A file that cannot be read is said too, and nothing is sent.
    const qint64 mark = server_.journal_mark();
    attach(window, 1, dir_.filePath(QStringLiteral("없는 파일.jpg")));
    QCOMPARE(modals.shown.size(), 2);
    QVERIFY(modals.last_plain_text().contains(QStringLiteral("없는 파일.jpg")));
    QCOMPARE(server_.requests(QStringLiteral("/flatformconn/imgfile.php"), mark, account_.usercode).size(), 0);
}

void TestImageWindow::upload_time_limit()
{
    const QString path = saved(dir_, QStringLiteral("slow.jpg"), halves(60, 60), "JPG");
    auto panel = panel_for(account_);
    ImageWindow window(panel.get());
    // The normal limit is checked before it is shortened; the test would otherwise have to wait
    // out the full 30 seconds.
    QCOMPARE(window.request_timeout_ms, 30000);
    window.request_timeout_ms = 1000;
    ModalRecorder modals;
    LogCapture log;
    // The server's delay must be longer than the 1000 ms limit, so that the client gives up before
    // an answer comes.
    QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/imgfile.php"), QStringLiteral("delay"), account_.usercode,
                              8000));
    attach(window, 0, path);
    server_.clear_faults(QStringLiteral("/flatformconn/imgfile.php"), account_.usercode);
    // The picture had gone out: the service may keep it, and the user is told so.
    QCOMPARE(modals.last_plain_text(),
             QStringLiteral("이미지 업로드 결과를 확인할 수 없습니다. 이미지를 다시 첨부해 주세요."));
    QCOMPARE(log.matching(QStringLiteral("CRITICAL"), QStringLiteral("시간 초과")).size(), 1);
    // An upload with an unknown outcome leaves the slot empty, so that the picture can be chosen
    // again as the message asks.
    QCOMPARE(panel->image_paths.at(0), QString());
}

void TestImageWindow::slot_colours_follow_content()
{
    auto panel = panel_for(account_);
    ImageWindow window(panel.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModalRecorder modals;
    const QPoint inside(3, 3);
    const QColor empty(0x51, 0x51, 0x51);
    ThumbFrame* frame = window.thumb_frames.at(0);
    QCOMPARE(shown_color(frame, inside), empty);
    QCOMPARE(shown_color(frame->label, QPoint(2, 2)).alpha(), 0); // the slot shows through its caption

    // Calls the upload directly, without a click or a file dialog, as only the slot's look matters
    // here.
    frame->upload(saved(dir_, QStringLiteral("wide.jpg"), halves(900, 300), "JPG"));
    QVERIFY(!panel->filename.at(0).isEmpty());
    // The picture fills the slot, without the empty slot's line.
    const QColor left = shown_color(frame, QPoint(0, 60));
    QVERIFY2(left.red() > 200 && left.green() < 50 && left.blue() < 50, qPrintable(left.name()));

    // A file that cannot be shown: black, its name in small type.
    panel->filename[2] = QStringLiteral("MMS_gone.jpg");
    panel->image_paths[2] = dir_.filePath(QStringLiteral("gone.jpg"));
    window.update_thumbnail(2);
    ThumbFrame* lost = window.thumb_frames.at(2);
    QCOMPARE(shown_color(lost, inside), QColor(Qt::black));
    QCOMPARE(lost->label->font().pixelSize(), 11);

    // Emptied again, both slots look as they did at first, the small type gone.
    confirm(modals, QStringLiteral("예"));
    // Both slots are emptied through the button, one with a picture and one with a lost file,
    // since each has a different look to undo.
    frame->delete_button->click();
    lost->delete_button->click();
    QCOMPARE(shown_color(frame, inside), empty);
    QCOMPARE(shown_color(lost, inside), empty);
    // Slot 1 was never filled, so its font is the measure of what an empty slot looks like.
    QCOMPARE(lost->label->font(), window.thumb_frames.at(1)->label->font());
}

void TestImageWindow::delete_clears_the_preview()
{
    auto panel = panel_for(account_);
    ImageWindow window(panel.get());
    ModalRecorder modals;
    attach(window, 0, saved(dir_, QStringLiteral("one.jpg"), halves(60, 90), "JPG"));
    attach(window, 1, saved(dir_, QStringLiteral("two.jpg"), halves(90, 60), "JPG"));
    QVERIFY(!panel->filename.at(0).isEmpty() && !panel->filename.at(1).isEmpty());
    // Puts the second picture in the preview on purpose: the deletion further down is of the first
    // slot, and it clears the preview all the same.
    QTest::mouseClick(window.thumb_frames.at(1)->label, Qt::LeftButton);
    QVERIFY(!preview_of(window).isNull());

    // "아니오" keeps everything.
    confirm(modals, QStringLiteral("아니오"));
    QTest::mouseClick(window.thumb_frames.at(0)->delete_button, Qt::LeftButton);
    QCOMPARE(modals.shown.last().title, QStringLiteral("Tevano 이미지 삭제"));
    QCOMPARE(modals.shown.last().text, QStringLiteral("이 이미지를 삭제하시겠습니까?"));
    QCOMPARE(modals.shown.last().buttons, (QStringList{QStringLiteral("예"), QStringLiteral("아니오")}));
    QVERIFY(!panel->filename.at(0).isEmpty());
    QVERIFY(!preview_of(window).isNull());

    // Remembered in order to show that nothing moves up. After slot 0 is deleted the second name
    // is still at index 1, as the position says which slot it belongs to.
    const QString second = panel->filename.at(1);
    confirm(modals, QStringLiteral("예"));
    QTest::mouseClick(window.thumb_frames.at(0)->delete_button, Qt::LeftButton);
    QCOMPARE(panel->filename, (QStringList{QString(), second, QString()}));
    QCOMPARE(panel->image_paths.at(0), QString());
    QVERIFY(shows_text(window.thumb_frames.at(0), QStringLiteral("+ 이미지 1")));
    QVERIFY(window.thumb_frames.at(0)->delete_button->isHidden());
    QVERIFY(preview_of(window).isNull());
    QCOMPARE(window.preview_label->text(), QStringLiteral("이미지를 선택하세요"));
}

void TestImageWindow::hover_button_only_on_filled()
{
    auto panel = panel_for(account_);
    ImageWindow window(panel.get());
    window.show();
    ModalRecorder modals;
    attach(window, 0, saved(dir_, QStringLiteral("hover.jpg"), halves(60, 60), "JPG"));
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // The events are sent straight to the slot, so the test does not depend on where the real
    // pointer is. The empty slot gets the same event as the filled one and must not react.
    QApplication::sendEvent(window.thumb_frames.at(1), &enter);
    QVERIFY(window.thumb_frames.at(1)->delete_button->isHidden());
    QApplication::sendEvent(window.thumb_frames.at(0), &enter);
    // isHidden() asks about the button's own state, whatever the state of the windows around it;
    // isVisible() would also depend on the parents.
    QVERIFY(!window.thumb_frames.at(0)->delete_button->isHidden());
    QApplication::sendEvent(window.thumb_frames.at(0), &leave);
    QVERIFY(window.thumb_frames.at(0)->delete_button->isHidden());
}

// The slots outlive the window; a slot whose file is gone or broken still looks filled, since its upload is
// still sent.
void TestImageWindow::reopening_and_lost_files()
{
    auto panel = panel_for(account_);
    const QString kept = saved(dir_, QStringLiteral("kept.jpg"), halves(60, 60), "JPG");
    const QString moved = saved(dir_, QStringLiteral("moved.jpg"), halves(60, 60), "JPG");
    {
        ImageWindow window(panel.get());
        ModalRecorder modals;
        attach(window, 0, kept);
        attach(window, 2, moved);
        QCOMPARE(modals.shown.size(), 0);
    }
    // The file is removed only after its upload succeeded, so slot 2 has a service name but
    // nothing to draw.
    QVERIFY(QFile::remove(moved));
    const QString broken = dir_.filePath(QStringLiteral("broken.jpg"));
    // The second kind of loss: this file exists but cannot be decoded. Slot 1 is filled by hand,
    // as such a file would not get through an upload.
    write_test_file(broken, "not a picture at all");
    panel->filename[1] = QStringLiteral("MMS_kept_on_service.jpg");
    panel->image_paths[1] = broken;

    ImageWindow window(panel.get());
    QCOMPARE(window.preview_label->text(), QStringLiteral("이미지를 선택하세요"));
    ThumbFrame* good = window.thumb_frames.at(0);
    QCOMPARE(good->label->pixmap(Qt::ReturnByValue).size(), QSize(80, 120));
    for (int i : {1, 2}) {
        ThumbFrame* frame = window.thumb_frames.at(i);
        // The file name replaces the picture, so the user can tell which one is meant. Only
        // containment is checked, as the caption may be laid out around the name.
        QVERIFY2(frame->label->text().contains(QFileInfo(panel->image_paths.at(i)).fileName()),
                 qPrintable(frame->label->text()));
        QVERIFY(!frame->label->text().startsWith(QStringLiteral("+ 이미지")));
    }
    // No preview for a file that is gone; the delete still works.
    QTest::mouseClick(window.thumb_frames.at(2)->label, Qt::LeftButton);
    QCOMPARE(window.preview_label->text(), QStringLiteral("이미지를 선택하세요"));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(window.thumb_frames.at(2), &enter);
    // The delete button follows the slot's entry in the list, not its picture, so a lost file can
    // still be taken out.
    QVERIFY(!window.thumb_frames.at(2)->delete_button->isHidden());
    ModalRecorder modals;
    confirm(modals, QStringLiteral("예"));
    QTest::mouseClick(window.thumb_frames.at(2)->delete_button, Qt::LeftButton);
    QCOMPARE(panel->filename.at(2), QString());
    QVERIFY(shows_text(window.thumb_frames.at(2), QStringLiteral("+ 이미지 3")));
}

void TestImageWindow::screenshot()
{
    auto panel = panel_for(account_);
    ImageWindow window(panel.get());
    window.show();
    ModalRecorder modals;
    attach(window, 0, saved(dir_, QStringLiteral("shot.jpg"), halves(900, 300), "JPG"));
    panel->filename[2] = QStringLiteral("MMS_gone.jpg");
    panel->image_paths[2] = dir_.filePath(QStringLiteral("gone.jpg"));
    window.update_thumbnail(2);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The slots stand in a column: the second begins at 10 + 120 + 10 = 140, the first one's top
    // and height and a gap of 10.
    QCOMPARE(window.thumb_frames.at(0)->mapTo(&window, QPoint(0, 0)), QPoint(10, 10));
    QCOMPARE(window.thumb_frames.at(1)->mapTo(&window, QPoint(0, 0)), QPoint(10, 140));
    // The picture is written only when the variable names a directory. The checks of the positions
    // above run in either case.
    const QString dir = qEnvironmentVariable("TEVANO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(window.grab().save(QDir(dir).filePath(QStringLiteral("image_window.png"))));
}

TEVANO_TEST_MAIN(TestImageWindow)
#include "test_image_window.moc"
