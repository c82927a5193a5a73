// Finding loans without windows: the year/month and interval conditions on
// both sides of every bound, the reading of typed bounds, the survey notes
// and their search, the entry form's lookup matchers and its plan, over the
// ledger and over the records of a shown list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>

#include "adminrun.h"
#include "core/admincommand.h"
#include "core/datetime.h"
#include "find/admin_find.h"
#include "find/lookup.h"
#include "find/notes.h"
#include "find/queries.h"
#include "lists/listfile.h"
#include "mainwin/reminders.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Decodes a UTF-8 literal into a QString; every literal holding Chinese text in these tests goes
// through it.
QString u(const char *s) { return QString::fromUtf8(s); }

// A ledger of a header record and the loans added by each test, and a
// helper that copies the records a query selects, as the list does, and
// reads back their names.
class Ledger : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, so the ledger file and every list file written from
    // it are dropped when the test ends.
    QTemporaryDir tmp;
    // One store serves as both the ledger and the list files opened from it; listed() reselects
    // the caller's alias after it closes a list.
    RecordStore st;

    // Creates the file with the ledger's fields, opens it as "hszb" and adds one blank record as
    // record 1. The ASSERTs stop the test before any loan is added if a step fails.
    void SetUp() override
    {
        ASSERT_TRUE(st.create(file(), ledgerFieldList()));
        ASSERT_TRUE(st.open(file(), QStringLiteral("hszb")));
        ASSERT_TRUE(st.addBlank());  // the header record
    }
    QString file() const { return tmp.filePath(QStringLiteral("hszb.kbt")); }

    // Appends a blank record, names it and gives it a balance of 10000, then runs the test's fill.
    // The new record stays current, so fill writes into it. A loan that needs another balance must
    // overwrite it in fill.
    void add(const QString &name, const std::function<void(RecordStore &)> &fill = {})
    {
        // ASSERT_TRUE in a void helper returns only from add, so a failed append leaves the test
        // running without this loan.
        ASSERT_TRUE(st.addBlank());
        st.writeText(lf::Name, name);
        st.writeDouble(lf::Balance, 10000);
        if (fill)
            fill(st);
    }

    // The names of the records the query's list holds (the header as
    // "(header)"), built as every list is.
    QStringList listed(RecordStore &source, const ListQuery &q, const QString &alias = QStringLiteral("hszb"))
    {
        // The list is written into the folder passed below, and it is expected under this file
        // name there.
        const QString out = tmp.filePath(QStringLiteral("xdqd.kbt"));
        // These are the fixed columns every list here is built with. The name column among them is
        // found by name and read back below.
        const QStringList names = {u("科"), u("名"), u("金"), u("借"), u("到"), u("时"), u("止"), u("类"),
                                   u("式"), u("旧类"), u("用途"), u("管"), u("b"), u("x"), u("行"),
                                   u("种"), u("性"), u("产"), u("址"), u("按揭")};
        // A query that carries an extra field gets it as one more column after the fixed ones.
        // Other queries use the fixed columns alone.
        QStringList withExtra = names;
        if (!q.extraField.isEmpty())
            withExtra << q.extraField;
        // The list holds the records of source that meet the query's condition. On failure the
        // store's own error text is shown.
        EXPECT_TRUE(writeListFile(source, tmp.path(), q.condition, withExtra, false))
            << qPrintable(source.lastErrorText());
        // Opening the written list as "xdqd" makes it the selected store, so the reads below come
        // from the list and not from the ledger.
        EXPECT_TRUE(source.open(out, QStringLiteral("xdqd")));
        QStringList got;
        const int nameField = fieldIn(source, u("名"));
        // Records count from 1. A failed go() ends the loop rather than reading a stale record.
        for (int r = 1; r <= source.recordCount() && source.go(r); ++r) {
            const QString n = source.readText(nameField);
            // Only the header has an empty name, so "(header)" in a result shows that the header
            // slipped into a list.
            got << (n.isEmpty() ? QStringLiteral("(header)") : n);
        }
        source.close(QStringLiteral("xdqd"));
        // Reselecting the caller's alias, "hszb" or "lsk", sends the test's later reads and writes
        // back to that store instead of the closed list.
        source.select(alias);
        return got;
    }
    // This overload lists from the fixture's ledger under the default alias.
    QStringList listed(const ListQuery &q) { return listed(st, q); }
};

}  // namespace

// ---- year and month ----

TEST(YearMonth, DateTestsOnBothSidesOfYearAndMonth)
{
    // Each case gives one instant, the year and month boxes, and whether the month counts. The
    // bounds are whole calendar years or months.
    struct Case {
        const char *what;
        DateTime date;
        int y, m;
        bool byMonth, expected;
    } cases[] = {
        {"last day of the year before", makeDate(2013, 12, 31), 2014, 0, false, false},
        {"first day of the year", makeDate(2014, 1, 1), 2014, 0, false, true},
        {"last moment of the year", makeDateTime(2014, 12, 31, 23, 59, 59), 2014, 0, false, true},
        {"first day of the next year", makeDate(2015, 1, 1), 2014, 0, false, false},
        {"last day of the month before", makeDate(2014, 4, 30), 2014, 5, true, false},
        {"first day of the month", makeDate(2014, 5, 1), 2014, 5, true, true},
        {"last day of the month", makeDate(2014, 5, 31), 2014, 5, true, true},
        {"first day of the next month", makeDate(2014, 6, 1), 2014, 5, true, false},
        {"same month, other year", makeDate(2013, 5, 15), 2014, 5, true, false},
        {"year query ignores the month box", makeDate(2014, 7, 1), 2014, 5, false, true},
        {"empty year box", makeDate(2014, 5, 1), 0, 0, false, false},
        // A date never written reads 1899-12-30 but has no year.
        {"empty date, year 1899", kEmptyDate, 1899, 0, false, false},
        {"empty date, 1899-12", kEmptyDate, 1899, 12, true, false},
        {"100-01-01 counts as empty", makeDate(100, 1, 1), 100, 1, true, false},
    };
    // SCOPED_TRACE tags any failure with the case's description, so one failing row can be told
    // apart from the rest.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dateInYearMonth(c.date, c.y, c.m, c.byMonth), c.expected);
    }
}

