// Lists over a small ledger: the predicates of the fixed lists on both sides
// of their boundaries, the table the list window shows (headings, sums, the
// empty list), the sorts, the settlement reports, the forecast, the ledger
// summary, the spreadsheet export and its conversion, and hesuibu-admin list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

#include "adminrun.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "fakes.h"
#include "processes.h"
#include "grid/cellstore.h"
#include "lists/admin_lists.h"
#include "lists/export.h"
#include "lists/listfile.h"
#include "lists/standardlists.h"
#include "lists/summary.h"
#include "store/ledger.h"

using namespace hsb;
using test::AdminRun;
using test::runAdmin;

namespace {

// Today in these tests: 2026-12-13 09:00.
constexpr DateTime kNow = 46369.375;  // days from 1899-12-30

// Fixture for every list test that touches the ledger. Each test gets its own temporary directory,
// a clock fixed at the same moment as kNow, and a store built on that clock. The members are
// declared in this order so the directory is created first and destroyed last, after the store has
// let go of its files.
class Lists : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Set to the same moment as kNow (2026-12-13 09:00), so what the store reads from the clock
    // agrees with the kNow the lists are built at.
    test::FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    // The store keeps a pointer to the clock. That holds because the clock is declared earlier, so
    // it is constructed before the store and destroyed after it.
    RecordStore st{&clock};

    void SetUp() override
    {
        // Creates a current ledger in the empty directory. NotFound tells ensureLedgerCurrent that
        // no ledger was opened yet. A fatal failure here stops the test body from running at all.
        ASSERT_EQ(ensureLedgerCurrent(st, dir(), LedgerOpen::NotFound), LedgerReady::Ready);
    }
    // Closes every open table so nothing in the store is still open when the temporary directory
    // is removed.
    void TearDown() override { st.closeAll(); }

    QString dir() const { return tmp.path(); }
    // Path of a named file in this test's data directory, as dataPath builds it.
    QString file(const QString &name) const { return dataPath(dir(), name); }

    // Adds a loan named `name`; `more` writes its other fields.
    void loan(const QString &name, const std::function<void(RecordStore &)> &more = {})
    {
        // The add and every write made by `more` go to disk together at commitBatch. An ASSERT
        // failing in this helper only returns from the helper; the calling test goes on and fails
        // later on what it finds.
        ASSERT_TRUE(st.beginBatch());  // one write to disk per loan
        // The writes that follow, including those inside `more`, land on the record added here.
        ASSERT_TRUE(st.addBlank());
        st.writeText(lf::Name, name);
        // `more` defaults to an empty std::function. Calling an empty one would throw, so it is
        // checked first.
        if (more)
            more(st);
        ASSERT_TRUE(st.commitBatch());
    }

    // The table a list shows, built from the ledger.
    CellStore table(const ListDef &def)
    {
        // Writes the list file for `def` as of kNow, applying the list's filter or sort. EXPECT
        // rather than ASSERT lets the helper still return a table, so the caller's own checks
        // report what went wrong.
        EXPECT_TRUE(buildListFile(st, dir(), def, kNow)) << st.lastErrorText().toStdString();
        CellStore cells;
        // The extra column 21 (repayment date, forecast interest and so on) is chosen from the
        // list's query kind and its `extra` field. The layout picks standard or custom headings.
        EXPECT_TRUE(fillListCells(st, dir(), extraColumnFor(def.queryKind, def.extra), def.layout, cells));
        // Read in whole: the table lets go of the list file, so the next
        // list can be built while this one is looked at.
        cells.materialize();
        // Row 1 of the returned table is the headings and the last row is the totals; the rows
        // between are the records.
        return cells;
    }

    // Column 2 (the names) of the list's records, in list order.
    QStringList listed(const ListDef &def)
    {
        const CellStore cells = table(def);
        QStringList names;
        // Starts at row 2 and stops before rowCount() so the headings and the totals row are both
        // left out. With three listed loans rowCount() is 5, so r runs 2, 3, 4.
        for (int r = 2; r < cells.rowCount(); ++r)
            names << cells.text(r, 2);
        return names;
    }
    // Looks up a fixed list by its name as it reads at kNow, then lists it.
    QStringList listed(const char *name) { return listed(*standardList(QString::fromUtf8(name), kNow)); }

    // Every cell text of row r, columns 1 to columnCount(), in order; compared whole against
    // names() in the tests.
    static QStringList row(const CellStore &cells, int r)
    {
        QStringList out;
        for (int c = 1; c <= cells.columnCount(); ++c)
            out << cells.text(r, c);
        return out;
    }
};

// Turns UTF-8 literals into a QStringList so expected names can be compared directly with listed()
// and row().
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out << QString::fromUtf8(n);
    return out;
}

}  // namespace

// --- the fixed lists ---------------------------------------------------------

