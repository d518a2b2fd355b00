/*
 * Fills a database with made-up but repeatable data: a demo account, generated contacts, saved
 * messages, charge orders and sub-users. Rows are picked from fixed sample lists by index
 * arithmetic, so a given position yields the same name, phone and memo on each run, while group
 * codes and some timestamps differ. Contacts are spread by first making groups, then reading them
 * back as a list of slots and walking that list round and round. The public functions write inside
 * their own transactions, and seed_demo calls two of them after committing its own.
 */
#include "seed.h"

#include "accounts.h"
#include "db.h"
#include "text_util.h"

#include <vector>

namespace {

// The loops below use the sizes of these lists as plain numbers: 15 family names, 20 given names
// and 8 memos. Removing an entry without changing the matching modulus would read past the end of
// the array.
const char* family_names[] = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임", "한", "오", "서", "신", "권"};
const char* given_names[] = {"민준", "서연", "도윤", "하은", "시우", "지우", "예준", "수아", "주원", "지호",
                             "서윤", "하준", "지민", "은우", "유진", "현우", "채원", "건우", "다은", "준서"};
// The empty entries at positions 0 and 5 give some contacts no memo, so two of every eight rows
// show that case.
const char* memos[] = {"", "VIP 고객", "2023 행사 참석", "재방문", "문자 수신 동의", "", "소개 고객", "상담 예정"};

struct MsgSample {
    const char* title;
    const char* content;
};

// An empty title is a deliberate case here: the sixth sample is stored with no title. Texts
// holding [이름] carry the placeholder that text_for_recipient replaces.
const MsgSample saved_samples[] = {
    {"신규 가입 환영", "[테바노] 회원가입을 환영합니다. 첫 구매 시 10% 할인 쿠폰을 드립니다."},
    {"정기 휴무 안내", "매주 월요일은 정기 휴무입니다. 이용에 참고 부탁드립니다."},
    {"예약 확인", "[이름]님, 내일 오후 2시 예약이 확인되었습니다. 변경은 매장으로 연락 주세요."},
    {"배송 출발", "주문하신 상품이 오늘 출발했습니다. 1~2일 내 도착 예정입니다."},
    {"설 연휴 인사", "새해 복 많이 받으세요. 설 연휴 기간(2/9~2/12)에는 배송이 쉬어갑니다."},
    {"", "오늘 하루도 좋은 하루 보내세요!"},
    {"이벤트 당첨", "축하합니다! [이름]님께서 3월 이벤트에 당첨되셨습니다. 마이페이지에서 확인하세요."},
    {"결제 완료", "결제가 정상적으로 완료되었습니다. 이용해 주셔서 감사합니다."},
    {"회의 공지", "이번 주 금요일 오전 10시 본사 3층 회의실에서 월례 회의가 있습니다.\n참석 부탁드립니다."},
    {"포인트 소멸 예정", "보유 포인트 중 3,000P가 이번 달 말 소멸 예정입니다. 기간 내 사용해 주세요."},
    {"매장 이전", "저희 매장이 4월 1일부터 강남구 테헤란로 123으로 이전합니다.\n많은 방문 바랍니다."},
    {"설문 요청", "서비스 개선을 위한 간단한 설문에 참여해 주시면 커피 쿠폰을 드립니다."},
    {"감사 인사", "항상 저희 테바노를 이용해 주셔서 진심으로 감사드립니다."},
};

// Returns the new row's id so the caller can pass it as the parent of sub groups. A null parent
// makes a top group. The code column is unique across accounts, so a random code that is already
// taken makes the insert fail.
int64_t insert_group(Db& db, int64_t account_id, const std::string& name, std::optional<int64_t> parent)
{
    db.prepare("INSERT INTO groups(account_id, code, parent_id, name) VALUES(?, ?, ?, ?)")
        .bind(1, account_id)
        .bind(2, "G" + random_hex(6))
        .bind_optional(3, parent)
        .bind(4, name)
        .run();
    // Must directly follow the insert, since another insert on this connection would change the
    // value.
    return db.last_insert_id();
}

void insert_contact(Db& db, int64_t account_id, std::optional<int64_t> top, std::optional<int64_t> mid,
                    const std::string& name, const std::string& phone, const std::string& memo1,
                    const std::string& memo2)
{
    db.prepare(
          "INSERT INTO contacts(account_id, top_id, mid_id, name, phone, memo1, memo2) VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bind(1, account_id)
        .bind_optional(2, top)
        .bind_optional(3, mid)
        .bind(4, name)
        .bind(5, phone)
        .bind(6, memo1)
        .bind(7, memo2)
        .run();
}

// Where a contact is filed. A mid without a top does not occur: group_slots and add_contact set
// mid only beside a top.
struct GroupPair {
    std::optional<int64_t> top;
    std::optional<int64_t> mid;
};

// Every (top, sub) pair of the account plus top groups alone and "no group".
std::vector<GroupPair> group_slots(Db& db, int64_t account_id)
{
    // The first slot is "no group", so the list is never empty and callers can take an index
    // modulo its size.
    std::vector<GroupPair> slots{{std::nullopt, std::nullopt}};
    // The left join gives one row for each sub group, and one row with a null m.id for a top group
    // without any. The default groups therefore give six slots: none, 고객 with each of its two
    // subs, 직원 with each of its two, and 거래처 alone.
    auto st = db.prepare("SELECT t.id, m.id FROM groups t LEFT JOIN groups m ON m.parent_id = t.id "
                         "WHERE t.account_id = ? AND t.parent_id IS NULL ORDER BY t.id, m.id");
    st.bind(1, account_id);
    while (st.step()) {
        GroupPair p{st.int64(0), std::nullopt};
        if (!st.is_null(1))
            p.mid = st.int64(1);
        slots.push_back(p);
    }
    return slots;
}

void make_default_groups(Db& db, int64_t account_id)
{
    const int64_t customers = insert_group(db, account_id, "고객", std::nullopt);
    insert_group(db, account_id, "VIP", customers);
    insert_group(db, account_id, "일반", customers);
    const int64_t staff = insert_group(db, account_id, "직원", std::nullopt);
    insert_group(db, account_id, "영업팀", staff);
    insert_group(db, account_id, "개발팀", staff);
    insert_group(db, account_id, "거래처", std::nullopt);
}

} // namespace

// The account is the marker for "already seeded": when it is found, nothing else is checked or
// added.
bool seed_demo(Db& db, const std::string& password)
{
    if (find_account_by_userid(db, demo_userid))
        return false;
    NewAccount wanted;
    wanted.userid = demo_userid;
    wanted.password = password;
    wanted.company = "테바노 데모";
    wanted.money = 500000000; // 5,000,000 won: 250,000 SMS at 20 won
    // Prices use the same unit as money, hundredths of a won, so 2000 is 20 won, 5000 is 50 won
    // and 20000 is 200 won.
    wanted.pay_sms = 2000;
    wanted.pay_lms = 5000;
    wanted.pay_mms = 20000;
    wanted.senders = {"01012345678", "0215880000"};
    // The last number belongs to the contact made at i = 7 below, which gives the address book a
    // denied entry.
    wanted.deny = {"01099990001", "01099990002", "01099990003", "01055550007"};
    const Account demo = create_account(db, wanted);

    Transaction tx(db);
    make_default_groups(db, demo.id);
    const auto slots = group_slots(db, demo.id);
    // 40 contacts, among them a landline, an old 10-digit mobile, a nameless one and a denied one.
    for (int i = 0; i < 40; ++i) {
        // Since 7 and 20 share no factor, the name pair repeats only after 60 contacts, so the 40
        // names differ. For i = 1 it is 이 with given name 7, giving 이수아.
        std::string name = std::string(family_names[i % 15]) + given_names[(i * 7) % 20];
        // The padding keeps 11 digits on both sides of ten: i = 7 gives 01055550007 and i = 12
        // gives 01055550012.
        std::string phone = "0105555" + std::string(i < 10 ? "000" : "00") + std::to_string(i);
        if (i == 3)
            phone = "0212345678";
        if (i == 11)
            phone = "0111234567";
        if (i == 17)
            name.clear();
        const GroupPair& g = slots[static_cast<size_t>(i) % slots.size()];
        insert_contact(db, demo.id, g.top, g.mid, name, phone, memos[i % 8], i % 5 == 0 ? "단골" : "");
    }
    tx.commit();
    // These two open their own transactions, so they come after the commit above. Thirteen is the
    // number of samples, so each is saved once.
    add_saved_messages(db, demo.id, 13);
    add_sample_history(db, demo.id);
    return true;
}

// Numbering starts at 0 on each call, so a second call repeats the same names and phones as
// further rows. A count of zero or less adds no contacts but still makes the default groups when
// there are none.
void load_contacts(Db& db, int64_t account_id, int64_t count)
{
    Transaction tx(db);
    auto probe = db.prepare("SELECT COUNT(*) FROM groups WHERE account_id = ?");
    probe.bind(1, account_id);
    probe.step();
    const bool has_groups = probe.int64(0) > 0;
    // Ends the read before rows are inserted into the same table.
    probe.reset();
    if (!has_groups)
        make_default_groups(db, account_id);
    const auto slots = group_slots(db, account_id);
    for (int64_t i = 0; i < count; ++i) {
        // The given name moves on after each round of 15 family names, which gives 300 different
        // names before they repeat. For i = 16 it is 이서연.
        const std::string name = std::string(family_names[i % 15]) + given_names[(i / 15) % 20];
        // The modulus keeps at most 8 digits, so the padding count below cannot go under zero. For
        // i = 123 the phone becomes 01000000123.
        std::string digits = std::to_string(i % 100000000);
        digits.insert(0, 8 - digits.size(), '0');
        const GroupPair& g = slots[static_cast<size_t>(i % static_cast<int64_t>(slots.size()))];
        insert_contact(db, account_id, g.top, g.mid, name, "010" + digits, memos[i % 8], "");
    }
    tx.commit();
}

namespace {

// Finds a group by name under one parent, or makes it. The same name under another parent is a
// different group.
int64_t group_named(Db& db, int64_t account_id, const std::string& name, std::optional<int64_t> parent)
{
    // IS rather than = is needed for top groups: in SQL, = never matches a null, so a top group
    // would be made anew on each call.
    auto st = db.prepare("SELECT id FROM groups WHERE account_id = ? AND name = ? AND parent_id IS ?");
    st.bind(1, account_id).bind(2, name).bind_optional(3, parent);
    if (st.step())
        return st.int64(0);
    st.reset();
    return insert_group(db, account_id, name, parent);
}

} // namespace

void add_contact(Db& db, int64_t account_id, const std::string& top, const std::string& mid, const std::string& name,
                 const std::string& phone, const std::string& memo1, const std::string& memo2)
{
    Transaction tx(db);
    std::optional<int64_t> top_id, mid_id;
    if (!top.empty())
        top_id = group_named(db, account_id, top, std::nullopt);
    // The sub group is looked up under the top group just resolved; with no top group its name is
    // ignored.
    if (top_id && !mid.empty())
        mid_id = group_named(db, account_id, mid, top_id);
    insert_contact(db, account_id, top_id, mid_id, name, phone, memo1, memo2);
    tx.commit();
}

void add_saved_messages(Db& db, int64_t account_id, int count)
{
    Transaction tx(db);
    const int samples = static_cast<int>(sizeof saved_samples / sizeof saved_samples[0]);
    for (int i = 0; i < count; ++i) {
        const MsgSample& s = saved_samples[i % samples];
        std::string title = s.title;
        // Rounds after the first get a number so titles stay distinct: with 13 samples, i = 13 is
        // saved as "신규 가입 환영 2". An empty title stays empty.
        if (i >= samples && !title.empty())
            title += " " + std::to_string(i / samples + 1);
        db.prepare("INSERT INTO mymsgs(account_id, title, content, created) VALUES(?, ?, ?, ?)")
            .bind(1, account_id)
            .bind(2, title)
            .bind(3, s.content)
            .bind(4, local_timestamp())
            .run();
    }
    tx.commit();
}

// The orders have fixed dates and statuses covering paid, waiting and cancelled. Calling this
// again for the same account adds the orders again, while OR IGNORE with the unique (account_id,
// subid) keeps each sub-user once.
void add_sample_history(Db& db, int64_t account_id)
{
    Transaction tx(db);
    const struct {
        int64_t amount;
        const char* method;
        const char* status;
        const char* created;
    } orders[] = {
        {5500000, "신용카드", "결제완료", "2024-01-15 10:21:33"},
        {11000000, "무통장입금", "결제완료", "2024-02-03 14:02:10"},
        {3300000, "신용카드", "결제완료", "2024-03-11 09:45:51"},
        {22000000, "가상계좌", "입금대기", "2024-03-28 17:30:02"},
        {5500000, "신용카드", "결제취소", "2024-04-02 11:11:11"},
    };
    for (const auto& o : orders)
        db.prepare("INSERT INTO orders(account_id, amount, method, status, created) VALUES(?, ?, ?, ?, ?)")
            .bind(1, account_id)
            .bind(2, o.amount)
            .bind(3, o.method)
            .bind(4, o.status)
            .bind(5, o.created)
            .run();
    const struct {
        const char* subid;
        const char* name;
        const char* phone;
    } users[] = {{"sales01", "영업1팀 김대리", "01020001111"},
                 {"cs02", "고객센터 이주임", "01020002222"},
                 {"mkt03", "마케팅 박과장", "01020003333"}};
    for (const auto& u : users)
        db.prepare("INSERT OR IGNORE INTO subusers(account_id, subid, name, phone, created) VALUES(?, ?, ?, ?, ?)")
            .bind(1, account_id)
            .bind(2, u.subid)
            .bind(3, u.name)
            .bind(4, u.phone)
            .bind(5, local_timestamp())
            .run();
    tx.commit();
}
