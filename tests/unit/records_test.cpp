// Writing loan records: the derived dates and the account number, the
// duplicate-name scan, the checks of a new loan, adding, inserting,
// modifying and deleting, bulk reclassification and the blacklist; and an
// insert killed while it surely runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "core/keys.h"
#include "core/paths.h"
#include "records/loanrecords.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Fixture giving each test a fresh ledger in its own temporary directory. The ledger starts with
// only its header record, which is record 1 and holds an empty name, so seeded borrowers become
// records 2, 3 and on.
class Records : public ::testing::Test {
protected:
    // Declared before st, so the store is destroyed first: members go in reverse order. The store
    // is thus closed before the temporary directory and its files are removed.
    QTemporaryDir tmp;
    RecordStore st;

    void SetUp() override
    {
        // An assertion failing in SetUp stops the test before its body runs, so no test works on a
        // half-made ledger.
        ASSERT_EQ(ensureLedgerCurrent(st, tmp.path(), LedgerOpen::NotFound), LedgerReady::Ready);
    }

    // Appends a borrower with a repayment memo, year totals, notes, an
    // instalment state and a photo, so moving records can be checked whole.
    void seed(const QString &name, const QString &manager = QString(), const QString &class4 = QString())
    {
        // The whole record is written and committed as one batch; the writes land on the record
        // addBlank just appended.
        ASSERT_TRUE(st.beginBatch());
        ASSERT_TRUE(st.addBlank());
        st.writeText(lf::Name, name);
        st.writeText(lf::Manager, manager);
        st.writeText(lf::Class4, class4);
        st.writeText(lf::Class5, QStringLiteral("正常"));
        st.writeText(lf::RepayMemo, QStringLiteral("还款") + name);
        st.writeText(lf::Notes, QStringLiteral("笔记") + name);
        st.writeDouble(lf::YearPrincipal, 100);
        st.writeDouble(lf::YearInterest, 7.5);
        st.writeText(lf::Mortgage, QStringLiteral("是"));
        st.writeText(lf::RepayMethod, QStringLiteral("等额本金"));
        st.writeText(lf::InstalmentPaid, QStringLiteral("2026年1月1日"));
        // The photo bytes carry the name, so a record that was moved can still be matched to its
        // own photo, as the insert test does.
        st.writeBytes(lf::Photo1, name.toUtf8() + "-photo");
        ASSERT_TRUE(st.commitBatch());
    }

    QStringList names()
    {
        QStringList out;
        // Visits every record, the header included, so the list always starts with the header's
        // empty name.
        st.scanFields({lf::Name}, [&](int, const std::vector<Value> &v) { out << v[0].text; });
        return out;
    }

    // Mixes digit dates, 年月日 dates, a text that is no date and an empty date, so the add test can
    // check how each kind of date box is stored.
    static LoanForm form(const QString &name)
    {
        LoanForm f;
        f.name = name;
        f.address = QStringLiteral("柳溪村五组");
        f.account = QStringLiteral("123000000002");
        f.amount = QStringLiteral("20000.5");
        f.loanDate = QStringLiteral("20080131");
        f.dueDate = QStringLiteral("2009年1月31日");
        f.timeLimit = QStringLiteral("20110131");
        // Not a date: addLoan stores it as kEmptyDate rather than refusing the loan.
        f.settledTo = QStringLiteral("not a date");
        f.extension = QString();
        f.guarantee = QStringLiteral("20090731");
        f.class5 = QStringLiteral("关注");
        f.class4 = QStringLiteral("逾期");
        f.rate = QStringLiteral("5.31");
        f.rateTable = QStringLiteral("利率表2");
        f.purpose = QStringLiteral("养殖");
        f.method = QStringLiteral("担保");
        f.nature = QStringLiteral("个体");
        f.kind = QStringLiteral("短期");
        f.industry = QStringLiteral("农业");
        f.assets = QStringLiteral("无");
        f.manager = QStringLiteral("王经理");
        f.remark = QStringLiteral("合同12号");
        f.idNumber = QStringLiteral("320583197512120011");
        f.phone = QStringLiteral("13900001111");
        return f;
    }
};

}  // namespace