TEST_F(Lists, EachPredicateTakesTheLoansOnItsSideOfTheBoundary)
{
    // Returns a writer that sets one date field to d. The loans below use it to sit just inside or
    // just outside a boundary.
    auto date = [](DateTime d, int field) { return [d, field](RecordStore &s) { s.writeDate(field, d); }; };
    // Each pair straddles one boundary. Midnight today against 23:59 yesterday tests the day; the
    // 1st against the day before tests the month; 1 January against 31 December tests the year.
    loan(QStringLiteral("今日放"), date(makeDateTime(2026, 12, 13, 0, 0, 0), lf::LoanDate));
    loan(QStringLiteral("昨夜放"), date(makeDateTime(2026, 12, 12, 23, 59, 0), lf::LoanDate));
    loan(QStringLiteral("月初放"), date(makeDate(2026, 12, 1), lf::LoanDate));
    loan(QStringLiteral("上月末放"), date(makeDate(2026, 11, 30), lf::LoanDate));
    loan(QStringLiteral("年初放"), date(makeDate(2026, 1, 1), lf::LoanDate));
    loan(QStringLiteral("去年末放"), date(makeDate(2025, 12, 31), lf::LoanDate));
    // Repayments: principal only today, interest only today, both yesterday.
    loan(QStringLiteral("今还本"), [](RecordStore &s) {
        // The principal is repaid today at 08:00, before the clock's 09:00, so the time of day
        // does not push it out of today.
        s.writeDate(lf::DayPrincipalAt, makeDateTime(2026, 12, 13, 8, 0, 0));
        s.writeDate(lf::RepaidAt, makeDate(2026, 12, 13));
        s.writeDouble(lf::YearPrincipal, 100);
    });
    loan(QStringLiteral("今付息"), [](RecordStore &s) {
        // Interest is paid today, but InterestPaidAt is 2 November. Below, this loan is in the day
        // and year lists but not the month list, so the three ranges read different fields: the
        // day list reads the Day…At dates, the month list reads RepaidAt and InterestPaidAt, and
        // the year list reads whether a year sum is nonzero.
        s.writeDate(lf::DayInterestAt, makeDate(2026, 12, 13));
        s.writeDate(lf::InterestPaidAt, makeDate(2026, 11, 2));
        s.writeDouble(lf::YearInterest, 0.5);
    });
    loan(QStringLiteral("昨还"), [](RecordStore &s) {
        s.writeDate(lf::DayPrincipalAt, makeDate(2026, 12, 12));
        s.writeDate(lf::DayInterestAt, makeDate(2026, 12, 12));
        s.writeDate(lf::InterestPaidAt, makeDate(2026, 12, 1));
    });
    // Instalments repaid to this month, last month, two months ago.
    auto paid = [](const char *text) {
        return [text](RecordStore &s) { s.writeText(lf::InstalmentPaid, QString::fromUtf8(text)); };
    };
    // As of 13 December, repaid to 1 December lands in 下月需还按揭户, repaid to 30 November lands in
    // 本月需还按揭户, and repaid to 31 October lands in 逾期未还按揭户. One record each fixes where each cut-off
    // falls.
    loan(QStringLiteral("按揭本月"), paid("2026年12月1日"));
    loan(QStringLiteral("按揭上月"), paid("2026年11月30日"));
    loan(QStringLiteral("按揭两月前"), paid("2026年10月31日"));
    // Classes.
    auto classes = [](const char *c5, const char *c4) {
        return [c5, c4](RecordStore &s) {
            s.writeText(lf::Class5, QString::fromUtf8(c5));
            s.writeText(lf::Class4, QString::fromUtf8(c4));
        };
    };
    // The three loans in a bad five-way class are also in a bad four-way class. Both bad lists
    // must therefore give the same three, and 关注/正常 only reaches 优良五级.
    loan(QStringLiteral("次级逾期"), classes("次级", "逾期"));
    loan(QStringLiteral("可疑呆滞"), classes("可疑", "呆滞"));
    loan(QStringLiteral("损失呆账"), classes("损失", "呆账"));
    loan(QStringLiteral("关注正常"), classes("关注", "正常"));

    // Only the loan dated midnight today passes. The one at 23:59 yesterday is a minute outside.
    EXPECT_EQ(listed("放款本日"), names({"今日放"}));
    EXPECT_EQ(listed("放款本月"), names({"今日放", "昨夜放", "月初放"}));
    EXPECT_EQ(listed("放款本年"), names({"今日放", "昨夜放", "月初放", "上月末放", "年初放"}));
    EXPECT_EQ(listed("还款本日"), names({"今还本", "今付息"}));
    EXPECT_EQ(listed("还款本月"), names({"今还本", "昨还"}));
    EXPECT_EQ(listed("还款本年"), names({"今还本", "今付息"}));
    EXPECT_EQ(listed("下月需还按揭户"), names({"按揭本月"}));
    EXPECT_EQ(listed("本月需还按揭户"), names({"按揭上月"}));
    EXPECT_EQ(listed("逾期未还按揭户"), names({"按揭两月前"}));
    EXPECT_EQ(listed("不良四级"), names({"次级逾期", "可疑呆滞", "损失呆账"}));
    EXPECT_EQ(listed("不良五级"), names({"次级逾期", "可疑呆滞", "损失呆账"}));
    EXPECT_EQ(listed("优良五级"), names({"关注正常"}));
    // The header record (empty name) is never listed.
    EXPECT_EQ(listed("默认").size(), st.recordCount() - 1);
}

// Two records give four rows: headings, 张三, 李四 and totals. Only the amount columns are summed: 3
// gives 1000.5 + 2000.25 = 3000.75, 13 gives 200.25, and 14 gives 0.1 + 0.2, which must show as
// 0.3. Text and date columns stay empty in the totals row.
TEST_F(Lists, DefaultListShowsHeadingsRecordsAndColumnSums)
{
    loan(QStringLiteral("张三"), [](RecordStore &s) {
        s.writeInt(lf::Account, 1001000001);
        s.writeDouble(lf::Balance, 1000.5);
        s.writeDate(lf::LoanDate, makeDate(2026, 3, 5));
        s.writeDouble(lf::YearPrincipal, 200.25);
        s.writeDouble(lf::YearInterest, 0.1);
        s.writeText(lf::Mortgage, QStringLiteral("是"));
    });
    loan(QStringLiteral("李四"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 2000.25);
        s.writeDouble(lf::YearInterest, 0.2);
    });
    const CellStore cells = table(*standardList(QStringLiteral("默认"), kNow));
    ASSERT_EQ(cells.rowCount(), 4);
    ASSERT_EQ(cells.columnCount(), 20);
    EXPECT_EQ(row(cells, 1),
              names({"科目", "客户名称", "贷 款 金 额", "借  款  日  期", "到  期  日  期", "时  效  日  期",
                     "息  止  日  期", "五级分类", "方式", "四级分类", "用途", "管户员", "本年还本", "本年付息",
                     "所属行业", "贷款种类", "客户性质", "抵债资产", " 地  址  电  话", "是否按揭"}));
    // An integer account shows as plain digits, and a date shows in the 年月日 form.
    EXPECT_EQ(cells.text(2, 1), QStringLiteral("1001000001"));
    EXPECT_EQ(cells.text(2, 2), QStringLiteral("张三"));
    EXPECT_EQ(cells.text(2, 3), QStringLiteral("1000.5"));
    EXPECT_EQ(cells.text(2, 4), QStringLiteral("2026年3月5日"));
    EXPECT_EQ(cells.text(2, 20), QStringLiteral("是"));
    EXPECT_EQ(row(cells, 4), names({"合计", "", "3000.75", "", "", "", "", "", "", "", "", "", "200.25", "0.3", "",
                                    "", "", "", "", ""}));
    // One frozen heading row and three frozen leading columns: account, name and amount.
    EXPECT_EQ(cells.headerRows(), 1);
    EXPECT_EQ(cells.headerColumns(), 3);
    EXPECT_EQ(cells.columnWidth(1), 120);
    EXPECT_EQ(cells.columnWidth(3), 240);
    EXPECT_EQ(cells.columnWidth(19), 400);
    // A record's amount cell in column 13 and the totals row's amount in column 3 carry the same
    // alignment value.
    EXPECT_EQ(cells.alignment(3, 13), 6);
    EXPECT_EQ(cells.alignment(4, 3), 6);
}

// 放款本日 matches nothing on a fresh ledger. The table still has its heading row and a totals row,
// with 0 in every summed column, so rowCount() is 2.
TEST_F(Lists, EmptyListHoldsHeadingsAndZeroTotals)
{
    const CellStore cells = table(*standardList(QStringLiteral("放款本日"), kNow));
    ASSERT_EQ(cells.rowCount(), 2);
    EXPECT_EQ(cells.text(1, 2), QStringLiteral("客户名称"));
    EXPECT_EQ(cells.text(2, 1), QStringLiteral("合计"));
    EXPECT_EQ(cells.text(2, 3), QStringLiteral("0"));
    EXPECT_EQ(cells.text(2, 13), QStringLiteral("0"));
    EXPECT_EQ(cells.text(2, 14), QStringLiteral("0"));
}

