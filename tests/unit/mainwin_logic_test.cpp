// The main window's logic without widgets: days overdue, the settlement and
// rate lines, the detail texts of a loan, the quick-search rules, the village
// groups and pz.ini, and the three reminder lists.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <limits>

#include "core/datetime.h"
#include "core/inifile.h"
#include "grid/cellstore.h"
#include "mainwin/borrowerdetail.h"
#include "mainwin/quicksearch.h"
#include "mainwin/reminders.h"
#include "mainwin/villages.h"
#include "store/ledger.h"

using namespace hsb;

// Each case feeds overdueDaysText an extension date, a due date and a time, and expects the whole
// days since the later of the two dates, or an empty text when that date is still ahead. For
// example, extension 12-10 and due 11-01 at 12-13 15:00 count from 12-10 and give 3 days, while an
// extension of 11-20 before a due date of 12-01 is ignored and gives 12 days.
TEST(OverdueDays, CountedFromTheDueOrTheLaterExtensionDate)
{
    // A 15:00 clock puts every date-only due value 15 hours past a day boundary, so a due date of
    // yesterday at midnight is 39 hours back yet counts as only 1 day.
    const DateTime now = makeDateTime(2026, 12, 13, 15, 0, 0);
    // kEmptyDate as the extension stands for a loan never extended; what labels the case for
    // SCOPED_TRACE.
    struct Case {
        const char *what;
        DateTime extension, due, now;
        const char *expected;
    } cases[] = {
        {"due yesterday at midnight", kEmptyDate, makeDate(2026, 12, 12), now, "1天"},
        {"due yesterday at 15:00, now 15:00", kEmptyDate, makeDateTime(2026, 12, 12, 15, 0, 0), now, "1天"},
        {"due yesterday at 15:00, now 14:59", kEmptyDate, makeDateTime(2026, 12, 12, 15, 0, 0),
         makeDateTime(2026, 12, 13, 14, 59, 0), "0天"},
        {"due today", kEmptyDate, makeDate(2026, 12, 13), now, "0天"},
        {"due later today", kEmptyDate, makeDateTime(2026, 12, 13, 16, 0, 0), now, ""},
        {"due tomorrow", kEmptyDate, makeDate(2026, 12, 14), now, ""},
        {"long overdue", kEmptyDate, makeDate(2025, 12, 13), now, "365天"},
        {"extended, not yet run out", makeDate(2026, 12, 20), makeDate(2026, 12, 1), now, ""},
        {"extended, run out", makeDate(2026, 12, 10), makeDate(2026, 11, 1), now, "3天"},
        {"extended to its due date", makeDate(2026, 12, 10), makeDate(2026, 12, 10), now, "3天"},
        {"extension before the due date ignored", makeDate(2026, 11, 20), makeDate(2026, 12, 1), now, "12天"},
        {"extension before a future due date ignored", makeDate(2026, 11, 20), makeDate(2026, 12, 20), now, ""},
        // Within the tolerance of the due time it is the due day: never "-1天".
        {"a hair before the due time", kEmptyDate, now + 5e-8, now, "0天"},
        {"just over the tolerance", kEmptyDate, now + 2e-7, now, ""},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE puts the case's label on any failure inside the loop, since the loop itself
        // shares one source line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(overdueDaysText(c.extension, c.due, c.now), QString::fromUtf8(c.expected));
    }
}

TEST(SettlementLines, ThreeForms)
{
    // The same input is reused across the three forms, so each block changes only the fields that
    // pick the next form.
    SettlementInput in;
    in.repayMethod = QStringLiteral("等额本息");
    in.instalmentPaid = QStringLiteral("7");
    in.settledTo = makeDateTime(2026, 6, 20, 8, 30, 0);
    // The float 4.65f is expected back as 4.65, so the rate text is shortened rather than printed
    // at full float precision.
    in.rate = 4.65f;
    in.tableInterest = 123.45f;

    // A mortgage loan shows its repayment method and instalment text, not the settled-to date or
    // the table interest.
    in.mortgage = true;
    in.rateTable = QStringLiteral("利率表1");  // an instalment loan ignores its table
    SettlementLines l = settlementLines(in);
    EXPECT_EQ(l.settlement, QStringLiteral("按揭还款方式 等额本息 已还款至7"));
    EXPECT_EQ(l.rate, QStringLiteral("利率4.65‰"));

    // Without a mortgage, the settled-to time (8:30 here) is shown to the minute, then four
    // spaces, then the table interest.
    in.mortgage = false;
    l = settlementLines(in);
    EXPECT_EQ(l.settlement, QStringLiteral("2026年6月20日8时30分    表外应收利息123.45"));
    EXPECT_EQ(l.rate, QStringLiteral("利率4.65‰执行利率表1"));

    in.rateTable.clear();
    // A date with no time of day drops the hour and minute, and an empty rate table replaces the
    // interest with the notice that no table is set.
    in.settledTo = makeDate(2026, 6, 21);
    in.rate = 12.5f;
    l = settlementLines(in);
    EXPECT_EQ(l.settlement, QStringLiteral("2026年6月21日    未设定执行利率表"));
    EXPECT_EQ(l.rate, QStringLiteral("利率12.5‰"));
}

