// How long 100,000 recipients take to reach the recipient list: pasted lines from the moment the paste
// dialog closes, and a 100,000-row .xlsx from the moment the file is chosen, each until the report box
// opens with every row in the table. Also how the busy animation fared meanwhile: its frames and the
// longest time the GUI thread did not turn; the peak memory of each load, and what the client holds with
// the rows in its list. Figures only; nothing here passes or fails on time.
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

#include "bench_summary.h"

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

// Under --smoke a small list and one round.
int row_count = kRows;
int round_total = kRounds;
bool any_failed = false;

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
    text.reserve(row_count * 24);
    for (int i = 0; i < row_count; ++i)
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
    for (int i = 0; i < row_count; ++i) {
        worksheet_write_string(sheet, i + 1, 0, QStringLiteral("이름%1").arg(i).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, i + 1, 1, 1000000000.0 + i, nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

struct Round {
    qint64 ms = -1;
    int frames = 0;
    qint64 longest_stall_ms = 0;
    double peak_mb = 0;
    double held_mb = 0;
};

// Runs one load: trigger() begins it, the report box ends it. A paste dialog is answered with `text`
// and the clock starts as it closes; a file load starts the clock itself. The animation, the GUI
// thread's turns and the memory are watched throughout; what stays held is read once the box is gone.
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
            if (!reported && tab->model->rowCount() == row_count)
                round.ms = clock.elapsed();
            reported = true;
            box->buttons().first()->click();
            return box->result();
        }
        return QDialog::Rejected;
    });

    const auto frames =
        QObject::connect(tab->loading->movie_object(), &QMovie::frameChanged, [&round](int) { ++round.frames; });
    bench::StallProbe stalls;
    bench::MemoryProbe memory;
    memory.start();
    trigger();
    stalls.start();
    while (!reported)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    round.longest_stall_ms = stalls.stop();
    QCoreApplication::processEvents();
    round.peak_mb = memory.peak_mb_above();
    round.held_mb = memory.now_mb_above();
    QObject::disconnect(frames);
    set_modal_handler({});
    tab->clear_table();
    return round;
}

bench::Case to_case(const std::vector<Round>& rounds)
{
    bench::Case c;
    for (const Round& r : rounds)
        c.add(r.ms < 0 ? -1 : double(r.ms), r.peak_mb, r.longest_stall_ms);
    return c;
}

void print(bool summary, const char* name, const char* what, const std::vector<Round>& rounds)
{
    const bench::Case c = to_case(rounds);
    if (std::any_of(rounds.begin(), rounds.end(), [](const Round& r) { return r.ms < 0; })) {
        std::printf("%s failed\n", name);
        any_failed = true;
        return;
    }
    if (summary) {
        bench::print_summary(name, c);
        return;
    }
    bench::print_detail(name, what, c, true);
    std::vector<int> frames;
    for (const Round& r : rounds)
        frames.push_back(r.frames);
    std::sort(frames.begin(), frames.end());
    std::printf("%-26s   animation frames (median) %d\n", "", frames[frames.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    const bool summary = bench::summary_requested(argc, argv);
    if (bench::smoke_requested(argc, argv)) {
        row_count = 1000;
        round_total = 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    apply_style_sheet(app);
    TestEnvironment env;
    MainWindow window(rich_account(), std::make_shared<HttpSession>());
    window.show();
    QCoreApplication::processEvents();
    GeneralSendTab* tab = window.main_content->right_panel->tab1;

    const QString text = pasted_lines();
    QElapsedTimer clock;
    const auto paste = [tab] { tab->open_paste_dialog(); };

    // The first load of this process, over the signed-in window with an empty list: what the client then
    // holds with the 100,000 rows in its list, the time being the paste's.
    const Round first = run_round(tab, text, clock, paste);
    bench::Case held;
    held.add(first.ms < 0 ? -1 : double(first.ms), first.held_mb, first.longest_stall_ms);

    std::vector<Round> paste_rounds;
    for (int i = 0; i < round_total; ++i)
        paste_rounds.push_back(run_round(tab, text, clock, paste));
    print(summary, "paste_100k_to_table", "100,000 pasted lines, dialog closed to table", paste_rounds);

    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("수신자.xlsx"));
    if (!write_xlsx(xlsx)) {
        std::printf("could not write %s\n", qPrintable(xlsx));
        return 1;
    }
    std::vector<Round> file_rounds;
    for (int i = 0; i < round_total; ++i) {
        file_rounds.push_back(run_round(tab, QString(), clock, [&] {
            clock.start();
            tab->load_file(xlsx);
        }));
    }
    print(summary, "xlsx_100k_to_table", "100,000-row .xlsx, file chosen to table", file_rounds);

    if (first.ms < 0) {
        std::printf("client_100k_in_list failed\n");
        any_failed = true;
    } else if (summary)
        bench::print_summary("client_100k_in_list", held);
    else
        std::printf("%-26s %-46s %7.1f MB held above the signed-in window\n", "client_100k_in_list",
                    "100,000 recipients in the list", held.peak_mb);
    return any_failed ? 1 : 0;
}