// With only the last box ticked, the table still opens with account, name and amount, then the
// ticked column; the headings come from the custom layout. The account was never written, so it
// shows 0.
TEST_F(Lists, ColumnChoiceGivesTheChosenColumnsWithCustomHeadings)
{
    loan(QStringLiteral("王五"), [](RecordStore &s) {
        s.writeText(lf::Mortgage, QStringLiteral("是"));
        s.writeDouble(lf::Balance, 10);
        s.writeDouble(lf::YearPrincipal, 4);
    });
    // Twenty-two choices, indexed 0 to 21. Entry k-1 stands for choice k, as the trailing comments
    // show.
    std::vector<bool> ticked(22, false);
    ticked[21] = true;  // "22是否按揭"
    CellStore cells = table(columnChoiceList(ticked));
    EXPECT_EQ(row(cells, 1), names({"科 目", "客户名称", "借 款 金 额", "是 否 按 揭"}));
    EXPECT_EQ(row(cells, 2), names({"0", "王五", "10", "是"}));

    // With choice 13 added the table gains a fifth column. The totals row (row 3, after one
    // record) sums it as well as the amount: 10 and 4.
    ticked[12] = true;  // "13本年还本": summed wherever it stands
    cells = table(columnChoiceList(ticked));
    EXPECT_EQ(row(cells, 1), names({"科 目", "客户名称", "借 款 金 额", "本年收本", "是 否 按 揭"}));
    EXPECT_EQ(row(cells, 3), names({"合计", "", "10", "4", ""}));
}

// The instalment list adds its date as column 21, taken from the InstalmentPaid text as written.
TEST_F(Lists, InstalmentListKeepsShortNamesAndItsDateColumn)
{
    loan(QStringLiteral("按揭户"), [](RecordStore &s) { s.writeText(lf::InstalmentPaid, QStringLiteral("2026年11月5日")); });
    const CellStore cells = table(*standardList(QStringLiteral("本月需还按揭户"), kNow));
    EXPECT_EQ(cells.text(1, 21), QStringLiteral("按揭还至日期"));
    EXPECT_EQ(cells.text(2, 21), QStringLiteral("2026年11月5日"));
    // Opens the list file left behind under alias "x". Its second field has the short name, not
    // the long heading.
    ASSERT_TRUE(st.open(file(QString::fromLatin1(kListFile)), QStringLiteral("x"), false, ledgerPassword()));
    EXPECT_EQ(st.fields()[1].name, QStringLiteral("名"));
    EXPECT_FALSE(st.isProtected());  // the window took the password away
}

// --- sorts ---------------------------------------------------------------------

TEST_F(Lists, SortsOrderTheListEmptyDatesFirst)
{
    // The loans are added as 乙, 甲, 丙, with balances 300, 100, 200. Any other order in a result
    // comes from the sort.
    loan(QStringLiteral("乙"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 300);
        s.writeDate(lf::Extension, makeDate(2027, 1, 1));
        s.writeDate(lf::Guarantee, makeDate(2028, 1, 1));
        s.writeDate(lf::FollowUp, makeDate(2002, 1, 1));
    });
    loan(QStringLiteral("甲"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 100);
        s.writeDate(lf::FollowUp, makeDate(2001, 12, 31));
        s.writeDate(lf::Guarantee, makeDate(2027, 6, 1));
    });
    loan(QStringLiteral("丙"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 200);
        s.writeDate(lf::Extension, makeDate(2026, 5, 1));
        s.writeDate(lf::FollowUp, makeDate(2026, 12, 20));
    });
    // Sort 1 orders by balance rising: 100, 200, 300.
    EXPECT_EQ(listed(*sortList(1)), names({"甲", "丙", "乙"}));

    // Sort 9 orders by extension date and shows that date as column 21.
    CellStore cells = table(*sortList(9));
    EXPECT_EQ(cells.text(1, 21), QStringLiteral("展  期  日  期"));
    EXPECT_EQ(cells.text(2, 2), QStringLiteral("甲"));  // no extension: the empty date sorts first
    EXPECT_EQ(cells.text(3, 2), QStringLiteral("丙"));
    EXPECT_EQ(cells.text(4, 2), QStringLiteral("乙"));
    // An empty date reads as day zero of the date count, which is why it sorts before any real
    // date.
    EXPECT_EQ(cells.text(2, 21), QStringLiteral("1899年12月30日"));

    // The guarantee sort keeps the short names and leaves the sorted copy current.
    cells = table(*sortList(8));
    EXPECT_EQ(cells.text(1, 21), QStringLiteral("担  保  时  效"));
    EXPECT_EQ(cells.text(2, 2), QStringLiteral("丙"));
    EXPECT_EQ(cells.text(3, 2), QStringLiteral("甲"));
    // After this sort the sorted copy stays current. Closing everything and opening the ledger
    // normally lets the next list start from the ledger again.
    EXPECT_EQ(st.currentAlias(), QStringLiteral("ddd"));
    st.closeAll();
    ASSERT_EQ(openLedgerNormally(st, dir()), LedgerOpen::Opened);

    // The follow-up sort: only appointments after 2001, custom columns.
    cells = table(*sortList(20));
    EXPECT_EQ(row(cells, 1), names({"科 目", "客户名称", "借 款 金 额", "借  款  日  期", "到  期  日  期",
                                    "约  定  日  期", "备  忘  笔  记"}));
    ASSERT_EQ(cells.rowCount(), 4);
    EXPECT_EQ(cells.text(2, 2), QStringLiteral("乙"));
    EXPECT_EQ(cells.text(3, 2), QStringLiteral("丙"));
    EXPECT_EQ(cells.text(3, 6), QStringLiteral("2026年12月20日"));
    // Sort numbers run 1 to 22; 0 and 23 give no list.
    EXPECT_FALSE(sortList(0));
    EXPECT_FALSE(sortList(23));
}

// --- the search within results ---------------------------------------------------

TEST_F(Lists, ResultStoreHoldsTheShownRecordsUnderTheirLongNames)
{
    loan(QStringLiteral("甲"), [](RecordStore &s) { s.writeDouble(lf::Balance, 5); });
    loan(QStringLiteral("乙"));
    // Only records with a balance above 1 are written, so 甲 is in and 乙 is out.
    ASSERT_TRUE(writeListFile(st, dir(), [](RecordStore &s) { return s.readDouble(lf::Balance) > 1; },
                              defaultLoanFieldNames(), true));
    // Builds the result store from the list file and leaves it current under alias "lsk". Its one
    // record is 甲, read here through field 2, the name.
    ASSERT_TRUE(makeResultStore(st, dir()));
    EXPECT_EQ(st.currentAlias(), QStringLiteral("lsk"));
    EXPECT_EQ(st.recordCount(), 1);
    EXPECT_EQ(st.readText(2), QStringLiteral("甲"));
    // A list built from the result store finds no short names: every field
    // is copied and the long names stay.
    ASSERT_TRUE(writeListFile(st, dir(), {}, defaultLoanFieldNames(), true));
    CellStore cells;
    ASSERT_TRUE(fillListCells(st, dir(), ExtraColumn::None, ListLayout::Standard, cells));
    EXPECT_EQ(cells.text(2, 2), QStringLiteral("甲"));
    ASSERT_TRUE(st.open(file(QString::fromLatin1(kListFile)), QStringLiteral("x"), false, ledgerPassword()));
    // The list file keeps the long field name here, where a list built from the ledger would carry
    // the short name.
    EXPECT_EQ(st.fields()[1].name, QStringLiteral("客户名称"));
}