// Both kEmptyDate and the year-100 date count as unset, so both give an empty text.
TEST(GuaranteeText, DateWhenSetNothingOtherwise)
{
    EXPECT_EQ(guaranteeText(makeDate(2028, 3, 1)), QStringLiteral("2028年3月1日"));
    EXPECT_EQ(guaranteeText(kEmptyDate), QString());
    EXPECT_EQ(guaranteeText(makeDate(100, 1, 1)), QString());
}

namespace {

// An unprotected ledger with a blank header record in a temporary folder.
class LedgerFixture : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    RecordStore st;

    void SetUp() override
    {
        // The ledger file is created with the ledger's field list, then opened under the alias
        // hszb, which a second connection reuses further down.
        ASSERT_TRUE(st.create(tmp.filePath(QStringLiteral("hszb.kbt")), ledgerFieldList()));
        ASSERT_TRUE(st.open(tmp.filePath(QStringLiteral("hszb.kbt")), QStringLiteral("hszb")));
        // The header record is record 1, so loans added by add start at record 2.
        ASSERT_TRUE(st.addBlank());  // the header record
    }

    // Adds a loan; returns its record number.
    int add(const QString &name, const QString &address = QString(), double balance = 10000)
    {
        EXPECT_TRUE(st.addBlank());
        st.writeText(lf::Name, name);
        st.writeText(lf::Address, address);
        st.writeDouble(lf::Balance, balance);
        // addBlank makes the new record current, so the writes land on it and recordNumber gives
        // its number.
        return st.recordNumber();
    }
};

}  // namespace