// The repayment history is matched as plain text. Month 1 is looked for as "1月", which also occurs
// inside "11月", so November matches. Month 2 finds "12月" the same way. Year and month may sit on
// different lines. With year 0, "0年" occurs in "2010年", so the empty year box matches that
// history.
TEST(YearMonth, RepaymentHistorySearchedAsSubstrings)
{
    const QString nov = u("2014年11月3日还本1000元\r\n");
    const QString dec = u("2014年12月3日还本1000元\r\n");
    // The year 2014 and the month 5 appear only on different lines of this history. The test shows
    // they are searched separately and not as one dated entry.
    const QString split = u("2013年5月1日还本100元\r\n2014年3月2日还本100元\r\n");
    struct Case {
        const char *what;
        QString memo;
        int y, m;
        bool byMonth, expected;
    } cases[] = {
        {"year found", nov, 2014, 0, false, true},
        {"other year", nov, 2015, 0, false, false},
        {"month 1 matches November", nov, 2014, 1, true, true},
        {"month 2 matches December", dec, 2014, 2, true, true},
        {"month 3 does not match November", nov, 2014, 3, true, false},
        {"year in one line, month in another", split, 2014, 5, true, true},
        {"month without its year", split, 2015, 5, true, false},
        {"empty year box matches a year ending in 0", u("2010年1月1日还本\r\n"), 0, 0, false, true},
        {"empty history", QString(), 2014, 0, false, false},
    };
    // Each row is checked against the memo search alone. No ledger is involved.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(memoMentionsYearMonth(c.memo, c.y, c.m, c.byMonth), c.expected);
    }
}

// The box text is read as a signed 16-bit integer with the fraction cut off. "5.9" gives 5, text
// that is no number gives 0, 65536 wraps to 0 and 32768 wraps to -32768.
TEST(YearMonth, BoxNumbersAre16BitIntegers)
{
    EXPECT_EQ(yearMonthNumber(QStringLiteral("2014")), 2014);
    EXPECT_EQ(yearMonthNumber(QStringLiteral("")), 0);
    EXPECT_EQ(yearMonthNumber(QStringLiteral("abc")), 0);
    EXPECT_EQ(yearMonthNumber(QStringLiteral("5.9")), 5);
    EXPECT_EQ(yearMonthNumber(QStringLiteral("65536")), 0);
    EXPECT_EQ(yearMonthNumber(QStringLiteral("32768")), -32768);
}

// An unknown code gives nullptr. A lookup by name takes the byMonth flag to pick the year or month
// variant of the same name. A name that is no year-month kind also gives nullptr, so callers must
// check for it before dereferencing.
TEST(YearMonth, KindsPromptsAndNames)
{
    EXPECT_EQ(u(yearMonthKind(ymk::RepayMonth)->prompt), u("请输还款日期(年四位月两位)"));
    EXPECT_FALSE(yearMonthKind(ymk::GuaranteeYear)->byMonth);
    EXPECT_TRUE(yearMonthKind(ymk::GuaranteeMonth)->byMonth);
    EXPECT_EQ(yearMonthKind(42), nullptr);
    EXPECT_EQ(yearMonthKindByName(u("到期年月"), true)->code, ymk::DueMonth);
    EXPECT_EQ(yearMonthKindByName(u("诉讼时效"), false)->code, ymk::LimitYear);
    EXPECT_EQ(yearMonthKindByName(u("借款余额"), false), nullptr);
}

TEST_F(Ledger, EachYearMonthKindReadsItsOwnField)
{
    // One loan per field dated in 2014-05; the others dated 2020-01.
    const DateTime in = makeDate(2014, 5, 20), out = makeDate(2020, 1, 1);
    // Each such loan has all four date fields written. Only the field under test holds 2014-05-20;
    // the others hold 2020-01-01. A kind that read the wrong field would list another loan or
    // none.
    auto loan = [&](const char *name, int field) {
        add(u(name), [&](RecordStore &s) {
            for (int f : {int(lf::LoanDate), int(lf::DueDate), int(lf::TimeLimit), int(lf::Guarantee)})
                s.writeDate(f, f == field ? in : out);
        });
    };
    loan("借者", lf::LoanDate);
    loan("到者", lf::DueDate);
    loan("时者", lf::TimeLimit);
    loan("保者", lf::Guarantee);
    // This loan has no dates written. Only its repayment history mentions 2014 and May, so only
    // the repay kinds can find it.
    add(u("还者"), [](RecordStore &s) { s.appendMemo(lf::RepayMemo, {u("2014年5月20日还本100元\r\n")}); });
    struct Case {
        int code;
        const char *expected;
    } cases[] = {
        {ymk::LoanYear, "借者"},  {ymk::LoanMonth, "借者"},   {ymk::DueYear, "到者"},
        {ymk::DueMonth, "到者"},  {ymk::LimitYear, "时者"},   {ymk::LimitMonth, "时者"},
        {ymk::GuaranteeYear, "保者"}, {ymk::GuaranteeMonth, "保者"}, {ymk::RepayYear, "还者"},
        {ymk::RepayMonth, "还者"},
    };
    // Every kind, queried for 2014 with month 5, must list exactly its one loan. The header never
    // appears, because its dates are empty.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const ListQuery q = yearMonthQuery(*yearMonthKind(c.code), 2014, 5, st, false);
        EXPECT_EQ(listed(q), QStringList{u(c.expected)});
    }
    // The guarantee kinds show the guarantee date as an extra column. The repay kinds show the
    // memo field "备". The loan-date kinds add no column.
    const ListQuery g = yearMonthQuery(*yearMonthKind(ymk::GuaranteeYear), 2014, 0, st, false);
    EXPECT_EQ(g.extraField, u("保"));
    EXPECT_EQ(g.extraColumn, ExtraColumn::GuaranteeDate);
    const ListQuery r = yearMonthQuery(*yearMonthKind(ymk::RepayMonth), 2014, 5, st, false);
    EXPECT_EQ(r.extraField, u("备"));
    EXPECT_EQ(r.extraColumn, ExtraColumn::RepaymentMemo);
    EXPECT_EQ(yearMonthQuery(*yearMonthKind(ymk::LoanYear), 2014, 0, st, false).extraColumn, ExtraColumn::None);
    // The header's dates are empty: never selected, not even as 1899.
    EXPECT_EQ(listed(yearMonthQuery(*yearMonthKind(ymk::LoanMonth), 1899, 12, st, false)), QStringList());
}

// ---- intervals ----