TEST(RecordAids, DerivedDatesAndAccountNumbers)
{
    // The settled-to date is the day before the one given: 20080301 gives 2008年2月29日 in a leap
    // year, and 2008年1月1日 crosses back into 2007. Empty text gives empty text.
    EXPECT_EQ(derivedSettledTo(QStringLiteral("20080301")), QStringLiteral("2008年2月29日"));
    EXPECT_EQ(derivedSettledTo(QStringLiteral("2008年1月1日")), QStringLiteral("2007年12月31日"));
    EXPECT_EQ(derivedSettledTo(QString()), QString());
    // 29 February two years on does not exist, so 20080229 becomes 2010年2月28日. Likewise 20080831
    // lands on 2009年2月28日 with its day clipped to February's end. Blank text yields no date.
    EXPECT_EQ(derivedTimeLimit(QStringLiteral("20080229")), QStringLiteral("2010年2月28日"));
    EXPECT_EQ(derivedGuarantee(QStringLiteral("20080831")), QStringLiteral("2009年2月28日"));
    EXPECT_EQ(derivedGuarantee(QStringLiteral("  ")), QString());
    // Digit dates are rewritten in the 年月日 form, while text that is no date comes back unchanged.
    EXPECT_EQ(normalisedDateText(QStringLiteral("20080808")), QStringLiteral("2008年8月8日"));
    EXPECT_EQ(normalisedDateText(QStringLiteral("abc")), QStringLiteral("abc"));

    // The account is the six-digit subject followed by the record count padded to six digits. So
    // 123000 with 2 records gives 123000000002, and 999999 with 100001 gives 999999100001.
    // Subjects of other lengths, with a non-digit, empty, or exactly 100000 give no account.
    struct Case {
        const char *typed;
        int records;
        const char *expected;  // nullptr: stays as typed
    } cases[] = {
        {"100000", 2, nullptr},          {"100001", 2, "100001000002"}, {"123000", 2, "123000000002"},
        {"999999", 100001, "999999100001"}, {"1000000", 2, nullptr},    {"12a456", 2, nullptr},
        {"1000", 2, nullptr},            {"", 2, nullptr},
    };
    for (const Case &c : cases) {
        // value_or keeps the comparison printable when no account came back where one was
        // expected.
        const auto got = accountFromSubject(QString::fromUtf8(c.typed), c.records);
        if (c.expected)
            EXPECT_EQ(got.value_or(QStringLiteral("none")), QString::fromUtf8(c.expected)) << c.typed;
        else
            EXPECT_FALSE(got.has_value()) << c.typed;
    }

    // Either date may be typed in either style. A mortgage date exactly one year after the loan
    // agrees, while one day late (20090201) or one day early (20090130) disagrees.
    EXPECT_FALSE(mortgageDatesDisagree(QStringLiteral("2008年1月31日"), QStringLiteral("20090131")));
    EXPECT_TRUE(mortgageDatesDisagree(QStringLiteral("2008年1月31日"), QStringLiteral("20090201")));
    EXPECT_TRUE(mortgageDatesDisagree(QStringLiteral("20080131"), QStringLiteral("20090130")));
}

// checkNewLoan reports only the first refusal, in this order: missing ID, blacklisted, missing
// name or amount, then an address naming no known village. So the all-empty form gives NoIdNumber.
TEST(RecordAids, ChecksOfANewLoanInTheirOrder)
{
    // Blacklist text as kept: CRLF-separated lines, each a name followed by an ID number or a
    // company code.
    const QString black = QStringLiteral("王五320583197001011234\r\n恶意企业12345678-9\r\n");
    const QStringList villages{QStringLiteral("柳溪"), QStringLiteral("东山")};
    auto f = [](const char *id, const char *name, const char *amount, const char *address) {
        LoanForm x;
        x.idNumber = QString::fromUtf8(id);
        x.name = QString::fromUtf8(name);
        x.amount = QString::fromUtf8(amount);
        x.address = QString::fromUtf8(address);
        return x;
    };
    // The typed ID is searched for inside the blacklist text, so a leading part of a listed ID, or
    // a listed name typed as the ID, is refused. A village must appear unbroken in the address: 柳
    // 溪村 fails, while 大东山下 passes by containing 东山.
    struct Case {
        LoanForm form;
        AddRefusal expected;
    } cases[] = {
        {f("", "", "", ""), AddRefusal::NoIdNumber},
        {f("320583197001011234", "", "", ""), AddRefusal::Blacklisted},
        {f("320583197001011", "张三", "1", "柳溪村"), AddRefusal::Blacklisted},   // leading part
        {f("王五", "张三", "1", "柳溪村"), AddRefusal::Blacklisted},              // inside a line
        {f("320583197001011235", "", "1", "柳溪村"), AddRefusal::NoNameOrAmount},
        {f("320583197001011235", "张三", "", "柳溪村"), AddRefusal::NoNameOrAmount},
        {f("320583197001011235", "张三", "1", "柳 溪村"), AddRefusal::NoVillage},
        {f("320583197001011235", "张三", "1", "柳溪村五组"), AddRefusal::None},
        {f("320583197001011235", "张三", "1", "大东山下"), AddRefusal::None},
    };
    // The ID is streamed on failure to tell the cases apart.
    for (const Case &c : cases)
        EXPECT_EQ(checkNewLoan(c.form, black, villages), c.expected) << c.form.idNumber.toStdString();
    EXPECT_EQ(refusalMessage(AddRefusal::NoNameOrAmount), QStringLiteral("不能没有姓名和金额!"));
}

