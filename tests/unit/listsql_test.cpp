// List conditions run as SQL against the same conditions run in C++: over a
// ledger of loans on both sides of every boundary (interval bounds exactly
// and within 1e-7, empty dates, dates at the edges of a day, a month and a
// year, negative and zero amounts, texts ordered by their GB18030 bytes, a
// header record whose fields would pass every condition), every fixed list,
// every sort, the column choice and every query kind must copy the same
// records in the same order both ways, and the records the tables below
// name by hand.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "core/keys.h"
#include "core/paths.h"
#include "fakes.h"
#include "find/listdef.h"
#include "find/lookup.h"
#include "find/notes.h"
#include "find/queries.h"
#include "lists/listfile.h"
#include "lists/standardlists.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Today in these tests: 2026-12-13 09:00.
constexpr DateTime kNow = 46369.375;  // days from 1899-12-30

QString u(const char *s) { return QString::fromUtf8(s); }

using Accounts = std::vector<qint64>;

// Interval bounds of the queries: the year 2020 and the amounts 1000 to 5000.
const DateTime kA = makeDate(2020, 1, 1), kB = makeDate(2020, 12, 31);

class ListSql : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    test::FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    RecordStore st{&clock};
    QString ledgerAlias;

    void SetUp() override
    {
        ASSERT_EQ(ensureLedgerCurrent(st, dir(), LedgerOpen::NotFound), LedgerReady::Ready);
        ledgerAlias = st.currentAlias();
        // The header record holds values every condition below would take.
        ASSERT_TRUE(st.go(1));
        ASSERT_TRUE(st.writeDouble(lf::Balance, 3000));
        for (int f : {lf::LoanDate, lf::DueDate, lf::TimeLimit, lf::Guarantee, lf::Extension, lf::FollowUp,
                      lf::RepaidAt, lf::InterestPaidAt, lf::DayPrincipalAt})
            ASSERT_TRUE(st.writeDate(f, makeDate(2020, 6, 1)));
        ASSERT_TRUE(st.writeDouble(lf::YearPrincipal, 7));
        ASSERT_TRUE(st.writeText(lf::InstalmentPaid, u("20250101")));
        ASSERT_TRUE(st.writeText(lf::Class4, u("逾期")));
        ASSERT_TRUE(st.writeText(lf::Class5, u("次级")));
        ASSERT_TRUE(st.appendMemo(lf::RepayMemo, {u("2024年3月还本\r\n")}));

        auto date = [](int f, DateTime d) { return [f, d](RecordStore &s) { s.writeDate(f, d); }; };
        auto num = [](int f, double v) { return [f, v](RecordStore &s) { s.writeDouble(f, v); }; };
        auto text = [](int f, const char *v) { return [f, v](RecordStore &s) { s.writeText(f, u(v)); }; };
        using Set = std::function<void(RecordStore &)>;
        const DateTime today = makeDate(2026, 12, 13);
        const struct {
            qint64 account;
            const char *name;
            std::vector<Set> set;
        } loans[] = {
            {101, "阿大", {num(lf::Balance, 1000), date(lf::LoanDate, kA), text(lf::Class5, "正常"),
                          date(lf::DueDate, kA + 365), date(lf::TimeLimit, kA), date(lf::Extension, kA)}},
            {102, "张二", {num(lf::Balance, 5000), date(lf::LoanDate, kB), text(lf::Class5, "次级"),
                          date(lf::DueDate, kB + 300), date(lf::TimeLimit, kB), date(lf::Extension, kB),
                          date(lf::Guarantee, kB)}},
            {103, "zhang", {num(lf::Balance, 1000 + 5e-8), date(lf::LoanDate, kA + 5e-8),
                           date(lf::DueDate, kA + 5e-8 + 300), date(lf::TimeLimit, kA + 5e-8)}},
            {104, "Li", {num(lf::Balance, 5000 + 5e-8), date(lf::LoanDate, kB + 5e-8),
                        date(lf::DueDate, kB + 365 + 5e-8), date(lf::Extension, kB + 5e-8)}},
            {105, "王五", {num(lf::Balance, 1000 + 2e-7), date(lf::LoanDate, kA + 2e-7),
                          date(lf::DueDate, kA + 2e-7 + 365.0000002), date(lf::Extension, kA + 2e-7)}},
            {106, "赵六", {num(lf::Balance, -300), num(lf::YearInterest, -0.5)}},
            {107, "钱七", {date(lf::LoanDate, today + 0.99), date(lf::DayPrincipalAt, today + 0.1),
                          date(lf::RepaidAt, makeDate(2026, 12, 1))}},
            {108, "孙八", {date(lf::LoanDate, today - 1 + 0.999), date(lf::DayInterestAt, today),
                          date(lf::InterestPaidAt, makeDate(2026, 11, 30) + 0.9), num(lf::YearInterest, 1e-8)}},
            {109, "周九", {date(lf::LoanDate, makeDate(2026, 1, 1)), num(lf::YearPrincipal, 2e-7),
                          text(lf::InstalmentPaid, "20261201"), text(lf::Class4, "呆账")}},
            {110, "吴十", {date(lf::LoanDate, makeDate(2025, 12, 31) + 0.5), text(lf::InstalmentPaid, "2026年11月5日"),
                          text(lf::Class4, "逾期"), text(lf::Class5, "关注"),
                          date(lf::Guarantee, makeDate(2020, 12, 1))}},
            {111, "郑", {text(lf::InstalmentPaid, "20250101"), text(lf::Class5, "可疑"),
                        date(lf::FollowUp, makeDate(2002, 1, 1)), date(lf::Guarantee, makeDate(2020, 11, 30))}},
            {112, "", {num(lf::Balance, 2000), date(lf::LoanDate, makeDate(2020, 6, 1))}},
            {113, "冯", {text(lf::InstalmentPaid, "abc"), date(lf::FollowUp, makeDate(2001, 12, 31) + 0.99)}},
            {114, "陈", {date(lf::LoanDate, makeDate(100, 1, 1)), date(lf::DueDate, makeDate(100, 1, 1) + 200),
                        num(lf::Balance, 4000)}},
            {115, "褚", {date(lf::TimeLimit, makeDate(2020, 12, 31) + 0.75), date(lf::DueDate, makeDate(2020, 12, 1))}},
        };
        ASSERT_TRUE(st.beginBatch());
        for (const auto &l : loans) {
            ASSERT_TRUE(st.addBlank());
            st.writeInt(lf::Account, l.account);
            st.writeText(lf::Name, u(l.name));
            for (const auto &s : l.set)
                s(st);
        }
        ASSERT_TRUE(st.commitBatch());
        // Repayment histories.
        auto memo = [&](int record, const char *text) {
            ASSERT_TRUE(st.go(record));
            ASSERT_TRUE(st.appendMemo(lf::RepayMemo, {u(text)}));
        };
        memo(2, "2024年3月1日还本100元\r\n");
        memo(3, "2024年11月1日还本100元\r\n");  // month 1 matches November
        memo(4, "2024年5月1日还息\r\n2023年1月2日还本\r\n");  // year and month on other lines
        memo(5, "2023年12月1日还本\r\n");
        ASSERT_TRUE(st.go(6));
        ASSERT_TRUE(st.appendMemo(lf::Notes, {u("AB走访")}));
        ASSERT_TRUE(st.go(7));
        ASSERT_TRUE(st.appendMemo(lf::Notes, {u("走访ab")}));
        ASSERT_TRUE(st.go(8));
        ASSERT_TRUE(st.appendMemo(lf::Notes, {u("Ａb")}));
    }
    void TearDown() override { st.closeAll(); }

    QString dir() const { return tmp.path(); }

    // The accounts of the records the list file holds, in its order; the
    // store current before is current again.
    Accounts listed(const ListDef &def)
    {
        const QString before = st.currentAlias();
        EXPECT_TRUE(buildListFile(st, dir(), def, kNow)) << st.lastErrorText().toStdString();
        if (st.isOpen(QString::fromLatin1(kSortedCopyAlias)))
            st.close(QString::fromLatin1(kSortedCopyAlias));
        Accounts out;
        const QString alias = QString::fromLatin1(kListAlias);
        EXPECT_TRUE(st.open(dataPath(dir(), QString::fromLatin1(kListFile)), alias, false, ledgerPassword()));
        int f = st.fieldNumber(u("科"));
        if (!f)
            f = st.fieldNumber(u("贷款科目"));
        EXPECT_GT(f, 0);
        st.scanFields({f}, [&](int, const std::vector<Value> &v) { out.push_back(v[0].i); });
        st.close(alias);
        if (st.isOpen(before))
            st.select(before);
        return out;
    }

    // The list as SQL, checked against the same list with its C++
    // conditions (and, for a sort, also without the sorted copy).
    Accounts bothWays(const ListDef &def)
    {
        EXPECT_TRUE(def.cond.sql.has_value());
        ListDef cpp = def;
        cpp.cond.sql.reset();
        cpp.sortCond.sql.reset();
        const Accounts sql = listed(def), old = listed(cpp);
        EXPECT_EQ(sql, old) << def.name.toStdString();
        if (!def.sortField.isEmpty() && def.longNames) {
            ListDef direct = def;
            direct.keepSortedCopy = false;
            EXPECT_EQ(listed(direct), old) << def.name.toStdString() << " in one statement";
        }
        return sql;
    }
    Accounts query(const ListQuery &q, int kind = 0) { return bothWays(listDefOf(q, kind)); }
};

}  // namespace