TEST(Interval, NumbersExclusiveBelowInclusiveAbove)
{
    // The bounds are 1000 and 5000 in every row. The tolerance makes 1000+5e-8 count as on the
    // excluded lower bound and 5000+5e-8 as on the included upper one, while 0.01 beyond either
    // bound is already outside.
    struct Case {
        const char *what;
        double v;
        bool expected;
    } cases[] = {
        {"on the lower bound", 1000, false},
        {"within the tolerance above the lower bound", 1000 + 5e-8, false},
        {"just above the lower bound", 1000.01, true},
        {"inside", 3000, true},
        {"on the upper bound", 5000, true},
        {"within the tolerance above the upper bound", 5000 + 5e-8, true},
        {"just above the upper bound", 5000.01, false},
        {"below", 0, false},
    };
    // Each row compares one value against the same fixed bounds.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(numberInInterval(c.v, 1000, 5000), c.expected);
    }
    // No swapping is done: with 5000 below and 1000 above, nothing can lie in the interval.
    EXPECT_FALSE(numberInInterval(3000, 5000, 1000)) << "bounds the wrong way round select nothing";
}

// The lower bound is an instant, not a day. 09:00 on the bound's own date is after midnight and so
// inside. An empty date is never selected, even under an empty lower bound or one as early as
// 1800. An empty lower bound lets every written date in. An empty upper bound selects nothing.
TEST(Interval, DatesExclusiveBelowInclusiveAboveNeverEmpty)
{
    const DateTime lo = makeDate(2014, 1, 1), hi = makeDate(2014, 6, 30);
    struct Case {
        const char *what;
        DateTime v, lo, hi;
        bool expected;
    } cases[] = {
        {"on the lower bound", makeDate(2014, 1, 1), lo, hi, false},
        {"the day after the lower bound", makeDate(2014, 1, 2), lo, hi, true},
        {"during the lower bound's day", makeDateTime(2014, 1, 1, 9, 0, 0), lo, hi, true},
        {"on the upper bound", makeDate(2014, 6, 30), lo, hi, true},
        {"the day after the upper bound", makeDate(2014, 7, 1), lo, hi, false},
        {"the day before the lower bound", makeDate(2013, 12, 31), lo, hi, false},
        {"empty date under an open lower bound", kEmptyDate, kEmptyDate, hi, false},
        {"empty date under a lower bound before it", kEmptyDate, makeDate(1800, 1, 1), hi, false},
        {"any date under an empty lower bound", makeDate(1950, 1, 1), kEmptyDate, hi, true},
        {"empty upper bound selects nothing", makeDate(2014, 3, 1), lo, kEmptyDate, false},
    };
    // Each row passes its own bounds, since the empty-bound rows differ from the shared 2014
    // interval.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dateInInterval(c.v, c.lo, c.hi), c.expected);
    }
}

TEST(Interval, TypedBounds)
{
    // "ok" says whether the text should be accepted. When it is, "value" is the expected date or
    // number.
    struct Case {
        const char *text;
        bool date;
        bool ok;
        double value;
    } cases[] = {
        {"20080808", true, true, makeDate(2008, 8, 8)},
        {"2008年8月8日", true, true, makeDate(2008, 8, 8)},
        {" 20080808 ", true, true, makeDate(2008, 8, 8)},
        {"", true, true, kEmptyDate},
        {"2008-08-08", true, true, makeDate(2008, 8, 8)},
        {"2008/8/8", true, true, makeDate(2008, 8, 8)},
        {"20081332", true, false, 0},
        {"2008", true, false, 0},
        {"", false, true, 0},
        {"12.5", false, true, 12.5},
        {"-3", false, true, -3},
        {"abc", false, false, 0},
        {"1e400", false, false, 0},
        {"inf", false, false, 0},
        {"nan", false, false, 0},
        {"12,5", false, false, 0},
    };
    // ASSERT_EQ on has_value stops the row before *v is read when a parse failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto v = readBound(u(c.text), c.date, &error);
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok)
            EXPECT_DOUBLE_EQ(*v, c.value);
        else
            EXPECT_EQ(error, c.date ? kDateFormatHint : kNumberFormatMessage);
    }
    // Kind 66 reads its amounts from boxes 3 and 4; other kinds ignore them.
    QString error;
    // One bad amount box fails the whole read, even though both dates parse.
    const auto both = readBounds(*intervalKind(ivk::BalanceAndDate), u("20140101"), u("20141231"), u("100"),
                                 u("x"), &error);
    EXPECT_FALSE(both);
    EXPECT_EQ(error, kNumberFormatMessage);
    // The error argument can be left out. The loan-date kind never reads the amount boxes, so "x"
    // in them does no harm, and b carries the upper date.
    const auto one = readBounds(*intervalKind(ivk::LoanDate), u("20140101"), u("20141231"), u("x"), u("x"));
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->b, makeDate(2014, 12, 31));
}

TEST(Interval, LoanTermNeedsBothDates)
{
    // The term is the day count from grant to due, 365 for 2014-01-01 to 2015-01-01. With either
    // date empty there is no term, so such a loan falls in no term interval.
    EXPECT_DOUBLE_EQ(*loanTermDays(makeDate(2014, 1, 1), makeDate(2015, 1, 1)), 365.0);
    EXPECT_FALSE(loanTermDays(kEmptyDate, makeDate(2015, 1, 1)));
    EXPECT_FALSE(loanTermDays(makeDate(2014, 1, 1), kEmptyDate));
}

