/*
 * Fetches one page of saved messages at a time from the service and shows each as a card in a
 * three-column grid. The constructor builds the controls and loads the first page; later loads
 * come from the page list or from a card after a delete. load_data is the centre: it posts
 * current_page, checks the reply, then replaces all_items, the page list, the totals and the cards
 * together. A failed load returns before any of these change, so the earlier cards stay on screen.
 * The session, account code and timeout held here also serve the cards' own requests.
 */
#include "lib/dialog/storage_dialog.h"

#include "config/logger.h"
#include "lib/dialog/storage_item_widget.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "lib/message_draft.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>

namespace {

constexpr int kColumns = 3;

// A key of the list reply as text: the service writes numbers either way.
std::optional<QString> text_of(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = obj.value(key);
    if (v.isString())
        return v.toString();
    // JSON numbers arrive as doubles. Fixed notation without decimals keeps a code such as
    // 12345678 whole, where the default format would give 1.23457e+07.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'f', 0);
    // A missing key, null or a boolean ends here, which differs from an empty string: that counts
    // as present.
    return std::nullopt;
}

// items holds the entries of one page, while total is the service's count for the whole list and
// sets the number of pages.
struct ListPage {
    QVector<SavedMessage> items;
    qint64 total = 0;
};

// The page of a "list" reply; nullopt with *error when a key is missing or `total` is not a whole number.
std::optional<ListPage> list_page(const QJsonObject& reply, QString* error)
{
    ListPage page;
    const QJsonValue info = reply.value(QStringLiteral("info"));
    const QJsonValue total = reply.value(QStringLiteral("total"));
    if (!info.isArray()) {
        *error = QStringLiteral("info 없음");
        return std::nullopt;
    }
    bool ok = false;
    if (total.isDouble()) {
        // The round trip through qint64 exposes fractions: 12.0 comes back equal and passes, 12.5
        // comes back as 12 and fails.
        ok = total.toDouble() >= 0 && total.toDouble() == double(qint64(total.toDouble()));
        page.total = qint64(total.toDouble());
    } else if (total.isString()) {
        // Surrounding spaces are accepted, so " 12 " gives 12. Text with other characters leaves
        // ok false, and "-1" parses but is turned down by the next line.
        page.total = total.toString().trimmed().toLongLong(&ok);
        ok = ok && page.total >= 0;
    }
    if (!ok) {
        *error = QStringLiteral("total이 수가 아님");
        return std::nullopt;
    }
    for (const QJsonValue& entry : info.toArray()) {
        const QJsonObject obj = entry.toObject();
        const auto code = text_of(obj, QStringLiteral("mymsgcode"));
        const auto title = text_of(obj, QStringLiteral("title"));
        const auto content = text_of(obj, QStringLiteral("content"));
        // One incomplete entry rejects the whole page, including the entries already read. An
        // entry that is not an object becomes an empty one in toObject and fails here as well.
        if (!code || !title || !content) {
            *error = QStringLiteral("보관 문자의 mymsgcode, title 또는 content 없음");
            return std::nullopt;
        }
        page.items.push_back({*code, *title, *content});
    }
    return page;
}

} // namespace