// findBadInput names the first box it cannot read, together with the message to show. Each case
// starts from an empty form, which is itself readable, and changes one box.
TEST(RecordAids, UnreadableBoxesAreNamed)
{
    // 2008-13-01 fails on its month while 2008-12-01 is read, so dashed dates are accepted.
    // Lengths count GB18030 bytes: fourteen Chinese characters make 28 bytes against the name's
    // 20, ten make exactly 20 and pass. Twenty plus a letter make 41 against the address's 40. 𠀀
    // takes four bytes, six in all with 张.
    struct Case {
        void (*set)(LoanForm &);
        const char *box;  // nullptr: readable
        const char *message;
    } cases[] = {
        {[](LoanForm &) {}, nullptr, nullptr},
        {[](LoanForm &f) { f.amount = QStringLiteral(" 20000.50 "); }, nullptr, nullptr},
        {[](LoanForm &f) { f.loanDate = QStringLiteral("2008年8月8日"); }, nullptr, nullptr},
        {[](LoanForm &f) { f.amount = QStringLiteral("3万"); }, "借款金额", "借款金额填写有误,请填入数字"},
        {[](LoanForm &f) { f.rate = QStringLiteral("5.1‰"); }, "原始利率", "原始利率填写有误,请填入数字"},
        {[](LoanForm &f) { f.account = QStringLiteral("12300O"); }, "会计科目", "科目帐号只能填写数字"},
        {[](LoanForm &f) { f.dueDate = QStringLiteral("2008-13-01"); }, "到期日期",
         "到期日期填写有误,日期请按20260105格式输入"},
        {[](LoanForm &f) { f.guarantee = QStringLiteral("明年"); }, "担保时效",
         "担保时效填写有误,日期请按20260105格式输入"},
        {[](LoanForm &f) { f.dueDate = QStringLiteral("2008-12-01"); }, nullptr, nullptr},
        // Numbers that are not finite are no numbers.
        {[](LoanForm &f) { f.amount = QStringLiteral("inf"); }, "借款金额", "借款金额填写有误,请填入数字"},
        {[](LoanForm &f) { f.rate = QStringLiteral("NaN"); }, "原始利率", "原始利率填写有误,请填入数字"},
        // Texts longer than their fields, counted in GB18030 bytes.
        {[](LoanForm &f) { f.name = QStringLiteral("柳溪村农业专业合作社有限公司"); }, "客户名称",
         "客户名称最多10个汉字(20字节),请缩短"},
        {[](LoanForm &f) { f.name = QStringLiteral("柳溪村农业专业合作社"); }, nullptr, nullptr},
        {[](LoanForm &f) { f.address = QStringLiteral("柳").repeated(20) + QStringLiteral("a"); }, "客户地址",
         "客户地址最多20个汉字(40字节),请缩短"},
        {[](LoanForm &f) { f.phone = QStringLiteral("0").repeated(21); }, "电话号码", "电话号码最多20个字母或数字,请缩短"},
        // Characters GB18030 cannot carry (a private-use one, a byte-order mark).
        {[](LoanForm &f) { f.name = QString(QChar(0xE78D)) + QStringLiteral("三"); }, "客户名称",
         "客户名称中有资料库无法保存的字符,请改写"},
        {[](LoanForm &f) { f.address = QString(QChar(0xFEFF)) + QStringLiteral("桃源村"); }, "客户地址",
         "客户地址中有资料库无法保存的字符,请改写"},
        {[](LoanForm &f) { f.name = QStringLiteral("𠀀张"); }, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        LoanForm f;
        c.set(f);
        const auto bad = findBadInput(f);
        if (!c.box) {
            // The streamed message is evaluated only when the expectation fails, which is exactly
            // when bad holds a value.
            EXPECT_FALSE(bad.has_value()) << bad->message.toStdString();
            continue;
        }
        // ASSERT ends the test here, so bad is never dereferenced when empty.
        ASSERT_TRUE(bad.has_value()) << c.box;
        EXPECT_EQ(bad->box, QString::fromUtf8(c.box));
        EXPECT_EQ(bad->message, QString::fromUtf8(c.message));
    }
}

// 张三 is taken, so 1 is appended and 张三1 is tried; that is taken too, giving 张三11, which is free
// and returned. Each collision shows one suggestion message. An empty name, or one no record uses,
// comes back as given with no message.
TEST_F(Records, DuplicateNamesLengthenTheTypedName)
{
    seed(QStringLiteral("张三"));
    seed(QStringLiteral("李四"));
    seed(QStringLiteral("张三1"));
    QStringList shown;
    const QString got = scanDuplicateNames(st, QStringLiteral("张三"), [&](const QString &m) { shown << m; });
    EXPECT_EQ(got, QStringLiteral("张三11"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("资料库中已经有“张三”贷户名称建议填写为:“张三1”或“张三2...”"),
                                  QStringLiteral("资料库中已经有“张三1”贷户名称建议填写为:“张三11”或“张三12...”")}));
    shown.clear();
    EXPECT_EQ(scanDuplicateNames(st, QString(), [&](const QString &m) { shown << m; }), QString());
    EXPECT_EQ(scanDuplicateNames(st, QStringLiteral("王"), [&](const QString &m) { shown << m; }), QStringLiteral("王"));
    EXPECT_TRUE(shown.isEmpty());
}