TEST_F(Ledger, IntervalKindsOverTheLedger)
{
    // The inner lambda copies its arguments, since it runs inside add() after this lambda's
    // parameters are bound.
    auto loan = [&](const char *name, double balance, DateTime granted, DateTime due, DateTime ext,
                    DateTime limit) {
        add(u(name), [=](RecordStore &s) {
            s.writeDouble(lf::Balance, balance);
            s.writeDate(lf::LoanDate, granted);
            s.writeDate(lf::DueDate, due);
            s.writeDate(lf::Extension, ext);
            s.writeDate(lf::TimeLimit, limit);
        });
    };
    const auto d = makeDate;
    // name, balance, granted, due, extension, time limit
    loan("甲", 1000, d(2014, 1, 1), d(2014, 7, 1), kEmptyDate, d(2016, 7, 1));  // on the lower bounds
    loan("乙", 1000.5, d(2014, 1, 2), d(2014, 12, 31), d(2015, 3, 1), d(2016, 12, 31));
    loan("丙", 5000, d(2014, 6, 30), d(2015, 6, 30), d(2015, 6, 30), d(2017, 1, 1));  // on the upper bounds
    loan("丁", 5000.01, d(2014, 7, 1), d(2014, 7, 11), d(2014, 7, 11), d(2017, 1, 2));
    // The first two values are the interval itself. The last two are used only by the combined
    // balance-and-date kind, as its amount interval.
    const IntervalBounds amounts{1000, 5000, 0, 0};
    const IntervalBounds dates{d(2014, 1, 1), d(2014, 6, 30), 0, 0};

    // 甲's 1000 sits on the excluded lower bound and 丁's 5000.01 lies above 5000, leaving 乙 and 丙.
    EXPECT_EQ(listed(intervalQuery(*intervalKind(ivk::Balance), amounts, st, false)), (QStringList{u("乙"), u("丙")}));
    // By grant date, 甲 is on the excluded 2014-01-01 and 丁's 2014-07-01 is past 2014-06-30.
    EXPECT_EQ(listed(intervalQuery(*intervalKind(ivk::LoanDate), dates, st, false)), (QStringList{u("乙"), u("丙")}));
    // Dates and amounts at once: 甲 is out by both, 丁 by both, 乙 and 丙 in.
    EXPECT_EQ(listed(intervalQuery(*intervalKind(ivk::BalanceAndDate), {d(2014, 1, 1), d(2014, 6, 30), 1000.4, 1000.5},
                                   st, false)),
              QStringList{u("乙")});
    // Terms: 甲 181 days, 乙 363, 丙 365, 丁 10.
    EXPECT_EQ(listed(intervalQuery(*intervalKind(ivk::Term), {181, 365, 0, 0}, st, false)),
              (QStringList{u("乙"), u("丙")}));
    // 甲's limit sits on the excluded lower bound and 丁's 2017-01-02 is one day past the upper one.
    EXPECT_EQ(listed(intervalQuery(*intervalKind(ivk::TimeLimit), {d(2016, 7, 1), d(2017, 1, 1), 0, 0}, st, false)),
              (QStringList{u("乙"), u("丙")}));
    // Over the ledger the due-date kind reads the extension date, with a notice.
    const ListQuery ext = intervalQuery(*intervalKind(ivk::DueDate), {d(2014, 7, 11), d(2015, 6, 30), 0, 0}, st, false);
    // By extension date, 甲 has none, 乙's 2015-03-01 is inside, 丙's 2015-06-30 is on the included
    // upper bound, and 丁's 2014-07-11 is on the excluded lower bound.
    EXPECT_EQ(ext.notice, kExtensionNotice);
    EXPECT_EQ(ext.extraField, u("展期"));
    EXPECT_EQ(ext.extraColumn, ExtraColumn::ExtensionDate);
    EXPECT_EQ(ext.queryKind, 0);
    EXPECT_EQ(listed(ext), (QStringList{u("乙"), u("丙")}));
}

// The records of a shown list: the list's columns under their long names.
TEST_F(Ledger, QueriesWithinAShownList)
{
    const auto d = makeDate;
    // 甲's extension, 2015-05-01, lies outside the due interval used below, while its due date lies
    // on that interval's upper bound.
    add(u("甲"), [&](RecordStore &s) {
        s.writeDouble(lf::Balance, 2000);
        s.writeDate(lf::DueDate, d(2014, 5, 1));
        s.writeDate(lf::Extension, d(2015, 5, 1));
        s.writeDate(lf::Guarantee, d(2014, 5, 1));
    });
    add(u("乙"), [&](RecordStore &s) {
        s.writeDouble(lf::Balance, 3000);
        s.writeDate(lf::DueDate, d(2014, 8, 1));
    });
    add(u("丙"), [&](RecordStore &s) { s.writeDouble(lf::Balance, 2500); });
    // The shown list holds 甲 and 乙 only.
    const QString lsk = tmp.filePath(QStringLiteral("lsk.kbt"));
    // The shown list's columns under their long names. The writes below use positions 2, 3 and 5
    // for the name, the amount and the due date.
    FieldList fields = {{u("贷款科目"), FieldType::Int64, 0}, {u("客户名称"), FieldType::Text, 20},
                        {u("借款金额"), FieldType::Double, 0}, {u("借款日期"), FieldType::DateTime, 0},
                        {u("到期日期"), FieldType::DateTime, 0}, {u("时效日期"), FieldType::DateTime, 0}};
    ASSERT_TRUE(st.create(lsk, fields));
    // Opening the file as "lsk" selects it, so append() below fills this list from the ledger.
    ASSERT_TRUE(st.open(lsk, QStringLiteral("lsk")));
    // The predicate reads each ledger record's name. The header's empty name keeps it out.
    ASSERT_TRUE(st.append(QStringLiteral("hszb"), [](RecordStore &s) {
        const QString n = s.readText(lf::Name);
        return n == u("甲") || n == u("乙");
    }));
    // append copies by name: give the rows their long-name values.
    for (int r = 1; r <= st.recordCount() && st.go(r); ++r) {
        const bool first = r == 1;
        st.writeText(2, first ? u("甲") : u("乙"));
        st.writeDouble(3, first ? 2000 : 3000);
        st.writeDate(5, first ? d(2014, 5, 1) : d(2014, 8, 1));
    }
    // Two rows mean that only 甲 and 乙 were copied and the header was not.
    ASSERT_EQ(st.recordCount(), 2);

    // 丙's 2500 would also fit in (1500, 3500], but 丙 is not in the shown list, so only the list's
    // rows are searched.
    EXPECT_EQ(listed(st, intervalQuery(*intervalKind(ivk::Balance), {1500, 3500, 0, 0}, st, true), u("lsk")),
              (QStringList{u("甲"), u("乙")}));
    // Within results the due-date kind reads the original due date.
    const ListQuery due = intervalQuery(*intervalKind(ivk::DueDate), {d(2014, 4, 30), d(2014, 5, 1), 0, 0}, st, true);
    // No extension column is added here. 甲's due date, 2014-05-01, is on the included upper bound,
    // while its extension would fall outside.
    EXPECT_EQ(due.notice, kWithinResultsDueNotice);
    EXPECT_TRUE(due.extraField.isEmpty());
    EXPECT_EQ(listed(st, due, u("lsk")), QStringList{u("甲")});
    // The ledger-only kinds copy nothing here.
    EXPECT_EQ(listed(st, yearMonthQuery(*yearMonthKind(ymk::GuaranteeYear), 2014, 0, st, true), u("lsk")),
              QStringList());
    // 乙's due date in the list's own due column, 2014-08-01, is what this finds.
    EXPECT_EQ(listed(st, yearMonthQuery(*yearMonthKind(ymk::DueMonth), 2014, 8, st, true), u("lsk")),
              QStringList{u("乙")});
    // A lookup by name finds only borrowers of the list.
    const LookupPlan plan = planLookup({{LookupBox::Name, u("丙")}}, st, true);
    ASSERT_TRUE(plan.list);
    EXPECT_EQ(listed(st, *plan.list, u("lsk")), QStringList());
    // Within a list, the amount box matches 乙's 3000 in the list's amount column.
    const LookupPlan plan2 = planLookup({{LookupBox::Amount, u("3000")}}, st, true);
    EXPECT_EQ(listed(st, *plan2.list, u("lsk")), QStringList{u("乙")});
    // Only the list is closed here; the ledger stays open for the fixture.
    st.close(QStringLiteral("lsk"));
}

