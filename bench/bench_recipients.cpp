// How long 100,000 recipients take to reach the recipient list: pasted lines from the moment the paste
// dialog closes, and a 100,000-row .xlsx from the moment the file is chosen, each until the report box
// opens with every row in the table. Also how the busy animation fared meanwhile: its frames and the
// longest time the GUI thread did not turn. Figures only; nothing here passes or fails on time.
#include "config/kor.h"
#include "lib/dialog/paste_dialog.h"
#include "lib/http_session.h"
#include "lib/loading_widget.h"
#include "lib/modal.h"
#include "lib/mytable.h"
#include "test_support.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMovie>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 5;

QVariantMap rich_account()
{
    return {{QStringLiteral("usercode"), QStringLiteral("BENCH")},
            {QStringLiteral("money"), QStringLiteral("100000000")},
            {QStringLiteral("pay_sms"), QStringLiteral("20")},
            {QStringLiteral("defaultmenu"), QStringLiteral("sms")}};
}

QString pasted_lines()
{
    QString text;
    text.reserve(kRows * 24);
    for (int i = 0; i < kRows; ++i)
        text += QStringLiteral("이름%1\t010%2\n").arg(i).arg(i, 8, 10, QLatin1Char('0'));
    return text;
}

// 이름 and 휴대폰 columns, the phones as numbers without their leading zero, as a spreadsheet keeps them.
bool write_xlsx(const QString& path)
{
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "이름", nullptr);
    worksheet_write_string(sheet, 0, 1, "휴대폰", nullptr);
    for (int i = 0; i < kRows; ++i) {
        worksheet_write_string(sheet, i + 1, 0, QStringLiteral("이름%1").arg(i).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, i + 1, 1, 1000000000.0 + i, nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

struct Round {
    qint64 ms = -1;
    int frames = 0;
    qint64 longest_stall_ms = 0;
};

// Runs one load: trigger() begins it, the report box ends it. A paste dialog is answered with `text`
// and the clock starts as it closes; a file load starts the clock itself. The animation and the GUI
// thread's turns are watched throughout.
Round run_round(GeneralSendTab* tab, const QString& text, QElapsedTimer& clock, const std::function<void()>& trigger)
{
    Round round;
    bool reported = false;
    set_modal_handler([&](QDialog& dialog) -> int {
        if (auto* paste = qobject_cast<PasteDialog*>(&dialog)) {
            paste->text_edit->setPlainText(text);
            clock.start();
            return QDialog::Accepted;
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            if (!reported && tab->model->rowCount() == kRows)
                round.ms = clock.elapsed();
            reported = true;
            box->buttons().first()->click();
            return box->result();
        }
        return QDialog::Rejected;
    });

    const auto frames =
        QObject::connect(tab->loading->movie_object(), &QMovie::frameChanged, [&round](int) { ++round.frames; });
    QElapsedTimer since_turn;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout,
                     [&] { round.longest_stall_ms = std::max(round.longest_stall_ms, since_turn.restart()); });

    tab->clear_table();
    trigger();
    since_turn.start();
    turns.start(5);
    while (!reported)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QObject::disconnect(frames);
    set_modal_handler({});
    return round;
}

void print(const char* what, std::vector<Round> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Round& a, const Round& b) { return a.ms < b.ms; });
    if (rounds.empty() || rounds.front().ms < 0) {
        std::printf("%-44s failed\n", what);
        return;
    }
    const Round& median = rounds[rounds.size() / 2];
    std::printf("%-44s best %5lld ms, median %5lld ms; animation %d frames, longest GUI stall %lld ms\n", what,
                static_cast<long long>(rounds.front().ms), static_cast<long long>(median.ms), median.frames,
                static_cast<long long>(median.longest_stall_ms));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestEnvironment env;
    MainWindow window(rich_account(), std::make_shared<HttpSession>());
    window.show();
    GeneralSendTab* tab = window.main_content->right_panel->tab1;

    const QString text = pasted_lines();
    QElapsedTimer clock;
    std::vector<Round> paste_rounds;
    for (int i = 0; i < kRounds; ++i)
        paste_rounds.push_back(run_round(tab, text, clock, [tab] { tab->open_paste_dialog(); }));
    print("100,000 pasted lines, dialog closed to table", paste_rounds);

    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("수신자.xlsx"));
    if (!write_xlsx(xlsx)) {
        std::printf("could not write %s\n", qPrintable(xlsx));
        return 1;
    }
    std::vector<Round> file_rounds;
    for (int i = 0; i < kRounds; ++i) {
        file_rounds.push_back(run_round(tab, QString(), clock, [&] {
            clock.start();
            tab->load_file(xlsx);
        }));
    }
    print("100,000-row .xlsx, file chosen to table", file_rounds);
    return 0;
}