// A null draft is allowed: the dialog then has no parent and an empty usercode.
StorageDialog::StorageDialog(MessageDraft* draft)
    : QDialog(draft ? draft->draft_widget() : nullptr), session(std::make_shared<HttpSession>()),
      usercode(draft ? draft->draft_usercode() : QString()), draft_(draft)
{
    setObjectName(QStringLiteral("storage_dialog"));
    setWindowTitle(QStringLiteral("Tevano 문자 보관함"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(800, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(0);

    grid_layout = new QGridLayout;
    grid_layout->setSpacing(5);
    grid_layout->setContentsMargins(10, 0, 10, 0);
    grid_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addLayout(grid_layout, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(18, 3, 18, 3);
    totalnum = new QLabel(QStringLiteral("총 1 개"), this);
    totalnum->setObjectName(QStringLiteral("totalnum"));
    bar->addWidget(totalnum);
    bar->addStretch();
    page_selector = new QComboBox(this);
    page_selector->setObjectName(QStringLiteral("page_selector"));
    page_selector->setProperty("role", QStringLiteral("small_list"));
    page_selector->setFixedHeight(20);
    bar->addWidget(page_selector);
    bar->addWidget(new QLabel(QStringLiteral(" / "), this));
    totalpage = new QLabel(QStringLiteral("전체 1"), this);
    totalpage->setObjectName(QStringLiteral("totalpage"));
    bar->addWidget(totalpage);
    layout->addLayout(bar);

    connect(page_selector, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &StorageDialog::change_page);
    load_data();
}

void StorageDialog::load_data()
{
    const QString failed = QStringLiteral("문자 보관함 목록 불러오기 실패");
    // A page emptied by a delete sends the load back a page; each step back is one more request.
    while (true) {
        const ServiceReply reply = post_service_call(*session, QStringLiteral("/flatformconn/mymsg.php"),
                                                     {{QStringLiteral("mode"), QStringLiteral("list")},
                                                      {QStringLiteral("page"), QString::number(current_page)},
                                                      {QStringLiteral("scale"), QString::number(items_per_page)},
                                                      {QStringLiteral("usercode"), usercode}},
                                                     request_timeout_ms);
        // Any HTTP status other than 200 ends here with the warning alone. Status 0 goes on, so
        // that its error text reaches the log below.
        if (reply.status != 0 && reply.status != 200) {
            show_custom_warning(failed);
            return;
        }
        // Starts as the call's own error; list_page overwrites it when there was a reply to read
        // but its keys were wrong.
        QString error = reply.error;
        std::optional<ListPage> page;
        // The list reply's code is not read: the page is in its keys.
        if (reply.outcome == ServiceReply::Outcome::Ok || reply.outcome == ServiceReply::Outcome::Refused)
            page = list_page(reply.object, &error);
        if (!page) {
            log_error(QStringLiteral("문자 보관함 목록 불러오기 실패: ") + error);
            // A failure is never silent: a short list would pass for all that is saved.
            show_custom_warning(failed);
            return;
        }
        // If the last card of page 3 was deleted, page 3 comes back empty and page 2 is asked for.
        // An empty page 1 is accepted as an empty list, so the stepping back ends there.
        if (page->items.isEmpty() && current_page > 1) {
            --current_page;
            continue;
        }
        all_items = page->items;
        // Rounds up: with 6 a page, 12 messages give 17 / 6 = 2 pages, 13 give 18 / 6 = 3, and
        // none give 0.
        total_pages = int((page->total + items_per_page - 1) / items_per_page);
        {
            // Clearing, filling and selecting would each change the current index and run
            // change_page, which would start another load from inside this one. The blocker holds
            // the signals back until the end of this block.
            const QSignalBlocker blocker(page_selector);
            page_selector->clear();
            for (int i = 1; i <= total_pages; ++i)
                page_selector->addItem(QStringLiteral("%1 페이지").arg(i));
            page_selector->setCurrentIndex(current_page - 1);
        }
        totalpage->setText(QStringLiteral("전체 %1").arg(total_pages));
        totalnum->setText(QStringLiteral("총 %1 건").arg(page->total));
        show_page(current_page);
        return;
    }
}

void StorageDialog::show_page(int /*page_number*/)
{
    // The service did the paging: every entry of the reply is a card. A card may be what asked for the
    // reload, so the old ones go once control is back in the event loop.
    for (StorageItemWidget* card : cards_) {
        grid_layout->removeWidget(card);
        // Deletion comes later, so the card is hidden now and does not show beneath the new ones.
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    for (int i = 0; i < all_items.size(); ++i) {
        auto* card = new StorageItemWidget(all_items.at(i), this);
        // Cards fill the grid row by row: the fourth, i = 3, lands in row 1, column 0.
        grid_layout->addWidget(card, i / kColumns, i % kColumns);
        cards_.push_back(card);
    }
}

void StorageDialog::change_page(int index)
{
    // A combo box reports -1 when it has no current entry, which is not a page to load.
    if (index < 0)
        return;
    current_page = index + 1;
    load_data();
}