// ---- survey notes ----

TEST_F(Ledger, NoteAppendedWithTheDayOfWriting)
{
    // The new loan stays current, so the notes below are written to it.
    add(u("张三"));
    const DateTime now = makeDateTime(2014, 5, 20, 10, 30, 0);
    // Each note line gets three spaces, the day of writing in Chinese form, and CRLF. One unit of
    // DateTime is a day, so now + 1 stamps 2014-05-21.
    ASSERT_TRUE(writeNotes(st, u("家中养猪十头"), QString(), now));
    ASSERT_TRUE(writeNotes(st, u("已还部分"), QString(), now + 1));
    // writeNotes works on the current record and leaves it current.
    EXPECT_EQ(st.recordNumber(), 2);
    EXPECT_EQ(st.readText(lf::Notes), u("家中养猪十头   2014年5月20日\r\n已还部分   2014年5月21日\r\n"));
    // An empty reminder box leaves the follow-up date unwritten.
    EXPECT_TRUE(isEmptyDate(st.readDate(lf::FollowUp)));
    st.go(1);
    // Each write also stamps the header record with the time of the last write.
    EXPECT_DOUBLE_EQ(st.readDate(lf::DayInterestAt), now + 1);
}

TEST_F(Ledger, ReminderDatesAndNothingToWrite)
{
    add(u("李四"));
    const DateTime now = makeDateTime(2014, 5, 20, 10, 30, 0);
    // Both boxes empty: nothing changes, the header is not stamped.
    bool failed = true;
    // Both boxes empty returns false with failed still false. The caller can tell "nothing to
    // write" apart from a failure.
    EXPECT_FALSE(writeNotes(st, QString(), QString(), now, &failed));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(st.readText(lf::Notes).isEmpty());
    st.go(1);
    // Since nothing was written, the header keeps its empty stamp.
    EXPECT_TRUE(isEmptyDate(st.readDate(lf::DayInterestAt)));
    st.go(2);
    struct Case {
        const char *typed;
        DateTime stored;
    } cases[] = {
        {"20140601", makeDate(2014, 6, 1)},
        {"2014年7月1日", makeDate(2014, 7, 1)},
        {"next week", kEmptyDate},  // not a date: the empty date
    };
    // The reminder text is read as a date in either form. Text that is no date stores the empty
    // date, and the call still succeeds. The notes stay empty because the note box is empty.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(writeNotes(st, QString(), u(c.typed), now));
        EXPECT_DOUBLE_EQ(st.readDate(lf::FollowUp), c.stored);
        EXPECT_TRUE(st.readText(lf::Notes).isEmpty());
    }
    st.go(1);
    // The header holds the time of the last successful write, which is now.
    EXPECT_DOUBLE_EQ(st.readDate(lf::DayInterestAt), now);
}

TEST_F(Ledger, FollowUpDateWrittenReachesTheReminderList)
{
    // Only 王五 has an address. It shows in the reminder line below.
    add(u("王五"), [](RecordStore &s) { s.writeText(lf::Address, u("柳溪村")); });
    add(u("赵六"));
    // Record 2 is 王五, the first loan after the header.
    st.go(2);
    const DateTime today = makeDate(2014, 6, 1);
    // No loan has a follow-up date yet, so the list is empty.
    EXPECT_TRUE(followUpList(st, today).isEmpty());
    ASSERT_TRUE(writeNotes(st, u("约好六月面谈"), u("20140601"), today));
    // Each line holds the name, two spaces, the address, two spaces, then "约定" with the date, and
    // ends in "\n".
    EXPECT_EQ(followUpList(st, today), u("王五  柳溪村  约定2014年6月1日\n"));
    // A date one day ahead of today is left out. The test shows a follow-up is listed once its
    // date is on or before today.
    EXPECT_TRUE(followUpList(st, today - 1).isEmpty()) << "a date still ahead is not listed";
}

TEST(NotesSearch, LatinCaseOnly)
{
    // Each case is a haystack, a needle and whether the needle should be found.
    struct Case {
        const char *hay, *needle;
        bool expected;
    } cases[] = {
        {"借款人有ABC公司股份", "abc", true},
        {"借款人有abc公司股份", "ABC", true},
        {"aBc", "AbC", true},
        {"养猪", "养猪", true},
        {"养猪", "养牛", false},
        {"ÄÖ", "äö", false},  // only Latin A-Z folds
        {"ab", "abc", false},
        {"", "", true},
    };
    // Each case checks the case-folding search alone, without any ledger.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hay);
        EXPECT_EQ(containsIgnoringLatinCase(u(c.hay), u(c.needle)), c.expected);
    }
}

TEST_F(Ledger, NotesSearchFindsNotesButNeverTheBlacklist)
{
    // The header must be current before its notes are appended.
    st.go(1);
    st.appendMemo(lf::Notes, {u("刘黑子\r\n")});  // the header's notes hold the blacklist
    // noteEntry appends the writing date to each note. The search for "2014年5月20日" below finds
    // both dated notes through that suffix.
    add(u("孙七"), [](RecordStore &s) { s.appendMemo(lf::Notes, {noteEntry(u("与刘黑子合伙养猪"), makeDate(2014, 5, 20))}); });
    add(u("周八"), [](RecordStore &s) { s.appendMemo(lf::Notes, {noteEntry(u("Has ABC shares"), makeDate(2014, 5, 20))}); });
    add(u("吴九"));
    // The blacklist in the header's notes is no loan's note.
    EXPECT_EQ(listed(notesSearchQuery(u("刘黑子"), st)), QStringList{u("孙七")});
    // A lowercase needle finds 周八's "ABC" through the Latin case folding.
    EXPECT_EQ(listed(notesSearchQuery(u("abc"), st)), QStringList{u("周八")});
    EXPECT_EQ(listed(notesSearchQuery(u("2014年5月20日"), st)), (QStringList{u("孙七"), u("周八")}));
}

