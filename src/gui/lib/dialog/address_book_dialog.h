#pragma once

#include "lib/addressbook.h"
#include "lib/func.h"
#include "lib/http_session.h"

#include <QDialog>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>

class CheckBoxHeader;
class KoreanLineEdit;
class LoadingOverlay;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The account's address book on the service: browsed page by page, searched, and handed to the
// recipient list by selectedRows, ticked contacts or the whole result; also saved as .xlsx.
class AddressBookDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddressBookDialog(const QVariantMap& user_data, QWidget* parent = nullptr);
    ~AddressBookDialog() override;

    // The limit of each group, search and export call, so a service that never answers cannot hold the
    // window for ever.
    static constexpr int REQUEST_TIMEOUT_MS = 30 * 1000;

    std::unique_ptr<HttpSession> session;
    QVariantMap user_data;
    QString usercode;
    int current_page = 1;
    qint64 total_pages = 1;
    int scale = ADDRESS_PAGE_SCALE;
    int timeout_ms = REQUEST_TIMEOUT_MS;

    QComboBox* main_category = nullptr;
    QComboBox* sub_category = nullptr;
    QRadioButton* radio_name = nullptr;
    QRadioButton* radio_phone = nullptr;
    KoreanLineEdit* search_input = nullptr;
    QPushButton* btn_search = nullptr;
    QTableWidget* table = nullptr;
    CheckBoxHeader* header = nullptr;
    QPushButton* btn_select_add = nullptr;
    QPushButton* btn_all_add = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_clear = nullptr;
    QComboBox* page_combo = nullptr;
    QLabel* total_label = nullptr;
    LoadingOverlay* loading = nullptr;

    // The search fields from the controls as they are now.
    AddressQuery current_query(int page, int page_scale) const;
    // Whether row's check box is ticked; set_row_checked ticks it.
    bool row_checked(int row) const;
    void set_row_checked(int row, bool checked);

signals:
    // The chosen contacts (phones as digits, no repeats), the valid mobile numbers found before
    // removing repeats, and the contacts examined.
    void selectedRows(const QVector<RecipientPair>& rows, int phone_count, int total_count);

public slots:
    void load_main_categories();
    void load_sub_categories();
    // Asks for `page` of the result the controls describe; "검색하기" starts again at page 1.
    void search_address_book(int page = 1);
    void on_page_changed(int index);
    void on_select_add_clicked();
    void on_all_add_clicked();
    void clear_table();
    void export_excel();
    void toggle_all_checkboxes(bool checked);

private:
    void build_ui();
    void populate_table(const ContactPage& result);
    // Puts the page list back on current_page after a page that could not be fetched.
    void select_page_entry(int page);
    void show_busy(bool busy);
    // Runs work on a thread of its own behind the overlay and waits for it, painting; the dialog is disabled
    // meanwhile, and "취소" stops the work at its next chunk or row. work must not touch a widget. False when
    // the user stopped it (whatever it got is then to be dropped); a failure it threw lands in *failure.
    bool run_behind_overlay(const std::function<void()>& work, QString* failure);
    std::optional<HttpReply> fetch_whole_result(const FormFields& fields, const HttpSession::DataSink& sink,
                                                QString* error);
    std::optional<QVector<AddressGroup>> fetch_groups(int type, const QString& groupcode, QString* error);
};