// With one seeded borrower the ledger holds two records, so the new loan is appended as record 3;
// addLoan returns that number and leaves the record current.
TEST_F(Records, AddWritesTheFormAndStampsTheHeader)
{
    seed(QStringLiteral("甲"));
    const DateTime stamp = makeDateTime(2026, 12, 13, 9, 30, 0);
    // Customer photo given, second photo empty: only Photo1 gets bytes.
    LoanPhotos photos{QByteArray("cust"), QByteArray()};
    const int no = addLoan(st, form(QStringLiteral("张三")), photos, stamp);
    ASSERT_EQ(no, 3);
    EXPECT_EQ(st.recordNumber(), 3);
    EXPECT_EQ(st.readText(lf::Name), QStringLiteral("张三"));
    EXPECT_EQ(st.readText(lf::Address), QStringLiteral("柳溪村五组"));
    // The typed amount fills both the balance and the original amount.
    EXPECT_DOUBLE_EQ(st.readDouble(lf::Balance), 20000.5);
    EXPECT_DOUBLE_EQ(st.readDouble(lf::Original), 20000.5);
    EXPECT_EQ(st.readInt(lf::Account), 123000000002LL);
    EXPECT_EQ(st.readDate(lf::LoanDate), makeDate(2008, 1, 31));
    EXPECT_EQ(st.readDate(lf::DueDate), makeDate(2009, 1, 31));
    EXPECT_EQ(st.readDate(lf::TimeLimit), makeDate(2011, 1, 31));
    EXPECT_EQ(st.readDate(lf::SettledTo), kEmptyDate);  // no date typed: the empty date
    EXPECT_EQ(st.readDate(lf::Extension), kEmptyDate);
    EXPECT_EQ(st.readDate(lf::Guarantee), makeDate(2009, 7, 31));
    EXPECT_EQ(st.readText(lf::Class5), QStringLiteral("关注"));
    EXPECT_EQ(st.readText(lf::Class4), QStringLiteral("逾期"));
    EXPECT_FLOAT_EQ(float(st.readDouble(lf::Rate)), 5.31f);
    EXPECT_EQ(st.readText(lf::RateTable), QStringLiteral("利率表2"));
    EXPECT_EQ(st.readText(lf::Mortgage), QStringLiteral("否"));  // nothing chosen
    EXPECT_EQ(st.readText(lf::IdNumber), QStringLiteral("320583197512120011"));
    EXPECT_EQ(st.readText(lf::Phone), QStringLiteral("13900001111"));
    EXPECT_EQ(st.readText(lf::Remark), QStringLiteral("合同12号"));
    EXPECT_EQ(st.readBytes(lf::Photo1), QByteArray("cust"));
    EXPECT_TRUE(st.readBytes(lf::Photo2).isEmpty());
    // Fields the form does not carry start empty or zero on a new record.
    EXPECT_TRUE(st.readText(lf::RepayMemo).isEmpty());
    EXPECT_DOUBLE_EQ(st.readDouble(lf::InterestPaid), 0.0);
    // Record 1 is the header, and each add stamps it with the time passed in.
    ASSERT_TRUE(st.go(1));
    EXPECT_EQ(st.readDate(lf::DayInterestAt), stamp);
    EXPECT_EQ(names(), (QStringList{QString(), QStringLiteral("甲"), QStringLiteral("张三")}));
}