// ---- the field lookup ----

TEST(LookupMatchers, SameDayEqualNumberGuarantee)
{
    // Every comparison below is made against this day.
    const DateTime day = makeDate(2014, 6, 30);
    EXPECT_TRUE(sameDay(makeDate(2014, 6, 30), day));
    EXPECT_TRUE(sameDay(day + 5e-8, day));
    // sameDay compares values within a tolerance and not calendar dates, so 09:00 on the same date
    // is not the same day.
    EXPECT_FALSE(sameDay(makeDateTime(2014, 6, 30, 9, 0, 0), day)) << "a time of day is not the same day";
    EXPECT_FALSE(sameDay(makeDate(2014, 7, 1), day));
    // The same tolerance lets 5e-8 count as equal while 0.01 does not.
    EXPECT_TRUE(equalNumber(5000, 5000 + 5e-8));
    EXPECT_FALSE(equalNumber(5000, 5000.01));

    // A guarantee counts as run out when its date is on or before the day, the method does not
    // contain "信用", and the balance is not within the tolerance of zero. A negative balance still
    // counts. An empty guarantee date never does.
    struct Case {
        const char *what;
        DateTime guarantee;
        const char *method;
        double balance;
        bool expected;
    } cases[] = {
        {"ended the day before", makeDate(2014, 6, 29), "保证", 100, true},
        {"ends on the day", day, "保证", 100, true},
        {"ends the day after", makeDate(2014, 7, 1), "保证", 100, false},
        {"credit loan", makeDate(2014, 1, 1), "信用", 100, false},
        {"credit inside a longer method", makeDate(2014, 1, 1), "信用+保证", 100, false},
        {"repaid", makeDate(2014, 1, 1), "保证", 0, false},
        {"balance within the tolerance of zero", makeDate(2014, 1, 1), "保证", 5e-8, false},
        {"negative balance", makeDate(2014, 1, 1), "抵押", -1, true},
        {"no guarantee date written", kEmptyDate, "保证", 100, false},
    };
    // Each case checks one combination of date, method and balance against the same day.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(guaranteeRunOut(c.guarantee, u(c.method), c.balance, day), c.expected);
    }
}

TEST_F(Ledger, LookupsByEachKindOfBox)
{
    const auto d = makeDate;
    // 柳大 keeps the default balance of 10000 and has a "保证" guarantee ending on 2014-06-30.
    add(u("柳大"), [&](RecordStore &s) {
        s.writeText(lf::Address, u("柳溪村三组"));
        s.writeInt(lf::Account, 2011230001);
        s.writeDate(lf::LoanDate, d(2014, 3, 1));
        s.writeText(lf::Method, u("保证"));
        s.writeDate(lf::Guarantee, d(2014, 6, 30));
        s.writeText(lf::Manager, u("老陈"));
        s.writeText(lf::Class5, u("正常"));
        s.writeText(lf::Remark, u("Has TRACTOR"));
    });
    // 溪二 is a "信用" loan, so the guarantee box never finds it even though its guarantee date has
    // passed.
    add(u("溪二"), [&](RecordStore &s) {
        s.writeText(lf::Address, u("东山村"));
        s.writeInt(lf::Account, 1230000099);
        s.writeDate(lf::LoanDate, d(2014, 3, 2));
        s.writeText(lf::Method, u("信用"));
        s.writeDate(lf::Guarantee, d(2014, 1, 1));
        s.writeText(lf::Manager, u("老王"));
        s.writeText(lf::Class5, u("关注"));
        s.writeDouble(lf::Balance, 2500);
    });
    // 山三's guarantee ends on 2014-07-01, after the day asked for, so that box does not find it.
    add(u("山三"), [&](RecordStore &s) {
        s.writeText(lf::Address, u("柳溪镇"));
        s.writeInt(lf::Account, 2010000001);
        s.writeDate(lf::LoanDate, d(2014, 3, 1));
        s.writeText(lf::Method, u("抵押"));
        s.writeDate(lf::Guarantee, d(2014, 7, 1));
        s.writeText(lf::Manager, u("老陈"));
    });
    struct Case {
        const char *what;
        LookupInput input;
        const char *expected;  // names joined by ","
    } cases[] = {
        {"address contains", {{LookupBox::Address, u("柳溪")}}, "柳大,山三"},
        {"account contains anywhere", {{LookupBox::Account, u("1230")}}, "柳大,溪二"},
        {"name contains", {{LookupBox::Name, u("溪")}}, "溪二"},
        {"loan date, that day only", {{LookupBox::LoanDate, u("20140301")}}, "柳大,山三"},
        {"loan date as date text", {{LookupBox::LoanDate, u("2014年3月2日")}}, "溪二"},
        {"amount equal", {{LookupBox::Amount, u("2500")}}, "溪二"},
        {"five-level class, equal text", {{LookupBox::Class5, u("正常")}}, "柳大"},
        {"remark ignoring Latin case", {{LookupBox::Remark, u("tractor")}}, "柳大"},
        {"guarantee run out, no credit loans", {{LookupBox::Guarantee, u("2014年6月30日")}}, "柳大"},
        {"the later box decides", {{LookupBox::Name, u("溪")}, {LookupBox::Manager, u("老陈")}}, "柳大,山三"},
        {"nothing matches", {{LookupBox::Assets, u("拖拉机")}}, ""},
    };
    // Every case, even one with no match, yields a list and no error.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LookupPlan plan = planLookup(c.input, st, false);
        ASSERT_TRUE(plan.list);
        EXPECT_TRUE(plan.error.isEmpty());
        const QString expected = u(c.expected);
        EXPECT_EQ(listed(*plan.list), expected.isEmpty() ? QStringList() : expected.split(QLatin1Char(',')));
    }
    // A remark lookup shows the remark field "备2" as an extra column.
    const LookupPlan remark = planLookup({{LookupBox::Remark, u("x")}}, st, false);
    EXPECT_EQ(remark.list->extraField, u("备2"));
    EXPECT_EQ(remark.list->extraColumn, ExtraColumn::Remark);
    EXPECT_EQ(remark.list->queryKind, 0);
    // A guarantee lookup shows the guarantee field and sets its own queryKind. The tests only
    // check these values.
    const LookupPlan guarantee = planLookup({{LookupBox::Guarantee, u("20140630")}}, st, false);
    EXPECT_EQ(guarantee.list->extraField, u("保"));
    EXPECT_EQ(guarantee.list->queryKind, 1178);
}

