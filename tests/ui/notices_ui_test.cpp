// Notices and certificates in the main window's text view: one borrower,
// the interest variant from the calculator, a run over three pages with
// "下 一 页", the certificate, and printing the text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/context.h"
#include "collect/notices.h"
#include "collect/ui/collect_wiring.h"
#include "fakeprinter.h"
#include "fakes.h"
#include "modal.h"
#include "interest/ui/interestwindow.h"
#include "mainwin/ui/mainwindow.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

class Notices : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    hsb::test::FakeDialogs dialogs;
    hsb::test::FakePrinter printer;
    hsb::test::FakeClock clock{QDateTime(QDate(2008, 8, 11), QTime(10, 0))};
    RecordStore store{&clock};
    AppContext ctx;
    std::unique_ptr<MainWindow> main;

    void start(int loans)
    {
        ctx.dataDir = tmp.path();
        ctx.store = &store;
        ctx.dialogs = &dialogs;
        ctx.clock = &clock;
        ctx.printer = &printer;
        ctx.unitName = QStringLiteral("柳溪信用社");
        ASSERT_EQ(ensureLedgerCurrent(store, tmp.path(), LedgerOpen::NotFound), LedgerReady::Ready);
        store.beginBatch();
        for (int i = 0; i < loans; ++i) {
            store.addBlank();
            store.writeText(lf::Name, QStringLiteral("户%1").arg(i + 2, 2, 10, QLatin1Char('0')));
            store.writeDouble(lf::Balance, 10000);
            store.writeDouble(lf::Rate, 5);
            store.writeText(lf::Nature, QStringLiteral("集体"));
            store.writeDate(lf::LoanDate, makeDate(2007, 6, 1));
            store.writeDate(lf::DueDate, makeDate(2008, 6, 1));
            store.writeDate(lf::SettledTo, makeDate(2007, 12, 31));
        }
        store.commitBatch();
        store.closeAll();
        main = std::make_unique<MainWindow>(ctx);
    }

    void TearDown() override
    {
        if (main)
            main->shutdown();
        main.reset();
    }

    void choose(int index)
    {
        main->nameBox()->setCurrentIndex(index);
        emit main->nameBox()->activated(index);
    }
    void run(const char *path) { main->action(QString::fromUtf8(path))->trigger(); }
    QString text() const { return main->textArea()->toPlainText(); }
    QPushButton *nextPage() const { return main->button(QStringLiteral("下 一 页")); }
    int copies() const { return int(text().count(QStringLiteral("催收通知书"))); }
};

QString shown(QString s)
{
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

TEST_F(Notices, OneBorrowerAndTheInterestVariantOnlyFromTheCalculator)
{
    start(3);
    main->show();
    // Nobody chosen yet: refused, and the main window keeps its view (the
    // text view would show an empty page or the last document as if new).
    ASSERT_TRUE(main->valueLabel(QStringLiteral("客户地址"))->isVisible());
    run("&D.资料打印/&M.催收通知/&1.一户");
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("您还未选中还款客户"));
    EXPECT_TRUE(main->valueLabel(QStringLiteral("客户地址"))->isVisible());
    dialogs.shown.clear();
    run("&D.资料打印/&K.还款证明");
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("您还未选中还款客户"));
    EXPECT_TRUE(main->valueLabel(QStringLiteral("客户地址"))->isVisible());
    choose(1);
    run("&D.资料打印/&M.催收通知/&1.一户");
    store.go(3);
    EXPECT_EQ(text(), shown(singleNotice(readNoticeFields(store), QStringLiteral("柳溪信用社"), makeDate(2008, 8, 11))));
    EXPECT_FALSE(main->valueLabel(QStringLiteral("客户地址"))->isVisible());
    EXPECT_EQ(main->textArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // "打印催收通知" in the calculator: both copies ask for the interest.
    test::whenModal<InterestWindow>([](InterestWindow &w) {
        w.fillEndFromPick(makeDate(2008, 2, 1), QStringLiteral("5"));
        w.computeSegmentNow();
        w.noticeButton()->click();
    });
    run("&S.贷款收回/&L.利息计算");
    EXPECT_EQ(text().count(QStringLiteral("请抓紧时间并准备51.67元利息")), 2);
    EXPECT_TRUE(text().contains(QStringLiteral("户03同志：")));
    // Later notices from the menu are the standard ones.
    run("&D.资料打印/&M.催收通知/&1.一户");
    EXPECT_EQ(text().count(QStringLiteral("请抓紧时间前来办理还款手")), 2);
    EXPECT_FALSE(text().contains(QStringLiteral("元利息")));

    // Printing the text view.
    run("&D.资料打印/&O.打印开始");
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_TRUE(printer.jobs[0].painted);
    EXPECT_GT(QFile(printer.jobs[0].pdfPath).size(), 0);
}