// The fifth argument of addLoan is the record number to insert in front of. With the header and
// four borrowers, 3 puts the new loan where 乙 was, and 乙, 丙 and 丁 move to records 4 to 6.
TEST_F(Records, InsertPlacesTheLoanInFrontOfTheChosenBorrower)
{
    for (const char *n : {"甲", "乙", "丙", "丁"})
        seed(QString::fromUtf8(n));
    LoanForm f = form(QStringLiteral("新户"));
    // With nothing chosen the add test reads 否; here the chosen mortgage and repayment method must
    // come through as typed.
    f.mortgage = QStringLiteral("是");
    f.repayMethod = QStringLiteral("等额本息");
    const DateTime stamp = makeDateTime(2026, 12, 13, 10, 0, 0);
    ASSERT_EQ(addLoan(st, f, LoanPhotos{}, stamp, 3), 3);
    EXPECT_EQ(st.recordNumber(), 3);
    EXPECT_EQ(st.readText(lf::Name), QStringLiteral("新户"));
    EXPECT_EQ(st.readText(lf::Mortgage), QStringLiteral("是"));
    EXPECT_EQ(st.readText(lf::RepayMethod), QStringLiteral("等额本息"));
    EXPECT_EQ(names(), (QStringList{QString(), QStringLiteral("甲"), QStringLiteral("新户"), QStringLiteral("乙"),
                                    QStringLiteral("丙"), QStringLiteral("丁")}));
    // The records that moved keep every field, memo and photo.
    for (int no : {4, 5, 6}) {
        // A moved record must carry its memo, notes, photo and totals, and must not be left marked
        // deleted.
        ASSERT_TRUE(st.go(no));
        const QString n = st.readText(lf::Name);
        EXPECT_EQ(st.readText(lf::RepayMemo), QStringLiteral("还款") + n);
        EXPECT_EQ(st.readText(lf::Notes), QStringLiteral("笔记") + n);
        EXPECT_EQ(st.readBytes(lf::Photo1), n.toUtf8() + "-photo");
        EXPECT_DOUBLE_EQ(st.readDouble(lf::YearInterest), 7.5);
        EXPECT_FALSE(st.isDeleted());
    }
    ASSERT_TRUE(st.go(1));
    EXPECT_EQ(st.readDate(lf::DayInterestAt), stamp);

    // In front of the first borrower, and past the end (an append).
    ASSERT_EQ(addLoan(st, form(QStringLiteral("首")), LoanPhotos{}, stamp, 2), 2);
    // 2 put 首 in front of 甲, leaving seven records, so 99, past the end, appends 尾 as record 8.
    ASSERT_EQ(addLoan(st, form(QStringLiteral("尾")), LoanPhotos{}, stamp, 99), 8);
    EXPECT_EQ(names(), (QStringList{QString(), QStringLiteral("首"), QStringLiteral("甲"), QStringLiteral("新户"),
                                    QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁"),
                                    QStringLiteral("尾")}));
}

// Each refused write reports failure: addLoan returns 0 instead of a record number, and modifyLoan
// and deleteLoan return false.
TEST_F(Records, AStoreThatRefusesTheWriteLeavesTheLedgerAsItWas)
{
    seed(QStringLiteral("甲"));
    seed(QStringLiteral("乙"));
    // Closed and reopened so that both connections below open the same ledger file.
    st.closeAll();
    // Another connection holds the write lock: every write of ours fails.
    const QString file = dataPath(tmp.path(), QStringLiteral("hszb.kbt"));
    ASSERT_TRUE(st.open(file, QStringLiteral("hszb"), false, ledgerPassword()));
    RecordStore other;
    ASSERT_TRUE(other.open(file, QStringLiteral("hszb"), false, ledgerPassword()));
    ASSERT_TRUE(other.beginBatch());
    ASSERT_TRUE(st.go(3));
    EXPECT_EQ(addLoan(st, form(QStringLiteral("新")), LoanPhotos{}, 1.0, 3), 0);
    EXPECT_FALSE(modifyLoan(st, form(QStringLiteral("改")), LoanPhotos{}));
    EXPECT_FALSE(deleteLoan(st, 1.0));
    other.rollbackBatch();
    other.closeAll();
    // Once the other connection lets go, the names and record 3's still empty manager show that
    // neither the insert nor the modify left anything behind.
    EXPECT_EQ(names(), (QStringList{QString(), QStringLiteral("甲"), QStringLiteral("乙")}));
    ASSERT_TRUE(st.go(3));
    EXPECT_EQ(st.readText(lf::Manager), QString());
}