// The header record's empty fields (balance 0, account 0, no dates) would
// meet these conditions; it is never a loan, so no list shows it.
TEST_F(Ledger, HeaderRecordIsNeverListed)
{
    // 甲's balance of 0 equals the header's empty balance.
    add(u("甲"), [](RecordStore &s) { s.writeDouble(lf::Balance, 0); });
    // 乙's account contains "0", as the header's account 0 does.
    add(u("乙"), [](RecordStore &s) { s.writeInt(lf::Account, 101000000002); });
    // The queries are built when the table is built, with both loans already added.
    const struct {
        const char *what;
        ListQuery query;
        QStringList expected;
    } cases[] = {
        {"balance in (-10, 0]", intervalQuery(*intervalKind(ivk::Balance), {-10, 0, 0, 0}, st, false), {u("甲")}},
        {"amount lookup 0", *planLookup({{LookupBox::Amount, u("0")}}, st, false).list, {u("甲")}},
        {"account lookup \"0\"", *planLookup({{LookupBox::Account, u("0")}}, st, false).list, {u("甲"), u("乙")}},
    };
    // In each case only loans are listed, although the header meets the condition too.
    for (const auto &c : cases)
        EXPECT_EQ(listed(c.query), c.expected) << c.what;
}

TEST_F(Ledger, LookupPlansThatBuildNothing)
{
    // No box filled: no list.
    LookupPlan p = planLookup({}, st, false);
    // With no box filled there is no list and no refused box.
    EXPECT_FALSE(p.list);
    EXPECT_FALSE(p.refusedBox);
    // A date box holding no date, an amount box holding no number.
    p = planLookup({{LookupBox::DueDate, u("2014")}}, st, false);
    // "2014" is no full date, so the due-date box fails with the date hint and no list is built.
    EXPECT_FALSE(p.list);
    EXPECT_EQ(p.error, kDateFormatHint);
    // A bad amount stops the plan, even though the manager box that follows is valid and would
    // otherwise decide.
    p = planLookup({{LookupBox::Amount, u("五千")}, {LookupBox::Manager, u("老陈")}}, st, false);
    EXPECT_FALSE(p.list);
    EXPECT_EQ(p.error, kNumberFormatMessage);
    // Within a list the remark and guarantee boxes are refused.
    p = planLookup({{LookupBox::Name, u("柳")}, {LookupBox::Remark, u("x")}}, st, true);
    // The refusal names the remark box, even though the name box alone would make a valid plan.
    EXPECT_FALSE(p.list);
    EXPECT_EQ(p.refusedBox, LookupBox::Remark);
    // The guarantee box is refused in the same way when it comes first.
    p = planLookup({{LookupBox::Guarantee, u("20140630")}, {LookupBox::Manager, u("老陈")}}, st, true);
    EXPECT_EQ(p.refusedBox, LookupBox::Guarantee);
}

// ---- the admin tool's options ----

TEST_F(Ledger, AdminOptionsReadStrictly)
{
    // 甲 keeps the default balance of 10000 and has no due date written except the one here. 乙 has
    // a balance of 20000 and no due date.
    add(u("甲"), [](RecordStore &s) {
        s.writeDate(lf::LoanDate, makeDate(2014, 5, 1));
        s.writeDate(lf::DueDate, makeDate(2015, 5, 1));
    });
    add(u("乙"), [](RecordStore &s) {
        s.writeDouble(lf::Balance, 20000);
        s.writeDate(lf::LoanDate, makeDate(2014, 6, 1));
    });
    // "!" marks an option set that must be refused.
    struct Case {
        QStringList argv;
        const char *expected;  // names joined by ","; "!" for a refusal
    } cases[] = {
        {{u("list"), u("--year-month"), u("借款年月"), u("--year"), u("2014")}, "甲,乙"},
        {{u("list"), u("--year-month"), u("借款年月"), u("--year"), u("2014"), u("--month"), u("6")}, "乙"},
        {{u("list"), u("--year-month"), u("到期年月"), u("--year"), u("2015")}, "甲"},
        {{u("list"), u("--interval"), u("借款日期"), u("--from"), u("20140501"), u("--to"), u("20140601")}, "乙"},
        {{u("list"), u("--interval"), u("余额日期"), u("--from"), u("20140101"), u("--to"), u("20141231"),
          u("--and-from"), u("10000"), u("--and-to"), u("20000")},
         "乙"},
        {{u("list"), u("--interval"), u("借款余额"), u("--from"), u("10000"), u("--to"), u("20000")}, "乙"},
        {{u("list"), u("--year-month"), u("借款年月"), u("--year"), u("20x4")}, "!"},
        {{u("list"), u("--year-month"), u("借款年月")}, "!"},
        {{u("list"), u("--year-month"), u("借款年月"), u("--year"), u("2014"), u("--month"), u("13")}, "!"},
        {{u("list"), u("--year-month"), u("放款年月"), u("--year"), u("2014")}, "!"},
        {{u("list"), u("--interval"), u("借款日期"), u("--from"), u("2014-05-01"), u("--to"), u("20140601")}, "!"},
        {{u("list"), u("--interval"), u("借款日期"), u("--from"), u("20140230"), u("--to"), u("20140601")}, "!"},
        {{u("list"), u("--interval"), u("借款余额"), u("--from"), u("ten"), u("--to"), u("20000")}, "!"},
        {{u("list"), u("--interval"), u("借款余额"), u("--from"), u("1")}, "!"},
        {{u("list"), u("--interval"), u("余额日期"), u("--from"), u("20140101"), u("--to"), u("20141231")}, "!"},
        {{u("list"), u("--interval"), u("借款余额"), u("--from"), u("1"), u("--to"), u("2"), u("--and-from"),
          u("1")},
         "!"},
    };
    // Every argv parses as options. The refusals come from findQueryFromArgs, each as exactly one
    // line on the error stream.
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.argv.join(QLatin1Char(' '))));
        admin::Args args;
        QString error;
        ASSERT_TRUE(admin::parseArgs(c.argv, args, error)) << qPrintable(error);
        EXPECT_TRUE(admin::wantsFindQuery(args));
        QString errText;
        // QTextStream buffers its writes, so it is flushed before errText is counted.
        QTextStream err(&errText);
        const auto q = admin::findQueryFromArgs(args, st, err);
        err.flush();
        if (QByteArray(c.expected) == "!") {
            EXPECT_FALSE(q);
            EXPECT_EQ(errText.count(QLatin1Char('\n')), 1) << qPrintable(errText);
        } else {
            ASSERT_TRUE(q) << qPrintable(errText);
            EXPECT_EQ(listed(*q), u(c.expected).split(QLatin1Char(',')));
        }
    }
}