TEST_F(ListSql, FixedListsSelectTheSameLoansBothWays)
{
    const struct {
        const char *list;
        Accounts expected;
    } cases[] = {
        {"默认", {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 113, 114, 115}},
        {"不良四级", {109, 110}},                // 呆账, 逾期
        {"不良五级", {102, 111}},                // 次级, 可疑
        {"优良五级", {101, 110}},                // 正常, 关注
        {"逾期未还按揭户", {111, 113}},          // 23 months back; no date at all
        {"本月需还按揭户", {110}},               // last month, whatever the day
        {"下月需还按揭户", {109}},               // this month
        {"放款本日", {107}},                     // late today, not late yesterday
        {"放款本月", {107, 108}},
        {"放款本年", {107, 108, 109}},           // not the last hours of last year
        {"还款本日", {107, 108}},                // principal only, interest only
        {"还款本月", {107}},                     // not the last day of last month
        {"还款本年", {106, 109}},                // -0.5 and 2e-7 are no zero, 1e-8 is
        {"应收利息预测", {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 113, 114, 115}},
    };
    for (const auto &c : cases) {
        const auto def = standardList(u(c.list), kNow);
        ASSERT_TRUE(def);
        EXPECT_EQ(bothWays(*def), c.expected) << c.list;
    }
    EXPECT_EQ(standardListNames().size(), std::size(cases));
}