// formFromRecord reads the current record into a form. After modifyLoan, the memo, year totals,
// notes, mortgage, repayment method and instalment date still hold their seeded values. The amount
// of 888 reaches the balance while Original stays 0.
TEST_F(Records, ModifyKeepsHistoryNotesInstalmentsAndPhotos)
{
    seed(QStringLiteral("甲"));
    // seed left its record current, so the form is read from 甲.
    LoanForm f = formFromRecord(st);
    EXPECT_EQ(f.name, QStringLiteral("甲"));
    EXPECT_EQ(f.loanDate, QStringLiteral("1899年12月30日"));  // the store's text of the empty date
    f.name = QStringLiteral("甲改");
    f.amount = QStringLiteral("888");
    f.manager = QStringLiteral("新经理");
    f.rateTable = QStringLiteral("利率表3");
    ASSERT_TRUE(modifyLoan(st, f, LoanPhotos{}));
    auto check = [&] {
        EXPECT_EQ(st.readText(lf::Name), QStringLiteral("甲改"));
        EXPECT_DOUBLE_EQ(st.readDouble(lf::Balance), 888.0);
        EXPECT_EQ(st.readText(lf::Manager), QStringLiteral("新经理"));
        EXPECT_EQ(st.readText(lf::RateTable), QStringLiteral("利率表3"));
        EXPECT_EQ(st.readText(lf::RepayMemo), QStringLiteral("还款甲"));
        EXPECT_DOUBLE_EQ(st.readDouble(lf::YearPrincipal), 100.0);
        EXPECT_DOUBLE_EQ(st.readDouble(lf::YearInterest), 7.5);
        EXPECT_EQ(st.readText(lf::Notes), QStringLiteral("笔记甲"));
        EXPECT_EQ(st.readText(lf::Mortgage), QStringLiteral("是"));
        EXPECT_EQ(st.readText(lf::RepayMethod), QStringLiteral("等额本金"));
        EXPECT_EQ(st.readText(lf::InstalmentPaid), QStringLiteral("2026年1月1日"));
        EXPECT_DOUBLE_EQ(st.readDouble(lf::Original), 0.0);
    };
    check();
    EXPECT_EQ(st.readBytes(lf::Photo1), QByteArray("甲-photo"));
    // Leaving the record and coming back makes the second check read what was stored.
    ASSERT_TRUE(st.go(1));
    ASSERT_TRUE(st.go(2));
    check();
    // A chosen photo replaces only its own field.
    ASSERT_TRUE(modifyLoan(st, f, LoanPhotos{QByteArray(), QByteArray("guar")}));
    EXPECT_EQ(st.readBytes(lf::Photo1), QByteArray("甲-photo"));
    EXPECT_EQ(st.readBytes(lf::Photo2), QByteArray("guar"));
    // The header record is never a loan to modify.
    ASSERT_TRUE(st.go(1));
    EXPECT_FALSE(modifyLoan(st, f, LoanPhotos{}));
    EXPECT_EQ(st.readText(lf::Name), QString());
}

// Deleting record 3 of four (header, 甲, 乙, 丙) stamps the header and makes it current. 丙 takes
// number 3 at once, with its memo.
TEST_F(Records, DeleteRenumbersAtOnce)
{
    for (const char *n : {"甲", "乙", "丙"})
        seed(QString::fromUtf8(n));
    const DateTime stamp = makeDateTime(2026, 12, 13, 11, 0, 0);
    ASSERT_TRUE(st.go(3));
    ASSERT_TRUE(deleteLoan(st, stamp));
    EXPECT_EQ(st.recordNumber(), 1);
    EXPECT_EQ(st.readDate(lf::DayInterestAt), stamp);
    EXPECT_EQ(names(), (QStringList{QString(), QStringLiteral("甲"), QStringLiteral("丙")}));
    ASSERT_TRUE(st.go(3));
    EXPECT_EQ(st.readText(lf::RepayMemo), QStringLiteral("还款丙"));
    // Deletes 丙, then 甲, leaving only the header.
    ASSERT_TRUE(deleteLoan(st, stamp));
    ASSERT_TRUE(st.go(2));
    ASSERT_TRUE(deleteLoan(st, stamp));
    // Only the header remains, and it is the current record.
    EXPECT_EQ(st.recordCount(), 1);
    EXPECT_FALSE(deleteLoan(st, stamp));  // the header record stays
    EXPECT_EQ(st.recordCount(), 1);
}