TEST(AdminList, QueriesPrintTheListOrRefuseInOneLine)
{
    // The ledger is built here, and the admin tool then runs against this folder as a separate
    // invocation.
    QTemporaryDir dir;
    {
        // The inner block ends the store's life after closeAll(), before the tool opens the same
        // files.
        RecordStore st;
        // With NotFound, the call must leave a ready ledger in the empty folder. Its header record
        // is what the (-10, 0] case below relies on.
        ASSERT_EQ(ensureLedgerCurrent(st, dir.path(), LedgerOpen::NotFound), LedgerReady::Ready);
        const struct {
            const char *name;
            double balance;
            DateTime granted, guarantee;
        } loans[] = {{"甲", 1000, makeDate(2014, 1, 1), makeDate(2016, 3, 1)},
                     {"乙", 2000, makeDate(2014, 6, 1), kEmptyDate},
                     {"丙", 3000, makeDate(2015, 2, 1), makeDate(2016, 8, 1)}};
        for (const auto &l : loans) {
            ASSERT_TRUE(st.addBlank());
            st.writeText(lf::Name, u(l.name));
            st.writeDouble(lf::Balance, l.balance);
            st.writeDate(lf::LoanDate, l.granted);
            st.writeDate(lf::Guarantee, l.guarantee);
        }
        st.closeAll();
    }
    // Each run prepends "list", points the tool at the folder and returns the exit code, stdout
    // and stderr.
    auto run = [&](QStringList args) {
        args.prepend(QStringLiteral("list"));
        args << QStringLiteral("--data-dir") << dir.path();
        const test::AdminRun r = test::runAdmin(args);
        return std::make_tuple(r.code, r.out, r.err);
    };
    // The names are read from the second column of each row in the tool's JSON output.
    auto names = [](const QString &json) {
        QStringList out;
        for (const auto &row : QJsonDocument::fromJson(json.toUtf8()).object().value(u("rows")).toArray())
            out << row.toArray().at(1).toString();
        return out;
    };
    {
        // 甲's 1000 is on the excluded lower bound. 乙's 2000 and 丙's 3000 are inside.
        const auto [rc, out, err] = run({u("--interval"), u("借款余额"), u("--from"), u("1000"), u("--to"), u("3000")});
        EXPECT_EQ(rc, 0) << qPrintable(err);
        EXPECT_EQ(names(out), (QStringList{u("乙"), u("丙")}));
    }
    {
        // Only the header record has a balance in (-10, 0]; it is no loan.
        const auto [rc, out, err] = run({u("--interval"), u("借款余额"), u("--from"), u("-10"), u("--to"), u("0")});
        EXPECT_EQ(rc, 0) << qPrintable(err);
        EXPECT_EQ(names(out), QStringList());
    }
    {
        // 乙's empty guarantee date is never selected. 甲's falls in 2016-03, so only 丙's 2016-08
        // matches. The guarantee kind's extra column appears as the last heading.
        const auto [rc, out, err] = run({u("--year-month"), u("担保时效"), u("--year"), u("2016"), u("--month"), u("8")});
        EXPECT_EQ(rc, 0) << qPrintable(err);
        EXPECT_EQ(names(out), QStringList{u("丙")});
        const QJsonArray headings = QJsonDocument::fromJson(out.toUtf8()).object().value(u("headings")).toArray();
        EXPECT_EQ(headings.last().toString(), u("担  保  时  效"));
    }
    // The cases are a dashed date, a year in Chinese numerals, and "默认" given together with
    // --interval. Each must fail with nothing on stdout and one line on stderr.
    for (const QStringList &bad : {QStringList{u("--interval"), u("借款日期"), u("--from"), u("2014-01-01"), u("--to"),
                                               u("20141231")},
                                   QStringList{u("--year-month"), u("借款年月"), u("--year"), u("二〇一四")},
                                   QStringList{u("默认"), u("--interval"), u("借款余额"), u("--from"), u("1"), u("--to"),
                                               u("2")}}) {
        SCOPED_TRACE(qPrintable(bad.join(QLatin1Char(' '))));
        const auto [rc, out, err] = run(bad);
        EXPECT_NE(rc, 0);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << qPrintable(err);
    }
}

// A list, a sort or a summary of the admin tool leaves the data folder as it
// found it: the working stores it made go, one it found there stays.
TEST(AdminList, WorkingStoresTheCommandMadeAreRemovedWhenItEnds)
{
    QTemporaryDir dir;
    {
        RecordStore st;
        ASSERT_EQ(ensureLedgerCurrent(st, dir.path(), LedgerOpen::NotFound), LedgerReady::Ready);
        for (const char *name : {"甲", "乙"}) {
            ASSERT_TRUE(st.addBlank());
            st.writeText(lf::Name, u(name));
            st.writeDouble(lf::Balance, 1000);
        }
        st.closeAll();
    }
    // The listing includes hidden and system files, so a working store left behind under any of
    // those attributes would still change it.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Each command must succeed. The folder's listing afterwards is returned for comparison with
    // the one taken before.
    auto run = [&](QStringList args) {
        args << QStringLiteral("--data-dir") << dir.path();
        const test::AdminRun r = test::runAdmin(args);
        EXPECT_EQ(r.code, 0) << qPrintable(args.join(QLatin1Char(' '))) << r.err.toStdString();
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    };
    // A sort, the default list, an interval query and a summary. Each must leave the file set
    // unchanged.
    const QStringList commands[] = {{u("list"), u("--sort"), u("3")},
                                    {u("list"), u("默认")},
                                    {u("list"), u("--interval"), u("借款余额"), u("--from"), u("1"), u("--to"), u("2000")},
                                    {u("summary")}};
    for (const QStringList &c : commands)
        EXPECT_EQ(run(c), files) << qPrintable(c.join(QLatin1Char(' ')));

    // A sorted copy the program keeps while the command runs is not the
    // command's to remove.
    const QString theirs = QDir(dir.path()).filePath(u("ddd.dd"));
    {
        // The file is closed at the end of the block, so its contents are on disk before the tool
        // runs.
        QFile f(theirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the program's");
    }
    run({u("list"), u("默认")});
    // The file the tool found already there survives the run with its contents unchanged.
    QFile f(theirs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the program's"));
}
