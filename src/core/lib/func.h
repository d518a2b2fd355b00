#pragma once

#include "lib/http_session.h"

#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

// Full path of the application-data subfolder `dir`, created with its parents when missing.
QString get_appdata_dir(const QString& dir);

// The resource folder (beside the program when it carries img/ and font/, else the working folder)
// joined with relative_path.
QString resource_path(const QString& relative_path);

// resource_path with forward slashes, as style sheets' url() wants it on every platform.
QString resource_style_path(const QString& relative_path);

// Opens HOME_URL + url in the user's default browser.
void open_webpage(const QString& url);

QString format_phone_number(const QString& phone);
// The 3-4-4 mobile form, or "not_mobile".
QString isMobile(QStringView phone);
inline QString isMobile(const QString& phone)
{
    return isMobile(QStringView(phone));
}
enum class MobileScan { Mobile, NotMobile, Unsure };
// isMobile without making a string: Mobile with the 11 digits of the 3-4-4 form in *number, NotMobile, or
// Unsure for a phone written with digits of another script, which only isMobile decides.
MobileScan mobile_number(QStringView phone, quint64* number);
using RecipientPair = QPair<QString, QString>; // (name, phone)
QVector<RecipientPair> get_unique_numbers(const QVector<RecipientPair>& data);

// The numbers seen so far, told apart by their digits as written (what get_unique_numbers keys on). Up to
// 18 ASCII digits are held as one integer in an open-addressing table, anything else as text.
class SeenNumbers {
public:
    explicit SeenNumbers(int expected = 0);
    // True the first time phone's digits come; *digits (when given) gets them.
    bool first_time(QStringView phone, QString* digits = nullptr);
    // first_time for a number of 11 ASCII digits, given as their value.
    bool first_time_mobile(quint64 number);

private:
    bool insert_key(quint64 key);

    std::vector<quint64> table_; // 0: free
    size_t used_ = 0;
    QSet<QString> other_;
};

// The User-Agent header every request to the service carries.
HeaderList service_headers();

// The shared form POST: with filepath, a multipart POST carrying it as the part "msgfile". timeout_ms bounds
// the connection and each wait for data (600 s unless a caller needs a shorter limit). A transport failure
// is logged and, with error, described there; outcome_unknown tells whether the request had begun to go out
// (HttpSession::post_form). should_stop abandons a form POST that only reads; on_data takes a form POST's
// reply as it arrives.
std::optional<HttpReply> http_post_taranfer(HttpSession& session, const QString& url, const FormFields& payload,
                                            const QString& filepath = QString(), int timeout_ms = 600 * 1000,
                                            QString* error = nullptr, bool* outcome_unknown = nullptr,
                                            const HttpSession::StopCheck& should_stop = {},
                                            const HttpSession::DataSink& on_data = {});

// The characters of text that have no EUC-KR form, each once, in order of appearance; the service cannot
// send them by text message (emoji, accented letters, several of the picker's symbols).
QStringList unsendable_chars(const QString& text);
// The warning for a text holding such characters, naming them; "" when text can be sent.
QString unsendable_text_warning(const QString& text);
// Texts of numbered rows (row numbers from 1), as a send carries them.
struct NumberedText {
    int row = 0;
    QString text;
};
// The warning for rows whose text holds such characters, naming the rows and their characters after
// lead; "" when every row can be sent.
QString unsendable_rows_warning(const QString& lead, const QVector<NumberedText>& rows);
// Whether a change of a field brought a character that cannot be sent: text holds one more often than
// *seen, the field's previous occurrences, recorded. *seen becomes text's.
bool adds_unsendable(const QString& text, QStringList* seen);