// --- text reports ----------------------------------------------------------------

TEST_F(Lists, SettlementReportsTakeTheirDayRangesStrictly)
{
    // Settled-to dates this many days before now (exact, with the time of day).
    const std::pair<const char *, double> loans[] = {
        {"a91", 91},  {"b92", 92},   {"c150", 150},   {"d365", 365},   {"e366", 366},   {"f500", 500},
        {"g731", 731}, {"h1079", 1079}, {"i1080", 1080}, {"j1090", 1090}, {"k1100", 1100}, {"l1200", 1200}};
    // Each loan is settled to exactly N days before now, time of day included. A loan at 91 days
    // therefore sits 91 days to the hour before now.
    for (const auto &[n, days] : loans) {
        const double d = days;
        loan(QString::fromUtf8(n), [d](RecordStore &s) {
            // kNow carries 09:00 as a fraction of a day, so the subtraction keeps that time.
            s.writeDate(lf::SettledTo, kNow - d);
            s.writeInt(lf::Account, 7);
        });
    }
    // Shadows the file-level names() inside this test. It returns the loan names of one report,
    // joined by commas.
    auto names = [&](int which) {
        QStringList out;
        // Report lines end in CRLF and begin with a space, so space-separated section 0 is empty
        // and section 1 is the name. In " a91  息止: …", section 1 is "a91".
        for (const QString &line : settlementReport(st, which, kNow).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << line.section(QLatin1Char(' '), 1, 1);
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(names(1), QStringLiteral("a91"));
    EXPECT_EQ(names(2), QStringLiteral("c150"));
    EXPECT_EQ(names(3), QStringLiteral("a91,b92,c150,d365"));
    EXPECT_EQ(names(4), QStringLiteral("f500,g731"));
    EXPECT_EQ(names(5), QStringLiteral("f500,g731,h1079,i1080,j1090"));
    EXPECT_EQ(names(6), QStringLiteral("j1090,k1100,l1200"));  // 1090 is in both 5 and 6; no header record
    // 91 days before 13 December is 13 September: 30 days back to 13 November, 31 to 13 October,
    // 30 to 13 September.
    EXPECT_TRUE(settlementReport(st, 1, kNow)
                    .startsWith(QStringLiteral(" a91  息止: 2026年9月13日   科目帐号: 7\r\n")));
}

TEST_F(Lists, RepaymentHistoryAndJournalTexts)
{
    // A non-empty history is put straight after the name. An empty one gives three blank lines and
    // an indented line saying there are no repayments.
    EXPECT_EQ(repaymentHistoryText(QStringLiteral("张三"), QStringLiteral("原贷金额：100元")),
              QStringLiteral("张三原贷金额：100元"));
    EXPECT_EQ(repaymentHistoryText(QStringLiteral("张三"), QString()),
              QStringLiteral("\r\n\r\n\r\n             张三目前没有还款记录"));
    // The journal puts a title line naming the unit and a blank line before the body. The body
    // keeps its own leading CRLF.
    EXPECT_EQ(journalReportText(QStringLiteral("东乡社"), QStringLiteral("\r\n2026年1月2日张三还本金5元")),
              QStringLiteral("     东乡社历年还本还息流水帐\r\n\r\n2026年1月2日张三还本金5元"));
}

TEST_F(Lists, ForecastWritesEachLoansTableInterestAndSparesTheHeader)
{
    // A one-row rate table: the start date is in column 1 and the rate in column 3.
    CellStore rates;
    rates.setText(1, 1, QStringLiteral("20260101"));
    rates.setText(1, 3, QStringLiteral("6"));
    // Saved in the data directory under the name the first loan's RateTable field gives.
    ASSERT_TRUE(rates.save(file(QStringLiteral("利率表1"))));
    loan(QStringLiteral("有表"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 10000);
        s.writeDouble(lf::Rate, 6);
        s.writeText(lf::Nature, QStringLiteral("个体"));
        s.writeDate(lf::SettledTo, makeDate(2026, 11, 13));
        s.writeText(lf::RateTable, QStringLiteral("利率表1"));
    });
    // This loan has no rate table and an old stored forecast of 99. Its column shows 0, so the
    // column is computed, not copied from the field.
    loan(QStringLiteral("无表"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 10000);
        s.writeInt(lf::Forecast, 99);
    });
    const CellStore cells = table(*standardList(QStringLiteral("应收利息预测"), kNow));
    // 10000 × 6‰ × 29 days (11-14 to 12-13, months of 30 days) / 30000 = 58.
    EXPECT_EQ(cells.text(1, 21), QStringLiteral("应收未收利息"));
    EXPECT_EQ(cells.text(2, 21), QStringLiteral("58"));
    EXPECT_EQ(cells.text(3, 21), QStringLiteral("0"));
    EXPECT_EQ(cells.text(4, 21), QStringLiteral("58"));  // summed in the totals row
    // Record 1 is the header record with the empty name. Its Forecast still reads 0 after the
    // forecast list was built.
    ASSERT_TRUE(st.go(1));
    EXPECT_EQ(st.readInt(lf::Forecast), 0);
}

// --- the ledger summary -------------------------------------------------------------