// reclassify sets one field on each borrower whose match field equals the given value and returns
// how many it changed. It ends past the last record and leaves the header out even when the header
// matches.
TEST_F(Records, ReclassificationCountsTheRecordsChanged)
{
    ASSERT_TRUE(st.go(1));
    st.writeText(lf::Manager, QString());  // the header has no manager either, and must stay untouched
    seed(QStringLiteral("甲"), QStringLiteral("老王"), QStringLiteral("正常"));
    seed(QStringLiteral("乙"), QString(), QStringLiteral("逾期"));
    seed(QStringLiteral("丙"), QStringLiteral("老王"), QStringLiteral("逾期"));
    seed(QStringLiteral("丁"), QString(), QStringLiteral("呆滞"));

    // 老王 manages 甲 and 丙: two changed to 小李.
    EXPECT_EQ(reclassify(st, lf::Manager, QStringLiteral("老王"), lf::Manager, QStringLiteral("小李")), 2);
    EXPECT_TRUE(st.isAfterLast());
    // An empty manager matches 乙 and 丁 only; the header, also empty, is not counted.
    EXPECT_EQ(reclassify(st, lf::Manager, QString(), lf::Manager, QStringLiteral("新人")), 2);
    // The match field and the field set may differ: 逾期 on 乙 and 丙 gives both a Class5 of 次级.
    EXPECT_EQ(reclassify(st, lf::Class4, QStringLiteral("逾期"), lf::Class5, QStringLiteral("次级")), 2);
    // The match field itself may be the one set: 乙 and 丙 lose their Class4.
    EXPECT_EQ(reclassify(st, lf::Class4, QStringLiteral("逾期"), lf::Class4, QString()), 2);
    // No borrower has 呆账, so nothing changes and 0 comes back.
    EXPECT_EQ(reclassify(st, lf::Class4, QStringLiteral("呆账"), lf::Class4, QStringLiteral("正常")), 0);

    // Expected fields of 甲 to 丁, which are records 2 to 5.
    struct Row {
        const char *manager, *class4, *class5;
    } expected[] = {{"小李", "正常", "正常"}, {"新人", "", "次级"}, {"小李", "", "次级"}, {"新人", "呆滞", "正常"}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(st.go(i + 2));
        EXPECT_EQ(st.readText(lf::Manager), QString::fromUtf8(expected[i].manager)) << i;
        EXPECT_EQ(st.readText(lf::Class4), QString::fromUtf8(expected[i].class4)) << i;
        EXPECT_EQ(st.readText(lf::Class5), QString::fromUtf8(expected[i].class5)) << i;
    }
    // The header kept its empty manager and Class5 through every run above.
    ASSERT_TRUE(st.go(1));
    EXPECT_EQ(st.readText(lf::Manager), QString());
    EXPECT_EQ(st.readText(lf::Class5), QString());
}

