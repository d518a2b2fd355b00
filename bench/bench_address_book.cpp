// How long the address book takes with 100,000 contacts against the local service: the first page, the
// whole result fetched and picked by "목록전체추가" (and its parts: the service's first piece, the reply on
// the wire, read as it arrives or once whole), the same reaching the recipient list through the "주소록"
// button, and the export of the whole result (its save dialog apart), each with its peak memory and the longest GUI
// stall. Without a local service named in the environment it starts its own. Figures only; nothing passes or fails.
#include "devserver_client.h"
#include "lib/dialog/address_book_dialog.h"
#include "config/cfg.h"
#include "lib/addressbook.h"
#include "lib/http_session.h"
#include "lib/modal.h"
#include "lib/mytable.h"
#include "test_support.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"

#include "bench_summary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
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
constexpr int kSmokeContacts = 300;

// The book's size and the rounds of each case: under --smoke few of both.
int book_size = kContacts;
bool smoke = false;
bool any_failed = false;

int round_count(int wanted)
{
    return smoke ? 1 : wanted;
}

// Rounds of run(), each timed with its peak memory and the longest GUI stall; an empty case when one fails.
bench::Case measure(int rounds, const std::function<bool()>& run)
{
    bench::Case c;
    for (int i = 0; i < rounds; ++i) {
        bench::MemoryProbe memory;
        bench::StallProbe stalls;
        memory.start();
        stalls.start();
        QElapsedTimer t;
        t.start();
        if (!run())
            return {};
        const double ms = double(t.nsecsElapsed()) / 1e6;
        c.add(ms, memory.peak_mb_above(), stalls.stop());
    }
    return c;
}

void print(bool summary, const char* name, const char* what, const bench::Case& c)
{
    if (c.ms.empty())
        any_failed = true;
    if (c.ms.empty() && (!summary || name[0]))
        std::printf("%s failed\n", name[0] ? name : what);
    else if (summary && name[0])
        bench::print_summary(name, c);
    else if (!summary)
        bench::print_detail(name, what, c, true);
    std::fflush(stdout);
}

// A local service of this program's own, for a run outside CTest: on a free port with its data in a
// temporary folder, its address and CA put into the environment as the fixture's server.env would.
class OwnService {
public:
    ~OwnService()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool start(QString* error)
    {
        const QString bin = QString::fromUtf8(TEVANO_DEVSERVER_PATH);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(bin, {QStringLiteral("--data"), data_.path(), QStringLiteral("--port"), QStringLiteral("0"),
                             QStringLiteral("--lifetime"), QStringLiteral("3600")});
        QString url, ca, log;
        QElapsedTimer waited;
        waited.start();
        while ((url.isEmpty() || ca.isEmpty()) && waited.elapsed() < 30000) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(1000)) {
                if (process_.state() == QProcess::NotRunning)
                    break;
                continue;
            }
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                log += line + QLatin1Char('\n');
                if (line.startsWith(QLatin1String("listening on ")))
                    url = line.mid(13);
                else if (line.startsWith(QLatin1String("ca ")))
                    ca = line.mid(3);
            }
        }
        if (url.isEmpty() || ca.isEmpty()) {
            *error = QStringLiteral("%1 did not start: %2%3").arg(bin, process_.errorString(), log);
            return false;
        }
        qputenv("TEVANO_HOME_URL", url.toUtf8());
        qputenv("TEVANO_DEV_CA", ca.toUtf8());
        qputenv("TEVANO_DEVSERVER_DATA", data_.path().toUtf8());
        qputenv("TEVANO_DEVSERVER_BIN", bin.toUtf8());
        return true;
    }

private:
    QTemporaryDir data_;
    QProcess process_;
};

} // namespace

