#pragma once

#include "lib/service_call.h"

#include <QDialog>
#include <QString>
#include <QVector>

#include <memory>

class HttpSession;
class MessageDraft;
class QComboBox;
class QGridLayout;
class QLabel;
class StorageItemWidget;

// One saved message as the service lists it.
struct SavedMessage {
    QString mymsgcode;
    QString title;
    QString content;
};

// The account's saved messages, six cards a page; a card can be edited, deleted or put into the draft.
class StorageDialog : public QDialog {
    Q_OBJECT
public:
    // Loads page 1 before it returns.
    explicit StorageDialog(MessageDraft* draft);

    // The dialog's own session, without the login's cookie; the cards send through it too.
    std::shared_ptr<HttpSession> session;
    QString usercode;
    int current_page = 1;
    int items_per_page = 6;
    QVector<SavedMessage> all_items;
    int total_pages = 0;
    QComboBox* page_selector = nullptr;
    QLabel* totalnum = nullptr;
    QLabel* totalpage = nullptr;
    QGridLayout* grid_layout = nullptr;
    // Bound of each request of the dialog and its cards.
    int request_timeout_ms = kServiceCallTimeoutMs;

    MessageDraft* draft() const { return draft_; }
    QVector<StorageItemWidget*> cards() const { return cards_; }

public slots:
    void load_data();
    void show_page(int page_number);
    void change_page(int index);

private:
    MessageDraft* draft_ = nullptr;
    QVector<StorageItemWidget*> cards_;
};