TEST_F(Notices, RunOfFortyFiveOverThreePagesAndTheCertificate)
{
    start(46);
    main->show();
    choose(1);  // record 3: 45 records to the end
    run("&D.资料打印/&M.催收通知/&2.多户");
    EXPECT_EQ(copies(), 40);
    EXPECT_TRUE(text().contains(QStringLiteral("户03同志：")));
    EXPECT_TRUE(text().contains(QStringLiteral("户22同志：")));
    EXPECT_FALSE(text().contains(QStringLiteral("户23同志：")));
    ASSERT_TRUE(nextPage()->isVisible());
    nextPage()->click();
    EXPECT_EQ(copies(), 40);
    EXPECT_TRUE(text().contains(QStringLiteral("户23同志：")));
    EXPECT_TRUE(nextPage()->isVisible());
    nextPage()->click();
    EXPECT_EQ(copies(), 10);
    EXPECT_TRUE(text().contains(QStringLiteral("户47同志：")));
    EXPECT_FALSE(nextPage()->isVisible());

    // A certificate for a loan never repaid: the sentence ends at 借款.
    choose(0);
    run("&D.资料打印/&K.还款证明");
    EXPECT_TRUE(text().contains(QStringLiteral("       户02同志：您在我单位借款\n    目前尚欠本金10000元,利息结至2007年12月31日")));
    EXPECT_EQ(store.recordNumber(), 3);  // the ledger moved on
    EXPECT_FALSE(nextPage()->isVisible());
}

// The run keeps its own state: paging and keys touch no other object of
// the main window (the run once wrote over whichever object it found first
// there, and the next page or key press crashed). A page the officer has
// filled in still pages on.
TEST_F(Notices, RunPagesTwiceAndTakesKeysAfterThePageWasEdited)
{
    start(45);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    choose(0);
    run("&D.资料打印/&M.催收通知/&2.多户");
    EXPECT_TRUE(text().contains(QStringLiteral("户02同志：")));
    QTest::keyClick(main.get(), Qt::Key_Space);
    QTest::keyClick(main->textArea(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(main->textArea(), QStringLiteral("HT2026-17"));
    ASSERT_TRUE(text().endsWith(QStringLiteral("HT2026-17")));
    nextPage()->click();
    EXPECT_EQ(copies(), 40);
    EXPECT_TRUE(text().contains(QStringLiteral("户22同志：")));
    EXPECT_FALSE(text().contains(QStringLiteral("HT2026-17")));
    QTest::keyClick(main.get(), Qt::Key_A);
    QTest::keyClick(main->textArea(), Qt::Key_PageDown);
    nextPage()->click();
    EXPECT_EQ(copies(), 10);
    EXPECT_TRUE(text().contains(QStringLiteral("户46同志：")));
    EXPECT_FALSE(nextPage()->isVisible());
    QTest::keyClick(main.get(), Qt::Key_Return);
    EXPECT_TRUE(main->isVisible());
}

// Each document offers its own file name, and a copy is never cut across
// two pages: every printed page holds whole copies, each ending in the date.
TEST_F(Notices, PrintedCopiesStayWholeAndNameTheirDocument)
{
    start(3);
    main->show();
    choose(1);
    const QString today = QStringLiteral("2008年8月11日");
    auto pagesOfLastJob = [&] {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), printer.jobs.last().pdfPath, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
        pages.removeAll(QString());
        return pages;
    };
    struct Case {
        const char *command;
        QString name;
        QString title;
        int copies;
    };
    for (const Case &c : {Case{"&D.资料打印/&M.催收通知/&1.一户", QStringLiteral("催收通知书_户03_20080811"),
                               QStringLiteral("催收通知书"), 2},
                          Case{"&D.资料打印/&M.催收通知/&2.多户", QStringLiteral("催收通知书_第1页_20080811"),
                               QStringLiteral("催收通知书"), 4},
                          Case{"&D.资料打印/&K.还款证明", QStringLiteral("还款证明_户03_20080811"),
                               QStringLiteral("还款证明"), 1}}) {
        choose(1);
        run(c.command);
        QTest::keyClicks(main->textArea(), QStringLiteral("HT7"));  // an edit keeps the name
        run("&D.资料打印/&O.打印开始");
        ASSERT_FALSE(printer.jobs.isEmpty());
        EXPECT_EQ(printer.jobs.last().title, c.name);
        const QStringList pages = pagesOfLastJob();
        int titles = 0;
        for (const QString &page : pages) {
            EXPECT_EQ(page.count(c.title), page.count(today)) << c.command << "\n" << page.toStdString();
            titles += int(page.count(c.title));
        }
        EXPECT_EQ(titles, c.copies) << c.command;
    }
    // Anything else in the text view prints under the program's name.
    main->textArea()->setPlainText(QStringLiteral("其他"));
    run("&D.资料打印/&O.打印开始");
    EXPECT_EQ(printer.jobs.last().title, QStringLiteral("禾穗簿_20080811"));
}

TEST(NoticeCopies, ACopyStartsAtTheBlankLinesAboveItsTitle)
{
    const QList<QStringList> copies = collect::documentCopies(
        QStringLiteral(" \n\n  催收通知书\n正文\n日期\n\n\n  催收通知书\n正文2\n日期2"));
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0], (QStringList{QStringLiteral(" "), QString(), QStringLiteral("  催收通知书"),
                                      QStringLiteral("正文"), QStringLiteral("日期")}));
    EXPECT_EQ(copies[1], (QStringList{QString(), QString(), QStringLiteral("  催收通知书"), QStringLiteral("正文2"),
                                      QStringLiteral("日期2")}));
    EXPECT_EQ(collect::documentCopies(QStringLiteral("随便\n写写")).size(), 1);
}