TEST_F(ListSql, EverySortOrdersTheSameLoansBothWays)
{
    for (int k = 1; k <= 22; ++k) {
        const Accounts got = bothWays(*sortList(k));
        // Latin before CJK; GB2312's first level by pinyin (阿 B0A2 first, 张
        // D5C5 later), 褚 of the second level (F1D2) after them all.
        if (k == 3)
            EXPECT_EQ(got, (Accounts{104, 103, 101, 114, 113, 107, 108, 105, 110, 102, 106, 111, 109, 115}));
        else if (k == 20)  // follow-up dates after 2001 only
            EXPECT_EQ(got, (Accounts{111}));
        else
            EXPECT_EQ(got.size(), 14u) << k;
    }
    // Empty extension dates first, then by date.
    const Accounts byExtension = listed(*sortList(9));
    EXPECT_EQ(Accounts(byExtension.end() - 4, byExtension.end()), (Accounts{101, 105, 102, 104}));
    // The column choice copies the named loans.
    EXPECT_EQ(bothWays(columnChoiceList(std::vector<bool>(22, true))).size(), 14u);
}

TEST_F(ListSql, YearMonthKindsSelectTheSameLoansBothWays)
{
    const struct {
        int kind;
        int year, month;
        Accounts expected;
    } cases[] = {
        {ymk::LoanYear, 2020, 0, {101, 102, 103, 104, 105, 112}},
        {ymk::LoanMonth, 2020, 12, {102, 104}},
        {ymk::LoanYear, 1899, 0, {}},            // the empty date is in no year
        {ymk::LoanYear, 100, 0, {}},             // nor is its other form
        {ymk::DueYear, 2021, 0, {102, 104}},
        {ymk::DueMonth, 2020, 12, {101, 105, 115}},  // 2020 is a leap year
        {ymk::LimitYear, 2020, 0, {101, 102, 103, 115}},
        {ymk::LimitMonth, 2020, 12, {102, 115}},
        {ymk::GuaranteeYear, 2020, 0, {102, 110, 111}},
        {ymk::GuaranteeMonth, 2020, 11, {111}},
        {ymk::RepayYear, 2024, 0, {101, 102, 103}},
        {ymk::RepayMonth, 2024, 1, {102, 103}},  // 11月 holds 1月; 1月 on another line
        {ymk::RepayMonth, 2023, 12, {104}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(query(yearMonthQuery(*yearMonthKind(c.kind), c.year, c.month, st, false), c.kind), c.expected)
            << c.kind << " " << c.year << " " << c.month;
}

TEST_F(ListSql, IntervalKindsSelectTheSameLoansBothWays)
{
    const struct {
        int kind;
        IntervalBounds bounds;
        Accounts expected;
    } cases[] = {
        // Equal to A: out; within 1e-7 above A: still out; equal to B and
        // within 1e-7 above B: in; 2e-7 above A: in.
        {ivk::Balance, {1000, 5000}, {102, 104, 105, 112, 114}},
        {ivk::Balance, {-300, 0}, {107, 108, 109, 110, 111, 113, 115}},  // zero balances, not -300 itself
        {ivk::Balance, {-301, -299}, {106}},
        {ivk::LoanDate, {kA, kB}, {102, 104, 105, 112}},
        {ivk::BalanceAndDate, {kA, kB, 1500, 5000}, {102, 104, 112}},
        {ivk::DueDate, {kA, kB}, {102, 104, 105}},  // the extension date over the ledger
        {ivk::TimeLimit, {kA, kB}, {102}},           // not the evening of B
        // Terms: 365 days, 300 days, 365 days and 2e-7 more; none for an empty date.
        {ivk::Term, {300, 365}, {101, 104}},
        {ivk::Term, {299, 300}, {102, 103}},
        {ivk::Term, {0, 1000}, {101, 102, 103, 104, 105}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(query(intervalQuery(*intervalKind(c.kind), c.bounds, st, false)), c.expected) << c.kind;
}

TEST_F(ListSql, QueriesWithinAShownListResolveTheLongNames)
{
    ASSERT_TRUE(buildListFile(st, dir(), *standardList(u("默认"), kNow), kNow));
    ASSERT_TRUE(makeResultStore(st, dir()));
    ASSERT_EQ(st.fieldNumber(u("名")), 0);  // long names only
    EXPECT_EQ(query(intervalQuery(*intervalKind(ivk::Balance), {1000, 5000}, st, true)), (Accounts{102, 104, 105, 114}));
    EXPECT_EQ(query(intervalQuery(*intervalKind(ivk::DueDate), {kA, kB}, st, true)), (Accounts{101, 103, 115}));  // the due date here
    EXPECT_EQ(query(yearMonthQuery(*yearMonthKind(ymk::LoanYear), 2020, 0, st, true)),
              (Accounts{101, 102, 103, 104, 105}));
    // The ledger-only kinds copy nothing within results.
    EXPECT_EQ(query(yearMonthQuery(*yearMonthKind(ymk::RepayYear), 2024, 0, st, true)), Accounts{});
    st.closeAll();
}

TEST_F(ListSql, NotesSearchIgnoresOnlyLatinCaseBothWays)
{
    EXPECT_EQ(query(notesSearchQuery(u("ab"), st)), (Accounts{105, 106}));  // not the full-width Ａ
}

TEST_F(ListSql, LookupsSelectTheSameLoansBothWays)
{
    const struct {
        LookupBox box;
        const char *text;
        Accounts expected;
    } cases[] = {
        {LookupBox::Name, "ZHANG", {103}},                     // Latin case ignored
        {LookupBox::Amount, "5000", {102, 104}},               // within 1e-7
        {LookupBox::LoanDate, "20201231", {102, 104}},
        {LookupBox::Class5, "正常", {101}},
        {LookupBox::Account, "11", {110, 111, 112, 113, 114, 115}},  // a number read as its text
        {LookupBox::Guarantee, "20201231", {102}},             // run out, with a balance
    };
    for (const auto &c : cases) {
        const LookupPlan plan = planLookup({{c.box, u(c.text)}}, st, false);
        ASSERT_TRUE(plan.list) << c.text;
        EXPECT_EQ(query(*plan.list), c.expected) << c.text;
    }
}

// Containment runs over whole GB18030 characters: the bytes of 从夂 (B4D3
// E2BA) hold those of 逾 (D3E2) across the two characters, which is no
// containment of 逾.
TEST_F(ListSql, ContainmentNeverMatchesAcrossCharacters)
{
    ASSERT_TRUE(st.go(2));
    ASSERT_TRUE(st.writeText(lf::Address, u("从夂")));
    ASSERT_TRUE(st.go(3));
    ASSERT_TRUE(st.writeText(lf::Address, u("a逾期")));
    ListDef def = *standardList(u("默认"), kNow);
    def.cond = ListCondition([](RecordStore &s) { return s.readText(lf::Address).contains(u("逾")); },
                             RecordFilter::containsAny({u("址")}, {u("逾")}));
    EXPECT_EQ(bothWays(def), (Accounts{102}));
}

// A typed value is bound, never part of the statement: a text that would
// end the statement's quoting is searched for like any other.
TEST_F(ListSql, TypedTextsAreValuesNotSql)
{
    ASSERT_TRUE(st.go(2));
    ASSERT_TRUE(st.writeText(lf::Address, u("x') OR 1=1 --")));
    ListDef def = *standardList(u("默认"), kNow);
    def.cond = ListCondition([](RecordStore &s) { return s.readText(lf::Address).contains(u("') OR 1=1 --")); },
                             RecordFilter::containsAny({u("址")}, {u("') OR 1=1 --")}));
    EXPECT_EQ(bothWays(def), (Accounts{101}));
}