TEST_F(Lists, SummaryCountsClassesYearAndSubjects)
{
    // 甲 and 乙 share the account prefix 1001 and 丙 has 2002, giving two subject rows. The 1001 row
    // holds 1000 + 2000 = 3000 over two loans.
    loan(QStringLiteral("甲"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 1000);
        s.writeDate(lf::LoanDate, makeDate(2026, 3, 1));
        s.writeDouble(lf::YearPrincipal, 200);
        s.writeText(lf::Class5, QStringLiteral("正常"));
        s.writeText(lf::Class4, QStringLiteral("正常"));
        s.writeInt(lf::Account, 1001000001);
        s.writeDate(lf::RepaidAt, makeDate(2026, 11, 5));
        s.writeDouble(lf::MonthPrincipal, 50);
    });
    loan(QStringLiteral("乙"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 2000);
        s.writeDate(lf::LoanDate, makeDate(2024, 1, 1));
        s.writeDouble(lf::YearInterest, 30);
        s.writeText(lf::Class5, QStringLiteral("次级"));
        s.writeText(lf::Class4, QStringLiteral("逾期"));
        s.writeInt(lf::Account, 1001999999);  // same subject as 甲
        s.writeDate(lf::RepaidAt, makeDate(2025, 6, 1));
        s.writeDouble(lf::MonthPrincipal, 70);
    });
    loan(QStringLiteral("丙"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 1234567.5);
        s.writeDate(lf::LoanDate, makeDate(2026, 12, 1));
        s.writeInt(lf::Account, 2002000000);
    });
    LedgerSummary sum;
    // Groups through files in the data directory and leaves the ledger ("hszb") current
    // afterwards.
    ASSERT_TRUE(computeLedgerSummary(st, dir(), kNow, sum));
    // The total is 1000 + 2000 + 1234567.5 = 1,237,567.5 over three loans, with thousands
    // separators. Every class line is printed, the empty ones with 0元 and 0笔.
    EXPECT_EQ(summaryClassText(sum),
              QStringLiteral("\r\n贷款余额合计为: 1,237,567.5 元   3笔      \r\n\r\n\r\n其中四级分类:\r\n"
                             "正常: 1,000元   1笔\r\n逾期: 2,000元   1笔\r\n呆滞: 0元   0笔\r\n呆账: 0元   0笔\r\n\r\n"
                             "其中五级分类:\r\n正常: 1,000元   1笔\r\n关注: 0元   0笔\r\n次级: 2,000元   1笔\r\n"
                             "可疑: 0元   0笔\r\n损失: 0元   0笔\r\n\r\n其中按科目分:见右表"));
    // Lent this year: 甲 1000 + 200 collected, 丙 1234567.5.
    EXPECT_EQ(summaryYearText(sum),
              QStringLiteral("\r\n\r\n本年累计放出贷款: 1,235,767.5元  2笔\r\n本年累计收回本金: 200元  1笔\r\n"
                             "本年累计收回利息: 30元  1笔\r\n"));
    ASSERT_EQ(sum.subjects.size(), 2u);
    EXPECT_EQ(subjectRowTexts(sum.subjects[0]), names({"1001", "3000", "2", "1050", "1", "50", "1"}));
    EXPECT_EQ(subjectRowTexts(sum.subjects[1]), names({"2002", "1234567.5", "1", "1234567.5", "1", "0", "0"}));
    EXPECT_EQ(st.currentAlias(), QStringLiteral("hszb"));

    // Grouped in memory (for a store opened read-only): the same figures.
    LedgerSummary read;
    // Groups without writing files and must give exactly the same texts and subject rows as the
    // grouping above.
    ASSERT_TRUE(computeLedgerSummaryReading(st, kNow, read));
    EXPECT_EQ(summaryClassText(read), summaryClassText(sum));
    EXPECT_EQ(summaryYearText(read), summaryYearText(sum));
    ASSERT_EQ(read.subjects.size(), sum.subjects.size());
    for (size_t i = 0; i < sum.subjects.size(); ++i)
        EXPECT_EQ(subjectRowTexts(read.subjects[i]), subjectRowTexts(sum.subjects[i]));
}

// A fresh ledger holds only the header record, so the totals are 0 and no subject row is made.
TEST_F(Lists, SummaryOfAnEmptyLedgerIsAllZero)
{
    LedgerSummary sum;
    ASSERT_TRUE(computeLedgerSummary(st, dir(), kNow, sum));
    EXPECT_TRUE(summaryClassText(sum).startsWith(QStringLiteral("\r\n贷款余额合计为: 0 元   0笔")));
    EXPECT_TRUE(sum.subjects.empty());
}

// --- spreadsheet export ------------------------------------------------------------

