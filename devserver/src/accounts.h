#pragma once

#include "text_util.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Db;

struct Account {
    int64_t id = 0;
    std::string userid;
    std::string usercode;
    std::string company;
    int64_t money = 0; // hundredths of a won, like the prices
    int64_t pay_sms = 0;
    int64_t pay_lms = 0;
    int64_t pay_mms = 0;
    std::string email;
    std::string hp;
    bool disabled = false;
    std::string regdate;
    std::string lastlogin;

    int64_t price_of(int msgtype) const { return msgtype == 1 ? pay_sms : msgtype == 2 ? pay_lms : pay_mms; }
};

// What the admin command and the demo seed give a new account.
struct NewAccount {
    std::string userid;
    std::string password;
    std::string company = "테바노 고객";
    int64_t money = 100000000; // 1,000,000 won
    int64_t pay_sms = 2000;
    int64_t pay_lms = 5000;
    int64_t pay_mms = 20000;
    FieldList dealerinfo;
    std::vector<std::string> senders;
    std::string default_sender;                    // empty: the first sender
    std::vector<std::string> more_default_senders; // also marked default, as a service may have them
    std::vector<std::string> deny;
    bool disabled = false;
};

// Reseller flags every account has unless the wanted overrides them.
FieldList default_dealerinfo();

// Inserts the account, its reseller flags, sender numbers and deny list; returns the new account.
Account create_account(Db& db, const NewAccount& wanted);
std::optional<Account> find_account_by_userid(Db& db, const std::string& userid);
std::optional<Account> find_account_by_usercode(Db& db, const std::string& usercode);
std::optional<Account> find_account_by_id(Db& db, int64_t id);
// Returns the account when the password matches; the hash is compared in constant time.
std::optional<Account> check_login(Db& db, const std::string& userid, const std::string& password);
void set_password(Db& db, int64_t account_id, const std::string& password);
void set_money(Db& db, int64_t account_id, int64_t money);
void touch_lastlogin(Db& db, int64_t account_id);

FieldList dealerinfo_of(Db& db, int64_t account_id);

struct Sender {
    std::string phone;
    bool is_default = false;
};
std::vector<Sender> senders_of(Db& db, int64_t account_id);
bool is_registered_sender(Db& db, int64_t account_id, const std::string& digits);

// Sessions behind the PHPSESSID cookie.
std::string create_session(Db& db, int64_t account_id);
std::optional<int64_t> session_account(Db& db, const std::string& sid);
// The userid of the live session sid names, without counting this look-up as a use of it.
std::optional<std::string> session_userid(Db& db, const std::string& sid);