TEST_F(LedgerFixture, DetailTextsOfALoan)
{
    // The table is saved under the name the loan's RateTable field holds, in the folder
    // readBorrowerDetail is given.
    CellStore table;
    table.setText(1, 1, QStringLiteral("20260101"));
    table.setText(1, 3, QStringLiteral("6"));
    ASSERT_TRUE(table.save(tmp.filePath(QStringLiteral("利率表1"))));

    add(QStringLiteral("李四"), QStringLiteral("柳溪村3组"), 1234567.5);
    st.writeDouble(lf::Original, 1500000);
    st.writeInt(lf::Account, 62001234567LL);
    st.writeDate(lf::LoanDate, makeDateTime(2025, 3, 5, 10, 20, 0));
    st.writeDate(lf::DueDate, makeDate(2026, 3, 5));
    st.writeDate(lf::TimeLimit, makeDateTime(2028, 3, 5, 9, 0, 0));
    st.writeDouble(lf::InterestPaid, 23456.78);
    st.writeDate(lf::SettledTo, makeDate(2026, 11, 30));
    st.writeText(lf::Class5, QStringLiteral("关注"));
    st.writeText(lf::Class4, QStringLiteral("逾期"));
    st.writeText(lf::Method, QStringLiteral("保证"));
    st.writeDate(lf::Guarantee, makeDate(2027, 3, 5));
    st.writeText(lf::Manager, QStringLiteral("王经理"));
    st.writeText(lf::Remark, QStringLiteral("合同号2025-17"));
    st.writeText(lf::Purpose, QStringLiteral("购化肥"));
    st.writeDate(lf::Extension, makeDate(2026, 9, 5));
    st.writeText(lf::Industry, QStringLiteral("农业"));
    st.writeText(lf::Kind, QStringLiteral("短期"));
    st.writeText(lf::Nature, QStringLiteral("集体"));
    st.writeText(lf::Assets, QStringLiteral("无"));
    st.writeDouble(lf::Rate, 6.0);
    st.writeText(lf::RateTable, QStringLiteral("利率表1"));
    st.writeBytes(lf::Photo1, QByteArray("photo one"));

    // The reading time of 12-13 15:00 drives both the overdue days and the table interest below.
    const BorrowerDetail d = readBorrowerDetail(st, tmp.path(), makeDateTime(2026, 12, 13, 15, 0, 0));
    EXPECT_EQ(d.name, QStringLiteral("李四"));
    EXPECT_EQ(d.address, QStringLiteral("柳溪村3组"));
    EXPECT_EQ(d.account, QStringLiteral("62001234567"));
    // The balance gets thousands separators but the original amount does not; both drop trailing
    // zeros.
    EXPECT_EQ(d.balance, QStringLiteral("1,234,567.5 元 原贷金额 1500000 元"));
    EXPECT_EQ(d.loanDate, QStringLiteral("2025年3月5日10时20分"));
    EXPECT_EQ(d.dueDate, QStringLiteral("2026年3月5日"));
    EXPECT_EQ(d.timeLimit, QStringLiteral("2028年3月5日"));  // date text: no time
    EXPECT_EQ(d.interestPaid, QStringLiteral("23,456.78元"));
    // Collective, settled 11-30, today 12-13: 13 - 1 = 12 days at 6 on 1,234,567.5
    // = 12 x 1234567.5 x 6 / 30000 = 2962.962 -> 2962.96.
    EXPECT_EQ(d.settlement, QStringLiteral("2026年11月30日    表外应收利息2962.96"));
    EXPECT_EQ(d.rateLine, QStringLiteral("利率6‰执行利率表1"));
    // The five-class result comes first, and the four-class result follows in brackets.
    EXPECT_EQ(d.classLine, QStringLiteral("关注  (原四级: 逾期)"));
    EXPECT_EQ(d.method, QStringLiteral("保证"));
    EXPECT_EQ(d.guarantee, QStringLiteral("2027年3月5日"));
    EXPECT_EQ(d.manager, QStringLiteral("王经理"));
    EXPECT_EQ(d.remark, QStringLiteral("合同号2025-17"));
    EXPECT_EQ(d.purpose, QStringLiteral("购化肥"));
    EXPECT_EQ(d.extension, QStringLiteral("2026年9月5日"));
    EXPECT_EQ(d.industry, QStringLiteral("农业"));
    EXPECT_EQ(d.kind, QStringLiteral("短期"));
    EXPECT_EQ(d.nature, QStringLiteral("集体"));
    EXPECT_EQ(d.assets, QStringLiteral("无"));
    // The extension 2026-09-05 is later than the due date 2026-03-05, so it counts: 25 days left
    // of September, 31 of October, 30 of November and 13 of December make 99.
    EXPECT_EQ(d.overdue, QStringLiteral("99天"));  // from the extension date 9-5
    EXPECT_EQ(d.photo1, QByteArray("photo one"));
    EXPECT_TRUE(d.photo2.isEmpty());

    // A blank record: nothing but the empty name.
    add(QString());
    // add still writes its default balance of 10000, yet the balance text is expected empty for a
    // record with no name.
    const BorrowerDetail blank = readBorrowerDetail(st, tmp.path(), makeDate(2026, 12, 13));
    EXPECT_TRUE(blank.name.isEmpty());
    EXPECT_TRUE(blank.balance.isEmpty());
    // An extension never set shows as the empty date.
    add(QStringLiteral("赵六"));
    // Unlike guaranteeText, the extension line shows an unset date as day zero of the day count
    // rather than as nothing.
    EXPECT_EQ(readBorrowerDetail(st, tmp.path(), makeDate(2026, 12, 13)).extension, QStringLiteral("1899年12月30日"));
}

