// How long the address book takes with 100,000 contacts against the local service: the first page, the
// whole result fetched and picked by "목록전체추가", the same reaching the recipient list through the
// "주소록" button, and the export of the whole result. Figures only; nothing here passes or fails on time.
#include "devserver_client.h"
#include "lib/dialog/address_book_dialog.h"
#include "lib/http_session.h"
#include "lib/modal.h"
#include "lib/mytable.h"
#include "test_support.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kContacts = 100000;

struct Figures {
    qint64 best = -1;
    qint64 median = -1;
};

Figures measure(int rounds, const std::function<bool()>& run)
{
    std::vector<qint64> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return {};
        times.push_back(t.elapsed());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

void print(const char* what, const Figures& f)
{
    if (f.best < 0)
        std::printf("%-46s failed\n", what);
    else
        std::printf("%-46s best %6lld ms, median %6lld ms\n", what, static_cast<long long>(f.best),
                    static_cast<long long>(f.median));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    apply_style_sheet(app);
    TestEnvironment env;
    DevServerClient server;
    if (!server.available()) {
        std::fprintf(stderr, "local service not configured: %s\n", qPrintable(server.missing()));
        return 1;
    }
    QElapsedTimer seed;
    seed.start();
    DevAccountOptions options;
    options.contacts = kContacts;
    const DevAccount account = server.create_account(options, QStringLiteral("bench"));
    if (account.userid.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.last_error()));
        return 1;
    }
    std::printf("account with %d contacts made in %lld ms\n", kContacts, static_cast<long long>(seed.elapsed()));

    QTemporaryDir out;
    const QString export_path = out.filePath(QStringLiteral("주소록.xlsx"));
    set_modal_handler([&](QDialog& d) -> int {
        if (auto* fd = qobject_cast<QFileDialog*>(&d)) {
            fd->selectFile(export_path);
            return QDialog::Accepted;
        }
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            box->buttons().first()->click();
        return QDialog::Accepted;
    });

    AddressBookDialog dialog(QVariantMap{{QStringLiteral("usercode"), account.usercode}});
    print("first page of 100,000 (검색하기)", measure(5, [&] {
              dialog.btn_search->click();
              return dialog.table->rowCount() == 15;
          }));

    int picked = 0;
    QObject::connect(&dialog, &AddressBookDialog::selectedRows,
                     [&](const QVector<RecipientPair>& rows, int, int) { picked = rows.size(); });
    print("목록전체추가: fetch, read and pick 100,000", measure(3, [&] {
              picked = 0;
              dialog.btn_all_add->click();
              return picked == kContacts;
          }));

    // The whole book through the recipient list's own button, until every row is in its model.
    QVariantMap record{
        {QStringLiteral("usercode"), account.usercode},      {QStringLiteral("userid"), account.userid},
        {QStringLiteral("company"), QStringLiteral("벤치")}, {QStringLiteral("money"), QStringLiteral("100000000")},
        {QStringLiteral("pay_sms"), QStringLiteral("20")},   {QStringLiteral("pay_lms"), QStringLiteral("50")},
        {QStringLiteral("pay_mms"), QStringLiteral("200")},  {QStringLiteral("defaultmenu"), QStringLiteral("sms")},
        {QStringLiteral("dealerinfo"), QVariantMap{}}};
    auto window = std::make_unique<MainWindow>(record, std::make_shared<HttpSession>());
    window->show();
    QApplication::processEvents();
    GeneralSendTab* tab = window->main_content->right_panel->tab1;
    const ModalHandler plain = set_modal_handler([&](QDialog& d) -> int {
        if (auto* book = qobject_cast<AddressBookDialog*>(&d)) {
            book->btn_all_add->click();
            return QDialog::Rejected;
        }
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            box->buttons().first()->click();
        return QDialog::Accepted;
    });
    print("주소록 → 목록전체추가 → 100,000 rows in the list", measure(3, [&] {
              tab->clear_table();
              tab->btn_address->click();
              return tab->model->rowCount() == kContacts;
          }));
    tab->clear_table();
    window.reset();
    set_modal_handler(plain);

    print("엑셀저장: fetch and write 100,000 rows", measure(3, [&] {
              QFile::remove(export_path);
              dialog.btn_export->click();
              return QFileInfo::exists(export_path);
          }));
    std::printf("exported workbook: %lld bytes\n", static_cast<long long>(QFileInfo(export_path).size()));
    return 0;
}
