// The merge tab with a 100,000-row .xlsx on the real widgets offscreen: the file chosen until the sheet
// shows (read on the worker, then the model and the column widths on the GUI thread, with the longest
// time the GUI thread did not turn), the receiver check, ticking two columns, the 100,000 merged
// messages with their recipients, and the send record's JSON. Figures only; nothing passes or fails.
#include "lib/modal.h"
#include "lib/mytable_merge.h"
#include "lib/send_data.h"
#include "test_support.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/excel_merge_send.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 3;

// 이름, 휴대폰 (numbers without their leading zero), 금액 (#,##0) and 메모.
bool write_sheet(const QString& path)
{
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* amount = workbook_add_format(book);
    format_set_num_format(amount, "#,##0");
    const char* titles[] = {"이름", "휴대폰", "금액", "메모"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(sheet, 0, c, titles[c], nullptr);
    for (int i = 0; i < kRows; ++i) {
        worksheet_write_string(sheet, i + 1, 0, QStringLiteral("고객%1").arg(i).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, i + 1, 1, 1000000000.0 + i, nullptr);
        worksheet_write_number(sheet, i + 1, 2, 1000.0 * (i % 997), amount);
        worksheet_write_string(sheet, i + 1, 3, i % 5000 == 0 ? "이번 달 적립금 안내를 드립니다" : "-", nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

struct Round {
    qint64 load_ms = -1;
    qint64 stall_ms = 0;
    qint64 receiver_ms = 0;
    qint64 tick_ms = 0;
    qint64 merge_ms = 0;
    qint64 json_ms = 0;
    int rows = 0;
    int messages = 0;
};

qint64 median(std::vector<Round>& rounds, qint64 Round::*field)
{
    std::sort(rounds.begin(), rounds.end(), [field](const Round& a, const Round& b) { return a.*field < b.*field; });
    return rounds[rounds.size() / 2].*field;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    apply_style_sheet(app);
    TestEnvironment env;
    const QVariantMap account{{QStringLiteral("usercode"), QStringLiteral("BENCH")},
                              {QStringLiteral("money"), QStringLiteral("100000000")},
                              {QStringLiteral("pay_sms"), QStringLiteral("20")},
                              {QStringLiteral("pay_lms"), QStringLiteral("50")}};
    MessagePanelRight panel(nullptr, nullptr, account);
    QPlainTextEdit edit;
    ExcelMergeTab* tab = panel.tab2;
    tab->content_edit = &edit;
    panel.resize(900, 640);
    panel.show();
    panel.tab_widget->setCurrentIndex(1);
    set_modal_handler([](QDialog& dialog) -> int {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            box->buttons().first()->click();
            return box->result();
        }
        return QDialog::Rejected;
    });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("머지.xlsx"));
    if (!write_sheet(path)) {
        std::printf("could not write %s\n", qPrintable(path));
        return 1;
    }

    std::vector<Round> rounds;
    for (int r = 0; r < kRounds; ++r) {
        Round round;
        QElapsedTimer clock;
        QElapsedTimer since_turn;
        QTimer turns;
        QObject::connect(&turns, &QTimer::timeout,
                         [&] { round.stall_ms = std::max(round.stall_ms, since_turn.restart()); });
        bool done = false;
        const auto finished = QObject::connect(tab, &ExcelMergeTab::load_finished, [&] { done = true; });
        clock.start();
        tab->load_file(path);
        since_turn.start();
        turns.start(5);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        round.load_ms = clock.elapsed();
        turns.stop();
        QObject::disconnect(finished);

        clock.restart();
        tab->receiver_combo->setCurrentIndex(2);
        round.receiver_ms = clock.elapsed();
        round.rows = tab->model ? tab->model->rowCount() : 0;

        edit.setPlainText(QStringLiteral("안녕하세요 님, 이번 달 적립금은 원입니다."));
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(6);
        edit.setTextCursor(cursor);
        clock.restart();
        tab->handle_checkbox_click(0);
        edit.moveCursor(QTextCursor::End);
        tab->handle_checkbox_click(2);
        round.tick_ms = clock.elapsed();

        clock.restart();
        const MergeRecipients recipients = panel.get_tab2_recipients();
        round.merge_ms = clock.elapsed();
        round.messages = recipients.rows.size();

        ComposeValues compose;
        compose.panel_type = QStringLiteral("lms");
        compose.content = edit.toPlainText();
        compose.sender = QStringLiteral("01012345678");
        clock.restart();
        const QByteArray json = send_data_json(make_send_data(compose, recipients, false, false));
        round.json_ms = clock.elapsed();
        rounds.push_back(round);
        tab->clear_table();
    }

    const Round first = rounds.front();
    std::printf("100,000-row .xlsx in the merge tab, median of %d rounds (%d rows kept, %d messages)\n", kRounds,
                first.rows, first.messages);
    std::printf("  file chosen to sheet shown             %6lld ms (longest GUI stall %lld ms)\n",
                static_cast<long long>(median(rounds, &Round::load_ms)),
                static_cast<long long>(median(rounds, &Round::stall_ms)));
    std::printf("  receiver column checked                %6lld ms\n",
                static_cast<long long>(median(rounds, &Round::receiver_ms)));
    std::printf("  two columns ticked                     %6lld ms\n",
                static_cast<long long>(median(rounds, &Round::tick_ms)));
    std::printf("  100,000 messages with their recipients %6lld ms\n",
                static_cast<long long>(median(rounds, &Round::merge_ms)));
    std::printf("  send record as JSON                    %6lld ms\n",
                static_cast<long long>(median(rounds, &Round::json_ms)));
    set_modal_handler({});
    return 0;
}