TEST_F(LedgerFixture, BrowserListsInRecordOrderAndPositionKept)
{
    // This first loan gets an account, an ID number and a phone; the second gets none of them, and
    // an unset account reads back as 0 while unset texts read back empty.
    const int a = add(QStringLiteral("张三"), QStringLiteral("柳溪村"));
    st.writeInt(lf::Account, 12345);
    st.writeText(lf::IdNumber, QStringLiteral("32058319751212001X"));
    st.writeText(lf::Phone, QStringLiteral("13900001111"));
    add(QStringLiteral("李四"), QStringLiteral("桃源"));
    st.go(a);
    const BrowserLists l = readBrowserLists(st);
    EXPECT_EQ(l.names.toList(), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    EXPECT_EQ(l.accounts.toList(), (QStringList{QStringLiteral("12345"), QStringLiteral("0")}));
    EXPECT_EQ(l.identities.toList(), (QStringList{QStringLiteral("32058319751212001X"), QString()}));
    EXPECT_EQ(l.phones.toList(), (QStringList{QStringLiteral("13900001111"), QString()}));
    EXPECT_EQ(l.records, (std::vector<int>{2, 3}));
    // The address list alone has an entry for the header record, so it is one longer than the
    // other lists.
    EXPECT_EQ(l.addresses.toList(), (QStringList{QString(), QStringLiteral("柳溪村"), QStringLiteral("桃源")}));
    EXPECT_EQ(st.recordNumber(), a);

    // A loan put in front of the others is kept after them in the store;
    // the lists still come in record order.
    std::vector<std::optional<Value>> front(size_t(lf::Count));
    // Field numbers start at 1, so a field's value sits at index field - 1; fields left as nullopt
    // stay unset.
    front[lf::Name - 1] = Value::ofText(QStringLiteral("王五"));
    front[lf::Address - 1] = Value::ofText(QStringLiteral("东山"));
    front[lf::Account - 1] = Value::ofInt(-7);
    // Inserting at position 2 puts 王五 before 张三 and 李四; the lists and record numbers follow that
    // position order.
    ASSERT_TRUE(st.insertRecord(2, front));
    const BrowserLists m = readBrowserLists(st);
    EXPECT_EQ(m.names.toList(), (QStringList{QStringLiteral("王五"), QStringLiteral("张三"), QStringLiteral("李四")}));
    EXPECT_EQ(m.accounts.toList(), (QStringList{QStringLiteral("-7"), QStringLiteral("12345"), QStringLiteral("0")}));
    EXPECT_EQ(m.phones.toList(), (QStringList{QString(), QStringLiteral("13900001111"), QString()}));
    EXPECT_EQ(m.records, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(m.addresses.toList(),
              (QStringList{QString(), QStringLiteral("东山"), QStringLiteral("柳溪村"), QStringLiteral("桃源")}));
}

// Lists patched with the changes the store tells equal a fresh read after
// every kind of change; changes it cannot tell leave a full read.
TEST_F(LedgerFixture, BrowserListsPatchedWithToldChangesMatchAFreshRead)
{
    // Four loans, 甲 to 丁, take records 2 to 5, each with the address 村 followed by its name.
    for (const char *n : {"甲", "乙", "丙", "丁"})
        add(QString::fromUtf8(n), QStringLiteral("村") + QString::fromUtf8(n));
    auto values = [](const char *name, const char *phone) {
        std::vector<std::optional<Value>> v(size_t(lf::Count));
        v[lf::Name - 1] = Value::ofText(QString::fromUtf8(name));
        v[lf::Phone - 1] = Value::ofText(QString::fromUtf8(phone));
        v[lf::Account - 1] = Value::ofInt(77);
        return v;
    };
    // Each step makes one kind of change; the loop then patches the old lists with the changes the
    // store reports and compares them with a fresh read.
    const std::vector<std::pair<const char *, std::function<void()>>> steps{
        {"a name and an amount written",
         [&] {
             // Record 3 is 乙; the balance is outside the browser lists, so only the name write has
             // to reach them.
             st.go(3);
             st.writeText(lf::Name, QStringLiteral("乙改"));
             st.writeDouble(lf::Balance, 5);
         }},
        {"inserted in front, then the moved record written",
         [&] {
             ASSERT_TRUE(st.insertRecord(2, values("新", "139")));
             // After the insert at 2, the loan that was at record 3 is now record 4, so the write
             // must reach the entry at its new position.
             st.go(4);
             st.writeText(lf::Phone, QStringLiteral("138"));
             st.writeInt(lf::Account, 42);
         }},
        {"written, then inserted before it, added at the end",
         [&] {
             st.go(5);
             st.writeText(lf::IdNumber, QStringLiteral("3205"));
             // The insert at 3 shifts the record written just before it, and the following add
             // appends a record at the end, so one patch handles a write, an insert and an append
             // together.
             ASSERT_TRUE(st.insertRecord(3, values("中", "")));
             add(QStringLiteral("末"), QStringLiteral("村末"));
         }},
        {"two removed, one written before",
         [&] {
             st.go(6);
             st.writeText(lf::Address, QStringLiteral("新村"));
             st.go(2);
             st.deleteRecord();
             st.go(5);
             st.deleteRecord();
             // Both records are only marked by deleteRecord; purge removes them, which shifts the
             // record written at 6 forward.
             ASSERT_TRUE(st.purge());
         }},
        {"the header record's address",
         [&] {
             // Only the address list holds the header record, so this write must touch that list
             // alone.
             st.go(1);
             st.writeText(lf::Address, QStringLiteral("总"));
         }},
    };
    BrowserLists lists = readBrowserLists(st);
    // The stamp marks the store's state over the browser fields; changesSince reports everything
    // written after it.
    quint64 stamp = st.changeStamp(browserListFields());
    for (const auto &[what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        std::vector<RecordStore::RecordChange> changes;
        ASSERT_TRUE(st.changesSince(stamp, browserListFields(), &changes));
        // patchBrowserLists is called from record 2 and must leave the store there, as the next
        // line checks.
        st.go(2);
        ASSERT_TRUE(patchBrowserLists(st, lists, changes));
        EXPECT_EQ(st.recordNumber(), 2);
        const BrowserLists fresh = readBrowserLists(st);
        EXPECT_EQ(lists.names, fresh.names);
        EXPECT_EQ(lists.accounts, fresh.accounts);
        EXPECT_EQ(lists.identities, fresh.identities);
        EXPECT_EQ(lists.phones, fresh.phones);
        EXPECT_EQ(lists.records, fresh.records);
        EXPECT_EQ(lists.addresses, fresh.addresses);
        // A new stamp is taken after each step, so each step's changes are reported once.
        stamp = st.changeStamp(browserListFields());
    }
    // Only fields outside the lists written: nothing to patch.
    st.go(2);
    st.writeDouble(lf::Balance, 9);
    std::vector<RecordStore::RecordChange> changes;
    ASSERT_TRUE(st.changesSince(stamp, browserListFields(), &changes));
    // A write outside browserListFields leaves the change list empty, so the lists stay as they
    // are.
    EXPECT_TRUE(changes.empty());

    // More changes than the store keeps track of cannot be told.
    ASSERT_TRUE(st.beginBatch());
    // Five thousand writes in one batch are more than the store keeps track of, so changesSince
    // returns false and the caller has to do a full read.
    for (int i = 0; i < 5000; ++i)
        st.writeText(lf::Phone, QString::number(i));
    ASSERT_TRUE(st.commitBatch());
    EXPECT_FALSE(st.changesSince(stamp, browserListFields(), &changes));
    // After a false return the stamp is taken again, so the next check starts from the current
    // state.
    stamp = st.changeStamp(browserListFields());

    // A batch rolled back, and a write by another connection, cannot be told.
    ASSERT_TRUE(st.beginBatch());
    st.writeText(lf::Name, QStringLiteral("撤"));
    // A rolled-back batch still makes changesSince return false.
    st.rollbackBatch();
    EXPECT_FALSE(st.changesSince(stamp, browserListFields(), &changes));
    stamp = st.changeStamp(browserListFields());
    {
        // The second connection is scoped so it is closed before st asks for changes it cannot
        // tell.
        RecordStore other;
        ASSERT_TRUE(other.open(tmp.filePath(QStringLiteral("hszb.kbt")), QStringLiteral("hszb")));
        other.go(2);
        ASSERT_TRUE(other.writeText(lf::Name, QStringLiteral("他")));
    }
    EXPECT_FALSE(st.changesSince(stamp, browserListFields(), &changes));
}

// Appends the texts in order, giving a PackedTexts with the same contents as the list.
static PackedTexts packed(const QStringList &texts)
{
    PackedTexts out;
    for (const QString &t : texts)
        out.append(t);
    return out;
}

// Every edit of the packed lists against the same edits of a QStringList,
// through enough rewrites that the buffer is compacted more than once.
TEST(PackedTexts, EditsEqualTheSameEditsOfAStringList)
{
    PackedTexts p;
    QStringList l;
    // ASSERT_EQ inside the lambda returns from the lambda only, not from the test.
    auto same = [&] { ASSERT_EQ(p.toList(), l); };
    for (int i = 0; i < 3000; ++i) {
        const QString t = QStringLiteral("贷户") + QString::number(i);
        p.append(t);
        l << t;
    }
    same();
    // Replacing every seventh text with a longer one and the next with a shorter one drives both
    // write paths many times, which compacts the buffer more than once.
    for (int i = 0; i < 3000; i += 7) {
        p.replace(i, QStringLiteral("长一些的名字") + QString::number(i));  // longer: written at the end
        l[i] = QStringLiteral("长一些的名字") + QString::number(i);
        p.replace(i + 1, QStringLiteral("短"));  // shorter: written in place
        l[i + 1] = QStringLiteral("短");
    }
    same();
    // The new text is one of p's own texts and is longer than text 5, so it takes the path of
    // writing at the end.
    p.replace(5, p.at(9));  // one of its own texts, longer than the one it replaces
    l[5] = l[9];
    p.insert(0, QString());
    l.insert(0, QString());
    p.insert(p.size(), QStringLiteral("末"));
    l << QStringLiteral("末");
    // Taking i modulo the current size spreads the removals over the whole list; 2000 removals
    // from the 3002 texts leave 1002.
    for (int i = 0; i < 2000; ++i) {
        p.removeAt(i % p.size());
        l.removeAt(i % l.size());
    }
    same();
    // operator== compares the texts themselves: the same list is equal, and the list without its
    // first text is not.
    EXPECT_TRUE(p == packed(l));
    EXPECT_FALSE(p == packed(l.mid(1)));

    PackedTexts numbers;
    // The most negative qint64 has no positive counterpart, yet it must still come out as its full
    // decimal text.
    for (qint64 n : {qint64(0), qint64(7), qint64(-12), qint64(6200000000012345), std::numeric_limits<qint64>::min()})
        numbers.appendNumber(n);
    EXPECT_EQ(numbers.toList(), (QStringList{QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("-12"),
                                             QStringLiteral("6200000000012345"),
                                             QStringLiteral("-9223372036854775808")}));
}

// typedChoice returns -1 unless some item equals the text exactly, with case counted; when one
// does, it returns the first item that begins with the text, ignoring case. For example, 123
// exists exactly, so the answer is 12345 at index 0.
TEST(QuickSearch, ExactThenPrefixAndDigitBuffer)
{
    const PackedTexts accounts = packed({QStringLiteral("12345"), QStringLiteral("123"), QStringLiteral("9")});
    EXPECT_EQ(typedChoice(accounts, QStringLiteral("123")), 0);  // 12345, the first beginning with 123
    EXPECT_EQ(typedChoice(accounts, QStringLiteral("12")), -1);  // no item is exactly 12
    EXPECT_EQ(typedChoice(accounts, QStringLiteral("9")), 2);
    EXPECT_EQ(firstWithPrefix(accounts, QStringLiteral("12")), 0);
    EXPECT_EQ(firstWithPrefix(accounts, QStringLiteral("8")), -1);

    const PackedTexts names = packed({QStringLiteral("Wang Li"), QStringLiteral("wang"), QStringLiteral("张三"),
                                      QStringLiteral("张三")});
    // Both copies of 张三 match, and the first index, 2, is returned.
    EXPECT_EQ(typedChoice(names, QStringLiteral("张三")), 2);   // the first of two
    EXPECT_EQ(typedChoice(names, QStringLiteral("wang")), 0);   // prefix ignores case
    EXPECT_EQ(typedChoice(names, QStringLiteral("WANG")), -1);  // equality does not

    // Only a single character from 0 to 9 counts: 12 and the empty text do not.
    EXPECT_TRUE(isBufferDigit(QStringLiteral("0")));
    EXPECT_TRUE(isBufferDigit(QStringLiteral("9")));
    EXPECT_FALSE(isBufferDigit(QStringLiteral("X")));
    EXPECT_FALSE(isBufferDigit(QStringLiteral("12")));
    EXPECT_FALSE(isBufferDigit(QString()));
}

// Each village becomes a section named after itself, with yy holding the name; registering a name
// twice adds no second section, and an empty name is refused.
TEST(VillageIni, RegisterListInFileOrderAndDeregister)
{
    QTemporaryDir tmp;
    const QString ini = tmp.filePath(QStringLiteral("pz.ini"));
    EXPECT_TRUE(registeredVillages(ini).isEmpty());
    ASSERT_TRUE(registerVillageName(ini, QStringLiteral("柳溪口")));
    ASSERT_TRUE(registerVillageName(ini, QStringLiteral("柳溪")));
    ASSERT_TRUE(registerVillageName(ini, QStringLiteral("桃源")));
    // Registering 柳溪 again keeps its place after 柳溪口, so the list keeps the order in which the
    // sections were first written.
    ASSERT_TRUE(registerVillageName(ini, QStringLiteral("柳溪")));  // again: the same section
    EXPECT_FALSE(registerVillageName(ini, QString()));
    EXPECT_EQ(registeredVillages(ini),
              (QStringList{QStringLiteral("柳溪口"), QStringLiteral("柳溪"), QStringLiteral("桃源")}));
    EXPECT_EQ(IniFile(ini).read(QStringLiteral("柳溪"), QStringLiteral("yy")), QStringLiteral("柳溪"));

    // Deregistering finds the section by its yy value.
    {
        IniFile f(ini);
        // A section whose name differs from its yy value is written directly into the file, to
        // show that deregistering searches the values.
        ASSERT_TRUE(f.write(QStringLiteral("旧名"), QStringLiteral("yy"), QStringLiteral("新村")));
    }
    EXPECT_TRUE(deregisterVillageName(ini, QStringLiteral("新村")));
    EXPECT_FALSE(IniFile(ini).sections().contains(QStringLiteral("旧名")));
    EXPECT_TRUE(deregisterVillageName(ini, QStringLiteral("柳溪")));
    // The second try finds no section with yy 柳溪 and returns false.
    EXPECT_FALSE(deregisterVillageName(ini, QStringLiteral("柳溪")));
    EXPECT_EQ(registeredVillages(ini), (QStringList{QStringLiteral("柳溪口"), QStringLiteral("桃源")}));
}

// The village is taken after any county, township or village-area part and runs through the first
// 村, as in 东山县柳溪乡石桥村五组 giving 石桥村. When 村 stands alone after that part or the address has no 村,
// the trimmed address is kept whole.
TEST(VillageInAddress, TheVillageOfferedForRegistration)
{
    const struct {
        const char *address, *village;
    } cases[] = {
        {"石桥村五组", "石桥村"},
        {"石桥村", "石桥村"},
        {"柳溪镇石桥村3号", "石桥村"},     // the township is not part of it
        {"东山县柳溪乡石桥村五组", "石桥村"},
        {"柳溪镇村", "柳溪镇村"},           // nothing but 村 after the township: kept whole
        {"村口", "村口"},                   // 村 alone would name every village
        {"东山五组", "东山五组"},           // no 村: the address itself
        {"  石桥村 ", "石桥村"},
        {"   ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(villageInAddress(QString::fromUtf8(c.address)), QString::fromUtf8(c.village)) << c.address;
}

// The address list starts with the header record, so index i is record i + 1, while names start at
// record 2; a record joins each village whose name its address contains.
TEST(VillageGroups, ContainedNamesListBothAndTheHeaderIsScanned)
{
    const QStringList villages{QStringLiteral("柳溪"), QStringLiteral("柳溪口"), QStringLiteral("桃源")};
    // Addresses of records 1 (header) to 5.
    const QStringList addresses{QStringLiteral("柳溪"), QStringLiteral("柳溪口村3组"), QStringLiteral("东山"),
                                QStringLiteral("柳溪村"), QStringLiteral("桃源柳溪口")};
    const QStringList names{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")};
    const auto groups = groupByVillage(villages, packed(addresses), packed(names));
    // There is one group per village, in the order the villages are given, and 东山 joins none.
    ASSERT_EQ(groups.size(), 3u);
    auto members = [&](size_t g) {
        QStringList out;
        for (const VillageMember &m : groups[g].members)
            out << QString::number(m.record) + m.name;
        return out;
    };
    EXPECT_EQ(groups[0].village, QStringLiteral("柳溪"));
    // Record 1 has no name, so only its number shows; 柳溪 is contained in 柳溪口村3组 and in 桃源柳溪口, so
    // records 2 and 5 appear under both villages.
    EXPECT_EQ(members(0), (QStringList{QStringLiteral("1"), QStringLiteral("2甲"), QStringLiteral("4丙"),
                                       QStringLiteral("5丁")}));
    EXPECT_EQ(members(1), (QStringList{QStringLiteral("2甲"), QStringLiteral("5丁")}));
    EXPECT_EQ(members(2), (QStringList{QStringLiteral("5丁")}));
}

// The due-soon list takes loans with a nonzero balance and a name that fall due, at the due date
// or a later extension, from today through the 30th day ahead. The survey list takes named loans
// made within the last 30 days that have no notes. The follow-up list takes follow-up dates on or
// before today.
TEST_F(LedgerFixture, ReminderLists)
{
    const DateTime today = makeDate(2026, 12, 13);
    // This loan is due today but was made a year ago and has notes, so it appears only in the
    // due-soon list.
    add(QStringLiteral("到期甲"), QStringLiteral("柳溪"), 5000);
    st.writeDate(lf::DueDate, makeDate(2026, 12, 13));  // today: due soon
    st.writeDate(lf::LoanDate, makeDate(2025, 12, 13));
    st.writeText(lf::Notes, QStringLiteral("已调查   2026年1月5日\r\n"));
    add(QStringLiteral("到期乙"), QStringLiteral("桃源"), 12000);
    st.writeDate(lf::DueDate, makeDateTime(2027, 1, 12, 10, 0, 0));  // 30 days ahead
    add(QStringLiteral("到期丙"), QString(), 100);
    st.writeDate(lf::DueDate, makeDate(2027, 1, 13));  // 31 days: not yet
    add(QStringLiteral("已还"), QString(), 0);
    st.writeDate(lf::DueDate, makeDate(2026, 12, 20));  // repaid: no reminder
    add(QStringLiteral("逾期"), QString(), 100);
    st.writeDate(lf::DueDate, makeDate(2026, 12, 12));  // already past: not "due soon"
    add(QStringLiteral("展期"), QString(), 100);
    st.writeDate(lf::DueDate, makeDate(2026, 10, 1));
    st.writeDate(lf::Extension, makeDate(2026, 12, 31));  // falls due at the extension date
    // Made 30 days ago, with no notes and a follow-up today, this loan appears in the survey list
    // and in the follow-up list.
    add(QStringLiteral("新贷"), QStringLiteral("东山"), 3000);
    st.writeDate(lf::LoanDate, makeDate(2026, 11, 13));  // 30 days ago, no notes
    st.writeDate(lf::DueDate, makeDate(2027, 11, 13));
    st.writeDate(lf::FollowUp, makeDate(2026, 12, 13));  // follow-up today
    add(QStringLiteral("旧贷"), QString(), 3000);
    st.writeDate(lf::LoanDate, makeDate(2026, 11, 12));  // 31 days ago
    st.writeDate(lf::FollowUp, makeDate(2026, 12, 14));  // follow-up tomorrow
    // The blank record has a balance and falls due tomorrow, yet it has no name and appears in no
    // list.
    add(QString(), QString(), 100);                       // a blank record
    st.writeDate(lf::DueDate, makeDate(2026, 12, 14));
    // Its balance is 0, yet this loan still appears in the follow-up list for its follow-up date
    // of 12-1.
    const int back = add(QStringLiteral("约过"), QString(), 0);
    st.writeDate(lf::FollowUp, makeDate(2026, 12, 1));

    // Each line reads name, two spaces, address, two spaces, then the amounts, so an empty address
    // leaves four spaces. The extended loan is listed with its extension date as its due date.
    EXPECT_EQ(dueSoonList(st, today), QStringLiteral("到期甲  柳溪  余额5,000元  到期2026年12月13日\n"
                                                     "到期乙  桃源  余额12,000元  到期2027年1月12日\n"
                                                     "展期    余额100元  到期2026年12月31日\n"));
    EXPECT_EQ(surveyDueList(st, today), QStringLiteral("新贷  东山  余额3,000元  借款2026年11月13日\n"));
    EXPECT_EQ(followUpList(st, today), QStringLiteral("新贷  东山  约定2026年12月13日\n"
                                                      "约过    约定2026年12月1日\n"));
    // Building the lists leaves the last record added as the current record.
    EXPECT_EQ(st.recordNumber(), back);
    // On 11-30 every follow-up date is still ahead, so the list is empty.
    EXPECT_EQ(followUpList(st, makeDate(2026, 11, 30)), QString());
}