// appendToBlacklist adds the entry to the header record's Notes and returns the whole new text.
// The second call's result shows its entry joined after a CRLF and closed by one, on top of the
// text the first call left.
TEST_F(Records, BlacklistEntriesAreAppendedAsLines)
{
    seed(QStringLiteral("甲"));
    ASSERT_TRUE(st.go(2));
    const QString file = QStringLiteral("王五320583197001011234\r\n李六320583197001015678\r\n企业乙12345678-9\r\n");
    auto got = appendToBlacklist(st, file);
    ASSERT_TRUE(got.has_value());
    got = appendToBlacklist(st, QStringLiteral("赵七320583198001010000"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, file + QStringLiteral("\r\n赵七320583198001010000\r\n"));
    EXPECT_EQ(st.recordNumber(), 2);  // the borrower shown stays current
    ASSERT_TRUE(st.go(1));
    EXPECT_EQ(st.readText(lf::Notes), *got);
    // isBlacklisted finds a listed ID in the text. A different last digit does not match, and an
    // empty ID is not reported.
    EXPECT_TRUE(isBlacklisted(*got, QStringLiteral("320583198001010000")));
    EXPECT_FALSE(isBlacklisted(*got, QStringLiteral("320583198001010001")));
    EXPECT_FALSE(isBlacklisted(*got, QString()));
}

// Inserts killed while they surely run (the child inserts one loan after
// another until it is killed): the ledger opens afterwards and holds the old
// records with whole inserts only, each one's record and its stamp of the
// header together, and every insert the child saw committed is there.
TEST(RecordsCrash, AnInsertKilledMidwayLeavesTheOldOrTheNewLedger)
{
    // Built once and copied into a fresh directory each round, so every round kills inserts into
    // the same 1500-borrower ledger.
    QTemporaryDir pristine;
    const int loans = 1500;
    // Inserts go in front of record 700, so each one moves the records from 700 on, at least 802
    // of them, up by one. The kill can land inside that work.
    const int at = 700;
    QStringList oldNames{QString()};
    DateTime pristineStamp = 0;
    {
        RecordStore st;
        ASSERT_EQ(ensureLedgerCurrent(st, pristine.path(), LedgerOpen::NotFound), LedgerReady::Ready);
        ASSERT_TRUE(st.beginBatch());
        for (int i = 1; i <= loans; ++i) {
            const QString n = QStringLiteral("户%1").arg(i);
            ASSERT_TRUE(st.addBlank());
            st.writeText(lf::Name, n);
            st.writeText(lf::RepayMemo, QStringLiteral("备") + n);
            oldNames << n;
        }
        ASSERT_TRUE(st.commitBatch());
        ASSERT_TRUE(st.go(1));
        pristineStamp = st.readDate(lf::DayInterestAt);
        st.closeAll();
    }
    // The header's stamp must differ from 1.0, the first insert's stamp, or k of 1 and k of 0
    // could not be told apart below.
    ASSERT_NE(pristineStamp, 1.0);
    // The ledger after k whole inserts.
    auto namesAfter = [&](int k) {
        // Index 0 is the header, so index 699 is record 700. The inserts all carry one name, so
        // their order among themselves does not matter.
        QStringList names = oldNames;
        for (int i = 0; i < k; ++i)
            names.insert(at - 1, QStringLiteral("插入户"));
        return names;
    };

    // The ledger is the pair of files hszb.kbt and hszb.edt; both must be copied.
    auto copyPair = [&](const QString &to) {
        for (const char *f : {"hszb.kbt", "hszb.edt"})
            ASSERT_TRUE(QFile::copy(dataPath(pristine.path(), QString::fromLatin1(f)),
                                    dataPath(to, QString::fromLatin1(f))));
    };
    // Writes a byte once the ledger is open and one after each insert; the
    // i-th insert stamps the header with day i.
    auto insertForever = [](const QString &dir, int out) {
        // Runs in the child. Exit code 2 means the ledger did not open and 3 an insert not placed
        // at record 700; WIFSIGNALED below catches both. _exit keeps the child from running the
        // test's destructors.
        RecordStore st;
        if (openLedgerNormally(st, dir) != LedgerOpen::Opened)
            _exit(2);
        (void)!write(out, "o", 1);
        for (int i = 1;; ++i) {
            LoanForm f;
            f.name = QStringLiteral("插入户");
            // The i-th insert stamps the header with i, so the header's stamp after a kill tells
            // how many inserts committed.
            if (addLoan(st, f, LoanPhotos{}, double(i), at) != at)
                _exit(3);
            (void)!write(out, "i", 1);
        }
    };

    int sawOld = 0, sawNew = 0, inserted = 0;
    // Twenty-four rounds, each killed after a different random wait.
    for (int round = 0; round < 24; ++round) {
        QTemporaryDir d;
        copyPair(d.path());
        int pipeFd[2];
        ASSERT_EQ(pipe(pipeFd), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFd[0]);
            // insertForever leaves only through _exit, so the child never runs the rest of the
            // test.
            insertForever(d.path(), pipeFd[1]);
        }
        // With the parent's write end closed, the read loop below ends once the dead child's end
        // is gone.
        close(pipeFd[1]);
        char c = 0;
        // Waiting for o makes the kill land after the ledger is open, during the inserts.
        ASSERT_EQ(read(pipeFd[0], &c, 1), 1) << "round " << round;
        ASSERT_EQ(c, 'o');
        // Random wait of up to 150 ms.
        usleep(useconds_t(QRandomGenerator::global()->bounded(0, 150000)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the inserts stopped by themselves";
        int reported = 0;
        // Each i is an insert the child saw committed before it was killed.
        while (read(pipeFd[0], &c, 1) == 1)
            ++reported;
        close(pipeFd[0]);

        RecordStore st;
        // The ledger must open normally after every kill.
        ASSERT_EQ(openLedgerNormally(st, d.path()), LedgerOpen::Opened) << "round " << round;
        QStringList got;
        st.scanFields({lf::Name}, [&](int, const std::vector<Value> &v) { got << v[0].text; });
        // The records gained are the inserts that survived.
        const int k = int(got.size()) - int(oldNames.size());
        // Every insert reported is there; the one the kill cut short is
        // there whole or not at all.
        ASSERT_TRUE(k == reported || k == reported + 1) << "round " << round << ": " << k << " inserts, " << reported
                                                         << " reported";
        // Old records in their places, with exactly k inserts in front of record 700.
        ASSERT_EQ(got, namesAfter(k)) << "round " << round;
        ASSERT_TRUE(st.go(1));
        // The header's stamp matches k, so each insert's record and its header stamp were
        // committed together.
        EXPECT_EQ(st.readDate(lf::DayInterestAt), k == 0 ? pristineStamp : double(k))
            << "round " << round;
        // The last record is still 户1500 with its memo, moved whole to the end.
        ASSERT_TRUE(st.go(got.size()));
        EXPECT_EQ(st.readText(lf::RepayMemo), QStringLiteral("备户%1").arg(loans));
        EXPECT_FALSE(st.isDeleted());
        (k == 0 ? sawOld : sawNew)++;
        inserted += k;
    }
    EXPECT_GT(inserted, 0);  // the inserts did run between the kills
    // The tally is printed to show how the kills fell, not checked.
    std::printf("killed inserts: %d rounds left the old ledger, %d one with %d inserts in all\n", sawOld, sawNew,
                inserted);
}
