#pragma once

#include "lib/func.h"
#include "lib/http_session.h"
#include "lib/json_scan.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <optional>
#include <string_view>

// The service's address book as the dialog meets it: the request fields, the readers of the group and
// contact replies, the picking of recipients and the export.

// A group as the service lists it.
struct AddressGroup {
    QString groupcode;
    QString groupname;
    QString usercount;
    // The list entry: the name directly followed by the count in parentheses.
    QString label() const { return groupname + QLatin1Char('(') + usercount + QLatin1Char(')'); }
};

// A contact as the service lists it; absent fields are "".
struct AddressContact {
    QString parentname;
    QString midname;
    QString name;
    QString phone;
    QString memo1;
    QString memo2;
};

// One search reply: the contacts of the page and the size of the whole result.
struct ContactPage {
    qint64 total = 0;
    QVector<AddressContact> info;
};

// What the search row asks for.
struct AddressQuery {
    QString toptree; // "" for every top group
    QString midtree; // "" for every sub group
    QString keyword; // as typed
    QString field;   // "name" or "phone"
    int page = 1;    // from 1
    int scale = 15;  // rows per page
};

// The rows per page, and the scale that fetches a whole result in one reply.
constexpr int ADDRESS_PAGE_SCALE = 15;
constexpr int ADDRESS_WHOLE_SCALE = 1000000;
// The largest result a reply may announce: a million pages.
constexpr qint64 ADDRESS_MAX_TOTAL = 15000000;

FormFields address_group_fields(const QString& usercode, int type, const QString& groupcode = QString());
FormFields address_search_fields(const QString& usercode, const AddressQuery& query);

// Read a reply of group.php / diary.php. Only status 200 with `code` 200 counts; a refusal gives the
// service's msg in *error (and *service_msg when given).
std::optional<QVector<AddressGroup>> parse_group_reply(const HttpReply& reply, QString* error);
std::optional<ContactPage> parse_contact_reply(const HttpReply& reply, QString* error, QString* service_msg = nullptr);

// A contact's fields as UTF-8, valid only during the call that hands them over; absent fields are "".
struct ContactText {
    std::string_view parentname;
    std::string_view midname;
    std::string_view name;
    std::string_view phone;
    std::string_view memo1;
    std::string_view memo2;
};
// Reads a diary.php reply as parse_contact_reply does, but hands each contact to `each` in order instead of
// building the whole result, which 100,000 contacts need: on_total (when given) gets the total first, and
// `each` returning false ends the reading there. The total, or nullopt with *error.
std::optional<qint64> read_contact_reply(const HttpReply& reply, const std::function<void(qint64)>& on_total,
                                         const std::function<bool(const ContactText&)>& each, QString* error);

// read_contact_reply for a reply taken as it arrives: feed() gets each piece of the body and hands on the
// contacts it completes, so the reading keeps up with the download. A body it does not take as it comes (a
// refusal, an unusual shape, text it leaves to a full parser) is read whole by read_contact_reply in finish(),
// after `restart` has told the caller to drop what it was handed: every reply gets the same answer either way.
class ContactReplyReader {
public:
    ContactReplyReader(std::function<void(qint64)> on_total, std::function<bool(const ContactText&)> each,
                       std::function<void()> restart);
    void feed(const QByteArray& piece);
    // After the last piece: the total, or nullopt with *error, as read_contact_reply gives them.
    std::optional<qint64> finish(int status, QString* error);

private:
    enum class State { Begin, HeadFirst, HeadNext, InfoFirst, InfoNext, AfterInfo, End };
    void read_on();
    json_scan::Step read_unit(const char*& p, const char* end);
    json_scan::Step expect_then(const char*& p, const char* end, char c, State next);
    json_scan::Step head_member(const char*& p, const char* end);
    json_scan::Step contact(const char*& p, const char* end);

    std::function<void(qint64)> on_total_;
    std::function<bool(const ContactText&)> each_;
    std::function<void()> restart_;
    QByteArray body_;
    int pos_ = 0;         // where the next unread unit begins
    qint64 next_try_ = 0; // the size of body_ that an unfinished unit waits for; past int near 1 GiB
    State state_ = State::Begin;
    bool refused_ = false;
    bool handing_ = true; // until each_ declines
    QJsonObject head_;
    qint64 total_ = 0;
    std::array<std::string, 8> scratch_;
};

// Page arithmetic of a result: pages of `scale` rows, rounded up (0 for an empty result), and the
// number of the first row of `page` when rows are numbered downward from total.
qint64 page_count(qint64 total, int scale);
qint64 first_row_number(qint64 total, int page, int scale);

// The mobile recipients among (name, phone) candidates, without repeats.
struct PickedRecipients {
    QVector<RecipientPair> rows; // phones as bare digits, first of each number kept
    int valid = 0;               // mobile numbers before removing repeats
    int examined = 0;
};
PickedRecipients pick_recipients(const QVector<RecipientPair>& candidates);

// pick_recipients one candidate at a time, for candidates read straight from a reply.
class RecipientPicker {
public:
    explicit RecipientPicker(int expected = 0);
    void add(const QString& name, QStringView phone);
    // name and phone in UTF-8; the name becomes a string only when its number is kept.
    void add(std::string_view name, std::string_view phone);
    PickedRecipients take() { return std::move(out_); }

private:
    template <typename Name> void add_named(const Name& name, QStringView phone);

    SeenNumbers seen_;
    PickedRecipients out_;
};

// The export's file name: ".xlsx" appended unless the name already ends so, in any letter case.
QString xlsx_file_name(const QString& chosen);

// The seven headers of the export and its rows: the number counts down from total, the phone is in its
// written form.
QStringList address_export_headers();
QVector<QVariantList> address_export_rows(const ContactPage& page);
// The export of a whole result straight from its reply, as write_xlsx would write address_export_rows of it.
// *read tells whether the reply could be read (the failure is then the file's).
bool write_address_export(const QString& path, const HttpReply& reply, bool* read, QString* error);
// The same for a reply written out as it arrives: fetch sends the request, hands each piece of the reply to
// its sink and gives the reply's status, or nullopt with *error when there is no reply. A stop (stop_point)
// ends the download and throws WorkStopped once it has ended.
using ReplyFetch = std::function<std::optional<int>(const HttpSession::DataSink& sink)>;
bool write_address_export(const QString& path, const ReplyFetch& fetch, bool* read, QString* error);
