// Notice and certificate texts, character for character, and the run of
// notices 20 borrowers a page.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "collect/notices.h"
#include "store/ledger.h"

using namespace hsb;

// Declared inside Qt's namespace so that googletest finds it by argument lookup when it prints a
// QString in a failure message. Each CRLF becomes "¶", so a text of many lines prints on one line.
// The copy is needed because replace changes the string it is called on.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << QString(s).replace(QStringLiteral("\r\n"), QStringLiteral("¶")).toStdString();
}
QT_END_NAMESPACE

namespace {

// A borrower with no settled date set. The expected texts below then show the loan date 2007年3月5日
// in the "利息结至" place.
NoticeFields neverSettled()
{
    NoticeFields f;
    f.name = QStringLiteral("孙八");
    f.loanDate = makeDate(2007, 3, 5);
    f.dueDate = makeDate(2008, 3, 5);
    f.balance = 12000.5;
    return f;
}

// The fixed day that every text prints as its closing date line, 2008年8月11日.
DateTime today() { return makeDate(2008, 8, 11); }

}  // namespace

TEST(Notices, NoticeForALoanNeverSettled)
{
    // Starts with eight blank lines. The balance 12000.5 is printed without padding zeros. With no
    // interest amount passed, the sentence breaks as "还款手" / "续。".
    const QString want = QStringLiteral("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                                        "                 催收通知书\r\n"
                                        "                                 催字(     )号\r\n\r\n\r\n"
                                        "        孙八同志：\r\n"
                                        "    您自2007年3月5日在我单位借款一笔，合同号：\r\n"
                                        "    已于2008年3月5日到期, 尚欠本金12000.5元.利息已\r\n"
                                        "    结至2007年3月5日.请抓紧时间前来办理还款手\r\n"
                                        "    续。\r\n"
                                        "        我们期待着和您的再一次合作并欢迎您办理\r\n"
                                        "    其它业务\r\n\r\n\r\n\r\n\r\n"
                                        "     送达：\r\n\r\n\r\n\r\n\r\n"
                                        "                                柳溪信用社\r\n"
                                        "                                   2008年8月11日");
    EXPECT_EQ(noticeText(neverSettled(), QStringLiteral("柳溪信用社"), today()), want);
    // A single notice is a leading space followed by the same notice text twice.
    EXPECT_EQ(singleNotice(neverSettled(), QStringLiteral("柳溪信用社"), today()), QStringLiteral(" ") + want + want);
}

TEST(Notices, InterestVariantAndSettledDate)
{
    NoticeFields f = neverSettled();
    f.settled = makeDate(2008, 6, 20);
    // The amount 51.666666 is rounded to two places, 51.67. The settled date 2008-6-20 takes the
    // place of the loan date.
    const QString t = noticeText(f, QStringLiteral("社"), today(), 51.666666);
    EXPECT_TRUE(t.contains(QStringLiteral("    结至2008年6月20日.请抓紧时间并准备51.67元利息\r\n"
                                          "    前来办理还款手续。\r\n"
                                          "        我们期待着")));
    // With an interest amount, the line breaks move, so the no-interest wording must not appear.
    EXPECT_FALSE(t.contains(QStringLiteral("还款手\r\n")));
}

TEST(Notices, CertificateWithAndWithoutMemo)
{
    NoticeFields f = neverSettled();
    // Without a memo, nothing follows "借款" on its line.
    EXPECT_EQ(certificateText(f, today()), QStringLiteral("\r\n\r\n\r\n                    还款证明\r\n\r\n\r\n\r\n"
                                                         "       孙八同志：您在我单位借款\r\n"
                                                         "    目前尚欠本金12000.5元,利息结至2007年3月5日\r\n\r\n"
                                                         "       特此证明\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                                                         "                             2008年8月11日"));
    // The memo is put in right after "借款", with its own CRLF inside, and is followed by a line
    // break before "目前尚欠本金".
    f.memo = QStringLiteral("原贷金额：12500.5元\r\n     2008年8月1日   还本：500元    付息：元");
    EXPECT_TRUE(certificateText(f, today())
                    .contains(QStringLiteral("       孙八同志：您在我单位借款原贷金额：12500.5元\r\n"
                                             "     2008年8月1日   还本：500元    付息：元\r\n"
                                             "    目前尚欠本金")));
}

// Record 1 is the ledger's header, so loan i sits in record i+2 and is named after that number.
// This lets each name on a page be read back as its record number.
TEST(Notices, RunOfFortyFiveOverThreePages)
{
    QTemporaryDir tmp;
    RecordStore st;
    // NotFound makes a fresh ledger in the temporary directory.
    ASSERT_EQ(ensureLedgerCurrent(st, tmp.path(), LedgerOpen::NotFound), LedgerReady::Ready);
    st.beginBatch();
    for (int i = 0; i < 50; ++i) {
        st.addBlank();
        st.writeText(lf::Name, QStringLiteral("户%1").arg(i + 2));  // record number in the name
    }
    st.commitBatch();
    // Picks the borrower names out of a page. It takes each line ending in "同志：", trims it and
    // drops those three characters, so 户7 is left.
    auto names = [](const QString &page) {
        QStringList out;
        for (const QString &line : page.split(QStringLiteral("\r\n")))
            if (line.endsWith(QStringLiteral("同志：")))
                out << line.trimmed().chopped(3);
        return out;
    };
    NoticeRun run;
    // From record 7 to the end (record 51): 45 records.
    const QStringList p0 = names(run.start(st, 7, QStringLiteral("社"), today()));
    // A page holds 20 borrowers, two copies each: 40 names, records 7 to 26.
    ASSERT_EQ(p0.size(), 40);
    EXPECT_EQ(p0.first(), QStringLiteral("户7"));
    EXPECT_EQ(p0[1], QStringLiteral("户7"));  // two copies each
    EXPECT_EQ(p0.last(), QStringLiteral("户26"));
    EXPECT_TRUE(run.active());
    // The page number stays 0 for the first page and becomes 1 after the first next().
    EXPECT_EQ(run.page(), 0);
    const QStringList p1 = names(run.next(st, QStringLiteral("社"), today()));
    ASSERT_EQ(p1.size(), 40);
    // The second page starts at 7 + 20 = 27.
    EXPECT_EQ(p1.first(), QStringLiteral("户27"));
    EXPECT_EQ(run.page(), 1);
    const QStringList p2 = names(run.next(st, QStringLiteral("社"), today()));
    // The last page holds records 47 to 51: 5 borrowers times 2 is 10 names.
    ASSERT_EQ(p2.size(), 10);
    EXPECT_EQ(p2.last(), QStringLiteral("户51"));
    // After the last page, the run is inactive and its page number is back at 0.
    EXPECT_FALSE(run.active());
    EXPECT_EQ(run.page(), 0);
    // A next() on an inactive run gives an empty text.
    EXPECT_TRUE(run.next(st, QStringLiteral("社"), today()).isEmpty());
    // A run that fits one page ends with it: no further page is offered.
    EXPECT_EQ(names(run.start(st, 40, QStringLiteral("社"), today())).size(), 24);
    // Starting at 40 covers records 40 to 51. That is 12 borrowers and 24 names, so everything is
    // on the first page and the run ends there.
    EXPECT_FALSE(run.active());
    // From the header record (no borrower chosen): the first loan.
    EXPECT_EQ(names(run.start(st, 1, QStringLiteral("社"), today())).first(), QStringLiteral("户2"));
    // A start past the last record, 169 of 51, also begins at the first loan.
    EXPECT_EQ(names(run.start(st, 169, QStringLiteral("社"), today())).first(), QStringLiteral("户2"));
}