int main(int argc, char** argv)
{
    const bool summary = bench::summary_requested(argc, argv);
    smoke = bench::smoke_requested(argc, argv);
    if (smoke)
        book_size = kSmokeContacts;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The client reads the service's address once, as it starts: with a service of its own, this program
    // runs itself again with the address in its environment.
    if (qEnvironmentVariableIsEmpty("TEVANO_HOME_URL")) {
        QCoreApplication core(argc, argv);
        OwnService own;
        QString error;
        if (!own.start(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QStringList args = QCoreApplication::arguments().mid(1);
        if (summary)
            args << QStringLiteral("--summary");
        if (smoke)
            args << QStringLiteral("--smoke");
        QProcess self;
        self.setProcessChannelMode(QProcess::ForwardedChannels);
        self.start(QCoreApplication::applicationFilePath(), args);
        self.waitForFinished(-1);
        return self.exitStatus() == QProcess::NormalExit ? self.exitCode() : 1;
    }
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
    options.contacts = book_size;
    const DevAccount account = server.create_account(options, QStringLiteral("bench"));
    if (account.userid.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.last_error()));
        return 1;
    }
    if (!summary)
        std::printf("account with %d contacts made in %lld ms\n", book_size, static_cast<long long>(seed.elapsed()));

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
    print(summary, "", "first page of 100,000 (검색하기)", measure(round_count(5), [&] {
              dialog.btn_search->click();
              return dialog.table->rowCount() == 15;
          }));

    // The parts of 목록전체추가 apart: the service's first byte, its whole reply on the wire, the same read and
    // picked as it arrives, and the reply read and picked once it is whole (what an unusual reply gets).
    const FormFields whole = address_search_fields(account.usercode, dialog.current_query(1, ADDRESS_WHOLE_SCALE));
    const auto streamed = [&](const HttpSession::DataSink& sink) {
        return http_post_taranfer(*dialog.session, HOME_URL + QStringLiteral("/flatformconn/diary.php"), whole,
                                  QString(), 600 * 1000, nullptr, nullptr, {}, sink);
    };
    print(summary, "", "diary.php: the whole result's first piece", measure(round_count(5), [&] {
              bool got = false;
              streamed([&](const QByteArray&, qint64, qint64) {
                  got = true;
                  return false;
              });
              return got;
          }));
    print(summary, "", "diary.php: the whole result as it arrives", measure(round_count(5), [&] {
              qint64 bytes = 0;
              const auto r = streamed([&](const QByteArray& piece, qint64, qint64) {
                  bytes += piece.size();
                  return true;
              });
              return r && r->status == 200 && bytes > 0;
          }));
    print(summary, "", "diary.php: the same read and picked as it arrives", measure(round_count(5), [&] {
              std::optional<RecipientPicker> picker;
              ContactReplyReader reader([&](qint64 total) { picker.emplace(int(total)); },
                                        [&](const ContactText& c) {
                                            picker->add(c.name, c.phone);
                                            return true;
                                        },
                                        [&] { picker.reset(); });
              const auto r = streamed([&](const QByteArray& piece, qint64, qint64) {
                  reader.feed(piece);
                  return true;
              });
              QString error;
              return r && reader.finish(r->status, &error) && picker->take().rows.size() == book_size;
          }));
    std::optional<HttpReply> reply;
    print(summary, "", "diary.php: the whole result fetched", measure(round_count(5), [&] {
              reply = http_post_taranfer(*dialog.session, HOME_URL + QStringLiteral("/flatformconn/diary.php"), whole);
              return reply && reply->status == 200;
          }));
    print(summary, "", "the fetched reply read and picked", measure(round_count(5), [&] {
              RecipientPicker picker(book_size);
              QString error;
              const auto total = read_contact_reply(
                  *reply, {},
                  [&](const ContactText& c) {
                      picker.add(c.name, c.phone);
                      return true;
                  },
                  &error);
              return total && picker.take().rows.size() == book_size;
          }));
    reply.reset();

    int picked = 0;
    QObject::connect(&dialog, &AddressBookDialog::selectedRows,
                     [&](const QVector<RecipientPair>& rows, int, int) { picked = rows.size(); });
    print(summary, "", "목록전체추가: fetch, read and pick 100,000", measure(round_count(3), [&] {
              picked = 0;
              dialog.btn_all_add->click();
              return picked == book_size;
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
    print(summary, "address_book_100k_to_list", "주소록 → 목록전체추가 → 100,000 rows in the list",
          measure(round_count(3), [&] {
              tab->clear_table();
              tab->btn_address->click();
              return tab->model->rowCount() == book_size;
          }));
    tab->clear_table();
    window.reset();
    set_modal_handler(plain);

    // The save dialog apart: what is built here is Qt's widget dialog, as only the offscreen platform has no
    // native one (the client on Windows gets the system's). The export is timed with the dialog answered
    // through the client's own file-dialog seam, so its stall is the client's own.
    print(summary, "", "엑셀저장's save dialog as the offscreen platform builds it", measure(round_count(3), [&] {
              FileDialogRequest request;
              request.parent = &dialog;
              request.title = QStringLiteral("주소록 엑셀 저장");
              request.proposed = export_path;
              request.filter = QStringLiteral("Excel Files (*.xlsx)");
              request.save = true;
              return choose_file(request) == export_path;
          }));
    const FileDialogAnswer answer(export_path);
    print(summary, "address_book_export_100k", "엑셀저장: fetch and write 100,000 rows", measure(round_count(3), [&] {
              QFile::remove(export_path);
              dialog.btn_export->click();
              return QFileInfo::exists(export_path);
          }));
    if (!summary)
        std::printf("exported workbook: %lld bytes\n", static_cast<long long>(QFileInfo(export_path).size()));
    return any_failed ? 1 : 0;
}
