// The subsystems' menu commands wired to a fake host in place of the main
// window: the lists (a report that marks a list shown, and the refresh a
// later report asks for) and the interest calculator's two hand-overs
// (posting and the notice with interest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include "app/context.h"
#include "app/ledgerview.h"
#include "app/ui/host.h"
#include "collect/ui/collect_wiring.h"
#include "collect/ui/repaymentwindow.h"
#include "interest/ui/interestwindow.h"
#include "ledgerwindows.h"
#include "lists/ui/lists_wiring.h"

using namespace hsb;

namespace {

// A host made of a bare widget with a text area, a table and the paging
// button; it records the handlers and counts the refreshes.
class FakeHost : public LedgerHost {
public:
    explicit FakeHost(AppContext &ctx) : ctx_(ctx)
    {
        text_ = new QPlainTextEdit(&widget_);
        table_ = new QTreeWidget(&widget_);
        table_->hide();
        next_ = new QPushButton(QStringLiteral("下 一 页"), &widget_);
        next_->hide();
    }

    AppContext &context() const override { return ctx_; }
    LedgerView &view() override { return view_; }
    QWidget *hostWidget() override { return &widget_; }
    void setHandler(const QString &path, std::function<void()> handler) override
    {
        handlers.insert(path, std::move(handler));
    }
    void setCloseCheck(std::function<bool()>) override {}
    void refresh() override
    {
        ++refreshes;
        view_.showing = Showing::Ledger;
    }
    void textView() override { textShown = true; }
    QPlainTextEdit *textArea() const override { return text_; }
    void hideBorrowerFinder() override {}
    QTreeWidget *summaryList() const override { return table_; }
    QPushButton *button(const QString &caption) const override
    {
        return caption == next_->text() ? next_ : nullptr;
    }
    void closeTree() override {}
    void registerVillage() override {}
    GridView *printGrid() const override { return nullptr; }

    // Runs the menu item at `path`; false when nothing is wired there.
    bool run(const QString &path)
    {
        const auto it = handlers.constFind(path);
        if (it == handlers.constEnd())
            return false;
        (*it)();
        return true;
    }

    QHash<QString, std::function<void()>> handlers;
    int refreshes = 0;
    bool textShown = false;

private:
    AppContext &ctx_;
    LedgerView view_;
    QWidget widget_;
    QPlainTextEdit *text_ = nullptr;
    QTreeWidget *table_ = nullptr;
    QPushButton *next_ = nullptr;
};

class Wiring : public hsb::test::LedgerWindows {
protected:
    Wiring() : LedgerWindows(QDateTime(QDate(2008, 8, 11), QTime(10, 0))) {}

    // Loans of 10000 at 5‰ a month, interest settled to 2007-12-31.
    void addLoans(const QStringList &names, double balance = 10000)
    {
        store.beginBatch();
        for (const QString &name : names) {
            store.addBlank();
            store.writeText(lf::Name, name);
            store.writeDouble(lf::Balance, balance);
            store.writeDouble(lf::Rate, 5);
            store.writeText(lf::Nature, QStringLiteral("集体"));
            store.writeDate(lf::LoanDate, makeDate(2007, 6, 1));
            store.writeDate(lf::DueDate, makeDate(2008, 6, 1));
            store.writeDate(lf::SettledTo, makeDate(2007, 12, 31));
        }
        store.commitBatch();
    }

    QString text() const { return host.textArea()->toPlainText(); }

    FakeHost host{ctx};
};

// Acts on the calculator once it is open: an interest segment from the
// settled day to 2008-02-01 at 5‰, then `button`.
void onCalculator(QPushButton *(InterestWindow::*button)() const)
{
    QTimer::singleShot(0, [button] {
        auto *w = qobject_cast<InterestWindow *>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        w->fillEndFromPick(makeDate(2008, 2, 1), QStringLiteral("5"));
        w->computeSegmentNow();
        (w->*button)()->click();
    });
}

}  // namespace

TEST_F(Wiring, ListsReportsFillTheHostAndRefreshOnlyAfterAListWasShown)
{
    addLoans({QStringLiteral("张三")}, 1000.5);
    addLoans({QStringLiteral("李四")}, 2000.25);
    wireListsCommands(host);
    EXPECT_TRUE(host.handlers.contains(QStringLiteral("&D.资料打印/&N.列出清单/&1.默认")));

    ASSERT_TRUE(host.run(QStringLiteral("&Q.其他功能/&P.打开总帐")));
    EXPECT_TRUE(text().startsWith(QStringLiteral("\n贷款余额合计为: 3,000.75 元   2笔"))) << text().toStdString();
    ASSERT_EQ(host.summaryList()->topLevelItemCount(), 1);
    EXPECT_EQ(host.summaryList()->topLevelItem(0)->text(1), QStringLiteral("3000.75"));
    EXPECT_TRUE(host.textShown);
    EXPECT_EQ(host.refreshes, 0);
    EXPECT_EQ(host.view().showing, Showing::List);

    // The next report brings the ledger back first, once.
    ASSERT_TRUE(host.run(QStringLiteral("&Q.其他功能/&E.还款记录/&5.历年")));
    EXPECT_EQ(host.refreshes, 1);
    ASSERT_TRUE(host.run(QStringLiteral("&Q.其他功能/&J.结息情况/&1.一季内已结息")));
    EXPECT_EQ(host.refreshes, 1);
}

TEST_F(Wiring, CalculatorPostsOrWritesTheNoticeForTheBorrowerItWasOpenedFor)
{
    addLoans({QStringLiteral("户02"), QStringLiteral("户03")});
    wireCollectCommands(host);
    const QString calculator = QStringLiteral("&S.贷款收回/&L.利息计算");

    // Nobody chosen: refused, no window.
    store.go(1);
    ASSERT_TRUE(host.run(calculator));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("您还未选中还款客户"));

    // "打印催收通知": both copies of the notice ask for the interest.
    store.go(3);
    onCalculator(&InterestWindow::noticeButton);
    ASSERT_TRUE(host.run(calculator));
    EXPECT_EQ(text().count(QStringLiteral("请抓紧时间并准备51.67元利息")), 2);
    EXPECT_TRUE(text().contains(QStringLiteral("户03同志：")));
    // Later notices are the standard ones.
    ASSERT_TRUE(host.run(QStringLiteral("&D.资料打印/&M.催收通知/&1.一户")));
    EXPECT_FALSE(text().contains(QStringLiteral("元利息")));

    // "开始还款记帐": the repayment window opens with the calculated interest.
    store.go(2);
    QString interest, top;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<InterestWindow *>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        w->fillEndFromPick(makeDate(2008, 2, 1), QStringLiteral("5"));
        w->computeSegmentNow();
        QTimer::singleShot(0, [&] {
            auto *r = qobject_cast<RepaymentWindow *>(QApplication::activeModalWidget());
            ASSERT_TRUE(r);
            interest = r->interestBox()->text();
            top = r->topLabel()->text();
            r->close();
        });
        w->postButton()->click();
    });
    ASSERT_TRUE(host.run(calculator));
    EXPECT_EQ(interest, QStringLiteral("51.67"));
    EXPECT_EQ(top, QStringLiteral("户02开始还款喽"));
}