namespace {

// Returns an empty string when the file cannot be opened. The contains() checks that follow then
// fail rather than crash.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST_F(Lists, ExportTitlesEscapesCellsAndDeclaresItsCharset)
{
    // The name and address hold &, <, > and ". The export must write each of them as an HTML
    // entity.
    loan(QStringLiteral("李<四>&\"子\""), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 2000);
        s.writeText(lf::Address, QStringLiteral("A&B路<3>号"));
        s.writeText(lf::InstalmentPaid, QStringLiteral("2026年11月5日"));
    });
    // Long names pass through; 用途 and 按揭 get their titles.
    ASSERT_TRUE(buildListFile(st, dir(), *standardList(QStringLiteral("默认"), kNow), kNow));
    const QString longFile = file(QStringLiteral("long.xls"));
    ASSERT_TRUE(writeSpreadsheet(st, dir(), longFile));
    const QString html = readText(longFile);
    EXPECT_TRUE(html.contains(QStringLiteral("charset=utf-8")));
    // One column definition covers all 20 columns of the default list.
    EXPECT_TRUE(html.contains(QStringLiteral(" <col width=72 span=20 style='width:54pt'>\r\n\r\n")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("  <td height=21 width=72 style='height:15.75pt;width:54pt'>贷款科目</td>\r\n")));
    for (const char *t : {"客户名称", "利息结止", "管户经理", "贷款用途", "是否按揭"})
        EXPECT_TRUE(html.contains(QStringLiteral("<td width=72 style='width:54pt'>") + QString::fromUtf8(t) + QStringLiteral("</td>")))
            << t;
    // The name cell: &lt; &gt; &amp; &quot; stand in for the characters written.
    EXPECT_TRUE(html.contains(QStringLiteral("  <td class=xl24>李&lt;四&gt;&amp;&quot;子&quot;</td>\r\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("  <td class=xl24>A&amp;B路&lt;3&gt;号</td>")));
    // Amounts are marked x:num and set right so the spreadsheet reads them as numbers.
    EXPECT_TRUE(html.contains(QStringLiteral("  <td class=xl24 align=right x:num>2000</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("  <td height=21 class=xl24 align=right style='height:15.75pt' x:num>0</td>")));
    // The export holds the records only; the totals row of the window is left out.
    EXPECT_FALSE(html.contains(QStringLiteral("合计")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n")));

    // Short names get the export titles.
    ASSERT_TRUE(buildListFile(st, dir(), *standardList(QStringLiteral("本月需还按揭户"), kNow), kNow));
    const QString shortFile = file(QStringLiteral("short.xls"));
    ASSERT_TRUE(writeSpreadsheet(st, dir(), shortFile));
    const QString s = readText(shortFile);
    for (const char *t : {"贷户名称", "息止日期", "客户经理", "按揭还至日期"})
        EXPECT_TRUE(s.contains(QStringLiteral("style='width:54pt'>") + QString::fromUtf8(t) + QStringLiteral("</td>")))
            << t;
    // A name already ending in .xls still gets .xls appended.
    EXPECT_EQ(exportFileName(QStringLiteral("/tmp/表.xls")), QStringLiteral("/tmp/表.xls.xls"));
}

TEST_F(Lists, ExportWithoutListFileFailsAndRemovesTheTarget)
{
    // A file already at the target path. The failed export must remove it, not leave the stale
    // content.
    const QString target = file(QStringLiteral("old.xls"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    // No list file has been built in this test, so there is nothing to export.
    EXPECT_FALSE(writeSpreadsheet(st, dir(), target));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(st.currentAlias(), QStringLiteral("hszb"));
}

TEST_F(Lists, ExportConvertedByLibreOfficeReadsBackAsOneSheet)
{
    // The check needs a LibreOffice install; without one the test is skipped, not failed.
    if (findOffice().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    loan(QStringLiteral("张三"), [](RecordStore &s) { s.writeDouble(lf::Balance, 1000.5); });
    loan(QStringLiteral("李<四>&"), [](RecordStore &s) { s.writeText(lf::Address, QStringLiteral("东村\"2\"组")); });
    ASSERT_TRUE(buildListFile(st, dir(), *standardList(QStringLiteral("默认"), kNow), kNow));
    const QString xls = file(QStringLiteral("电子表格1.xls"));
    ASSERT_TRUE(writeSpreadsheet(st, dir(), xls));
    ASSERT_TRUE(convertToNativeWorkbook(xls));
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // After conversion the file begins with the compound-file signature and no longer with HTML
    // text.
    EXPECT_TRUE(f.read(4) == QByteArray("\xD0\xCF\x11\xE0", 4));  // a native workbook, no longer HTML
    f.close();

    // Read it back as CSV (UTF-8).
    QTemporaryDir work;
    QProcess p;
    // A profile directory inside the temporary directory keeps this run from using, or waiting on,
    // any existing LibreOffice profile.
    p.start(findOffice(), {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work.filePath(QStringLiteral("p"))).toString(),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                           work.path(), xls});
    // Allows two minutes for a cold LibreOffice start and the conversion.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QStringList lines = readText(work.filePath(QStringLiteral("电子表格1.csv"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three lines: the export titles and the two records. No totals row was exported.
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("贷款科目,客户名称,借款金额,借款日期")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0,张三,1000.5,")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("0,李<四>&,0,")));
    // CSV doubles each quote inside a field and wraps the field in quotes.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\"东村\"\"2\"\"组\"")));
}

// --- hesuibu-admin list ----------------------------------------------------------------

TEST_F(Lists, AdminListPrintsTheWindowsTextsAndWritesTheExport)
{
    loan(QStringLiteral("乙"), [](RecordStore &s) { s.writeDouble(lf::Balance, 2); });
    loan(QStringLiteral("甲"), [](RecordStore &s) { s.writeDouble(lf::Balance, 1.5); });
    // Everything is closed first so the separate admin process can open the ledger.
    st.closeAll();

    // Lists 默认, prints the window's texts as JSON on stdout and writes the export to the --xls
    // path.
    AdminRun r = runAdmin({QStringLiteral("list"), QStringLiteral("默认"), QStringLiteral("--data-dir"), dir(),
                        QStringLiteral("--xls"), file(QStringLiteral("out"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("headings")).toArray().at(2).toString(), QStringLiteral("贷 款 金 额"));
    QJsonArray rows = o.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    // Without a sort, records keep ledger order, so 乙, added first, leads.
    EXPECT_EQ(rows.at(0).toArray().at(1).toString(), QStringLiteral("乙"));
    QJsonArray totals = o.value(QStringLiteral("totals")).toArray();
    EXPECT_EQ(totals.at(0).toString(), QStringLiteral("合计"));
    // The totals array matches the window's totals row: 2 + 1.5 = 3.5 under the amount column.
    EXPECT_EQ(totals.at(2).toString(), QStringLiteral("3.5"));
    EXPECT_TRUE(readText(file(QStringLiteral("out"))).contains(QStringLiteral("<td class=xl24>甲</td>")));
    // The list file the command built is removed before it exits.
    EXPECT_FALSE(QFile::exists(file(QString::fromLatin1(kListFile))));

    // Sort 1 orders by balance, so 甲 (1.5) now comes before 乙 (2).
    r = runAdmin({QStringLiteral("list"), QStringLiteral("--sort"), QStringLiteral("1"), QStringLiteral("--data-dir"), dir()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    rows = QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toArray().at(1).toString(), QStringLiteral("甲"));

    // An unknown list name and an out-of-range sort both exit non-zero. The error text names the
    // lists that can be chosen.
    for (const QStringList &bad : {QStringList{QStringLiteral("list"), QStringLiteral("没有")},
                                   QStringList{QStringLiteral("list"), QStringLiteral("--sort"), QStringLiteral("23")}}) {
        r = runAdmin(bad + QStringList{QStringLiteral("--data-dir"), dir()});
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.err.contains(QStringLiteral("应收利息预测"))) << r.err.toStdString();
    }
}

// A loan repaid to zero in parts holds float noise; lists, totals and the
// export show it as 0, and other amounts to the fen.
TEST_F(Lists, AmountsRepaidToZeroInPartsShowAsZero)
{
    // In binary floating point this difference is not exactly 0. The ASSERT_NE that follows shows
    // a non-zero value does reach the store.
    const double repaid = 123456.78 - 100000.33 - 23456.45;
    ASSERT_NE(repaid, 0.0);
    loan(QStringLiteral("张三"), [&](RecordStore &s) {
        s.writeDouble(lf::Balance, repaid);
        s.writeDouble(lf::YearPrincipal, 123456.78 - 100000.33);
    });
    // 0.1 + 0.2 is 0.30000000000000004 as a double and must show as 0.3.
    loan(QStringLiteral("李四"), [](RecordStore &s) { s.writeDouble(lf::Balance, 0.1 + 0.2); });
    const CellStore cells = table(*standardList(QStringLiteral("默认"), kNow));
    EXPECT_EQ(cells.text(2, 3), QStringLiteral("0"));
    EXPECT_EQ(cells.text(2, 13), QStringLiteral("23456.45"));
    EXPECT_EQ(cells.text(3, 3), QStringLiteral("0.3"));
    // The totals row sums 0 and 0.3 and shows 0.3 with no trailing noise.
    EXPECT_EQ(cells.text(4, 3), QStringLiteral("0.3"));  // the totals row
    const QString xls = file(QStringLiteral("noise.xls"));
    ASSERT_TRUE(writeSpreadsheet(st, dir(), xls));
    const QString html = readText(xls);
    EXPECT_TRUE(html.contains(QStringLiteral("align=right style='height:15.75pt' x:num>0</td>")));
    // No run of six zeros in the export, which a noisy amount printed in full would leave.
    EXPECT_FALSE(html.contains(QStringLiteral("000000"))) << "float noise in the export";
}

// The list table reads its records from the list file as they are asked
// for. Over a small ledger of every kind of value (texts, money with float
// noise, dates, the memo of the repayment column), every fixed list and every
// sort shows row for row what a whole copy of the list file read record by
// record shows, and the totals are the sums of the shown amounts.
TEST_F(Lists, TableRowsReadOnDemandEqualTheWholeListFile)
{
    // More loans than the table reads at once; one write to disk for all.
    ASSERT_TRUE(st.beginBatch());
    // Names run 户299 down to 户0, so ledger order is the reverse of name order.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(st.addBlank());
        st.writeText(lf::Name, QStringLiteral("户%1").arg(299 - i));
        // Called at once on the store, so every field below goes to the record just added.
        [i](RecordStore &s) {
            s.writeInt(lf::Account, 1001000000 + i % 7);
            // Two in three balances end in a half fen; every third carries 0.1 + 0.2 noise. For i
            // = 0 that gives 0.30000000000000004, and for i = 1 it gives 1000.375.
            s.writeDouble(lf::Balance, i * 1000.37 + (i % 3 ? 0.005 : 0.1 + 0.2));
            if (i % 4)
                s.writeDate(lf::LoanDate, kNow - i * 11);
            s.writeDate(lf::DueDate, makeDate(2026, 1 + i % 12, 1 + i % 28));
            s.writeDouble(lf::YearPrincipal, i % 5 ? 0.0 : i * 3.3);
            s.writeDouble(lf::YearInterest, 0.1 * i);
            s.writeText(lf::Class5, i % 2 ? QStringLiteral("正常") : QStringLiteral("次级"));
            s.writeText(lf::Class4, i % 3 ? QStringLiteral("逾期") : QStringLiteral("正常"));
            s.writeText(lf::InstalmentPaid, i % 6 ? QString() : QStringLiteral("2026年11月5日"));
            if (i % 9 == 0)
                s.appendMemo(lf::RepayMemo, {QStringLiteral("2026年还本%1元\r\n").arg(i)});
        }(st);
    }
    ASSERT_TRUE(st.commitBatch());
    std::vector<ListDef> defs;
    for (const QString &name : standardListNames())
        defs.push_back(*standardList(name, kNow));
    // All 22 sorts, then the column-choice list with every box ticked, so every layout is covered.
    for (int k = 1; k <= 22; ++k)
        defs.push_back(*sortList(k));
    std::vector<bool> ticked(22, true);
    defs.push_back(columnChoiceList(ticked));
    for (const ListDef &def : defs) {
        SCOPED_TRACE(def.name.toStdString());
        ASSERT_TRUE(buildListFile(st, dir(), def, kNow)) << st.lastErrorText().toStdString();
        // Building a sort can leave the sorted copy current, as the guarantee sort above shows.
        // The ledger is selected again before the table is filled.
        st.select(QString::fromLatin1(kLedgerAlias));
        CellStore cells;
        ListTableInfo info;
        ASSERT_TRUE(fillListCells(st, dir(), extraColumnFor(def.queryKind, def.extra), def.layout, cells, &info));
        // A non-null row source means the table reads its records from the list file on demand.
        ASSERT_NE(cells.rowSource(), nullptr);

        // The reference: the list file copied whole, record by record.
        CellStore whole;
        // Emptied first so appendRecords adds the list file's records from row 1.
        whole.setSize(0, 0);
        ASSERT_TRUE(st.open(file(QString::fromLatin1(kListFile)), QStringLiteral("ref")));
        whole.appendRecords(st);
        st.close(QStringLiteral("ref"));
        // The on-demand table has the reference's rows plus two: headings and totals.
        ASSERT_EQ(cells.rowCount(), whole.rowCount() + 2);
        ASSERT_EQ(info.records, whole.rowCount());
        // Indexed by column number 1 to columnCount(); index 0 is never used.
        std::vector<double> sums(size_t(cells.columnCount()) + 1, 0.0);
        for (int r = 1; r <= whole.rowCount(); ++r)
            for (int c = 1; c <= whole.columnCount(); ++c) {
                ASSERT_EQ(cells.text(r + 1, c), whole.text(r, c)) << "row " << r << " column " << c;
                // The reference may hold more columns than the table shows. Only shown columns are
                // summed.
                if (c <= cells.columnCount())
                    sums[size_t(c)] += readNumber(whole.text(r, c));
            }
        // Each summed column's total must equal moneyText of the sum of the texts shown above it.
        // Any rounding therefore matches what the window shows, not the raw stored values.
        for (int c : info.summed)
            EXPECT_EQ(cells.text(cells.rowCount(), c), moneyText(sums[size_t(c)])) << "column " << c;

        // Saved as a grid file, the table holds every text it showed.
        CellStore back;
        // Serializing pulls every row through the row source. The copy read back has no source and
        // must equal the table cell for cell.
        ASSERT_EQ(back.deserialize(cells.serialize()), GridFileResult::Ok);
        EXPECT_EQ(back.rowSource(), nullptr);
        EXPECT_TRUE(back == cells);
        st.select(QString::fromLatin1(kLedgerAlias));
        // A sorted copy left open would be reused by the next list, so it is closed here.
        if (st.isOpen(QString::fromLatin1(kSortedCopyAlias)))
            st.close(QString::fromLatin1(kSortedCopyAlias));
    }
}

// hesuibu-admin list writes its JSON a row at a time; the text is the same
// as the whole document's, whatever the cells hold.
TEST(ListJson, WrittenRowByRowEqualsTheWholeDocument)
{
    // The texts need JSON escaping: quotes, a backslash, CR/LF and tab, an empty string, a control
    // character, an emoji outside the BMP, and HTML characters.
    const QString texts[] = {QStringLiteral("张三"), QString(), QStringLiteral("say \"hi\""), QStringLiteral("a\\b"),
                             QStringLiteral("line\r\nnext\ttab"), QString(QChar(1)), QStringLiteral("😀 1000.5"),
                             QStringLiteral("/<>&'")};
    // With 2 rows the body is empty; 3 gives one row; 12 gives ten.
    for (int rows : {2, 3, 12}) {
        CellStore cells;
        cells.setSize(rows, 4);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 4; ++c)
                cells.setText(r, c, texts[(r * 3 + c) % std::size(texts)]);
        auto rowOf = [&](int r) {
            QJsonArray a;
            for (int c = 1; c <= 4; ++c)
                a.append(cells.text(r, c));
            return a;
        };
        QJsonArray body;
        // Row 1 is the headings and the last row the totals; the rows between form the body, as
        // the writer must split them.
        for (int r = 2; r < rows; ++r)
            body.append(rowOf(r));
        const QJsonObject whole{{QStringLiteral("headings"), rowOf(1)},
                                {QStringLiteral("rows"), body},
                                {QStringLiteral("totals"), rowOf(rows)}};
        QString written;
        QTextStream out(&written);
        admin::writeListJson(out, cells);
        // The row-by-row writer must give the compact document text plus one trailing newline.
        EXPECT_EQ(written, QString::fromUtf8(QJsonDocument(whole).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    }
}

// The running sum adds exactly the cells selected, in however many ranges;
// a cell in two ranges counts once; one cell shows its text.
TEST(SelectionTip, SumsExactlyTheSelectedCells)
{
    CellStore cells;
    cells.setSize(6, 3);
    for (int r = 1; r <= 6; ++r) {
        cells.setText(r, 2, QStringLiteral("户%1").arg(r));
        // The amounts read 100.25, 200.25 up to 600.25.
        cells.setText(r, 3, QString::number(r * 100 + 0.25));
    }
    // The heading text in the amount column reads as 0 when summed.
    cells.setText(1, 3, QStringLiteral("贷 款 金 额"));
    struct Case {
        const char *what;
        std::vector<CellRange> ranges;
        QString tip;
    } cases[] = {
        {"rows 2 to 4 of the amounts", {{2, 3, 3, 1}}, QStringLiteral("900.75")},
        {"the heading reads 0", {{1, 3, 2, 1}}, QStringLiteral("200.25")},
        {"names and amounts", {{2, 2, 2, 2}}, QStringLiteral("500.5")},
        {"two ranges", {{2, 3, 1, 1}, {6, 3, 1, 1}}, QStringLiteral("800.5")},
        {"overlapping ranges", {{2, 3, 2, 1}, {3, 3, 2, 1}}, QStringLiteral("900.75")},
        {"one cell", {{4, 2, 1, 1}}, QStringLiteral("户4")},
        {"nothing", {}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectionTip(cells, c.ranges), c.tip) << c.what;
}

// hesuibu-admin list … --pdf prints the list as the print preview does: a
// 20-column list of 200 loans goes landscape over several pages, every page
// carries the title and the heading row, and no text is smaller than 9 pt.
TEST_F(Lists, AdminListPrintsAReadablePdf)
{
    // The page checks read word boxes from pdftotext; without it the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_TRUE(st.beginBatch());
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(st.addBlank());
        // Zero-padded names, 借户000 to 借户199, so the first and last loans can be looked for by
        // exact text.
        st.writeText(lf::Name, QStringLiteral("借户%1").arg(i, 3, 10, QLatin1Char('0')));
        st.writeDouble(lf::Balance, 1000 + i * 13.37);
        st.writeDate(lf::LoanDate, makeDate(2025, 1, 1 + i % 28));
        st.writeDate(lf::DueDate, makeDate(2026, 12, 31));
        st.writeText(lf::Address, QStringLiteral("东乡村第%1组 电话13800000%2").arg(i % 9).arg(i, 3, 10, QLatin1Char('0')));
        st.writeText(lf::Class5, QStringLiteral("正常"));
        st.writeText(lf::Manager, QStringLiteral("王主管"));
    }
    ASSERT_TRUE(st.commitBatch());
    st.closeAll();

    const QString pdf = file(QStringLiteral("清单.pdf"));
    const AdminRun r = runAdmin({QStringLiteral("list"), QStringLiteral("默认"), QStringLiteral("--data-dir"), dir(),
                              QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QProcess p;
    // -bbox prints each page with its size and each word with its box, one per line, read by the
    // patterns below.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());

    struct Word {
        QString text;
        double height;
    };
    QList<QList<Word>> pages;
    double pageWidth = 0, pageHeight = 0;
    const QRegularExpression pageRe(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    const QRegularExpression wordRe(
        QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (const QString &line : xml.split(QLatin1Char('\n'))) {
        if (const auto m = pageRe.match(line); m.hasMatch()) {
            pages.append(QList<Word>());
            pageWidth = m.captured(1).toDouble();
            pageHeight = m.captured(2).toDouble();
        } else if (const auto w = wordRe.match(line); w.hasMatch() && !pages.isEmpty()) {
            // The box height is yMax minus yMin; for one font it scales with the point size.
            pages.last().append(Word{w.captured(3), w.captured(2).toDouble() - w.captured(1).toDouble()});
        }
    }
    EXPECT_GT(pageWidth, pageHeight) << "landscape";
    // Two hundred loans in landscape take at least four pages.
    ASSERT_GE(pages.size(), 4);
    double titleHeight = 0;
    for (const Word &w : pages.first())
        if (w.text == QStringLiteral("默认清单"))
            titleHeight = w.height;
    ASSERT_GT(titleHeight, 0) << "no title line";
    // The title is set at 14 pt; a word's box is as high as its size times
    // the font's line proportion, the same for every word of the font.
    const double minHeight = titleHeight * 9.0 / 14.0 - 0.01;
    QSet<QString> everywhere;
    for (int i = 0; i < pages.size(); ++i) {
        QStringList texts;
        for (const Word &w : pages[i]) {
            texts << w.text;
            EXPECT_GE(w.height, minHeight) << "page " << i + 1 << ": " << w.text.toStdString();
        }
        const QString all = texts.join(QString());
        // Every page repeats the title and the heading row, and carries its own page number and
        // the page count.
        EXPECT_TRUE(all.contains(QStringLiteral("默认清单"))) << "page " << i + 1;
        EXPECT_TRUE(all.contains(QStringLiteral("客户名称"))) << "page " << i + 1;  // heading, frozen column
        EXPECT_TRUE(all.contains(QStringLiteral("第%1页共%2页").arg(i + 1).arg(pages.size()))) << "page " << i + 1;
        for (const QString &t : texts)
            everywhere.insert(t);
    }
    const QString any = QStringList(everywhere.values()).join(QString());
    // Across all pages: the first and last loans, the last heading, an address and the totals row.
    for (const char *h : {"借户000", "借户199", "是否按揭", "东乡村第8组", "合计"})
        EXPECT_TRUE(any.contains(QString::fromUtf8(h))) << h;
}

// --- the conversion to a native workbook --------------------------------------

namespace {

// Runs the event loop until `done` holds or ten seconds have passed.
bool waitFor(const std::function<bool()> &done)
{
    // Polls `done`, running the event loop in 50 ms slices, so the conversion's signal and process
    // events are handled meanwhile. It gives up after 10 seconds and returns the last check.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

}  // namespace

// An office that never finishes, whose launcher starts the real office as
// a child: a time-out and a cancel both end the whole group and leave the
// HTML workbook as it was.
TEST_F(Lists, ConversionThatHangsEndsItsWholeProcessGroup)
{
    const QString office = file(QStringLiteral("soffice"));
    const QString childPid = file(QStringLiteral("child.pid"));
    {
        QFile f(office);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nsleep 600 &\necho $! > '%1'\nwait\n").arg(childPid).toUtf8());
    }
    // Makes the script executable so the conversion can start it.
    QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString xls = file(QStringLiteral("表.xls"));
    {
        QFile f(xls);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The workbook is HTML; after a time-out or a cancel it must read exactly the same.
        f.write("<html>workbook</html>");
    }
    using Outcome = WorkbookConversion::Outcome;
    for (const bool cancel : {false, true}) {
        QFile::remove(childPid);
        // 300 ms gives a time-out in the first round. In the second round 60 seconds leaves room
        // for the cancel to come first.
        WorkbookConversion c(xls, cancel ? 60000 : 300, office);
        QList<Outcome> seen;
        QObject::connect(&c, &WorkbookConversion::finished, [&](Outcome o) { seen << o; });
        ASSERT_TRUE(c.start());
        // Waits for the pid file to have content, not just to exist. The shell may create it
        // before echo writes the pid.
        ASSERT_TRUE(waitFor([&] { return QFile::exists(childPid) && QFileInfo(childPid).size() > 0; }));
        const qint64 child = readText(childPid).trimmed().toLongLong();
        // The child is running before the conversion is stopped, so its end afterwards is the
        // conversion's doing.
        ASSERT_TRUE(hsb::test::processRunning(child));
        if (cancel)
            c.cancel();
        ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
        // Exactly one outcome is reported, matching how the run was stopped.
        EXPECT_EQ(seen, QList<Outcome>{cancel ? Outcome::Cancelled : Outcome::TimedOut});
        // The sleeper is a child of the script, so it ends only if the whole process group was
        // ended.
        EXPECT_TRUE(waitFor([&] { return !hsb::test::processRunning(child); })) << "the office process outlived its launcher";
        EXPECT_EQ(readText(xls), QStringLiteral("<html>workbook</html>"));
    }
    // The export then says what it kept and where.
    EXPECT_EQ(exportMessage(Outcome::Cancelled, xls), QStringLiteral("已取消转换,保留网页格式的电子表格\n文件：") + xls);
    EXPECT_EQ(exportMessage(Outcome::Converted, xls), QStringLiteral("已转换\n文件：") + xls);
}
