#include "collect/ui/collect_wiring.h"

#include <QAction>
#include <QTimer>

#include "app/context.h"
#include "collect/journal.h"
#include "collect/ui/mortgagewindow.h"
#include "interest/ui/interestwindow.h"
#include "mainwin/ui/mainwindow.h"
#include "store/ledger.h"

namespace hsb {

namespace collect {

int borrowerForCommand(MainWindow &mw)
{
    AppContext &ctx = mw.context();
    if (ctx.queryKind == 2) {
        mw.refresh();  // a list is shown: back to the ledger first
        return 0;
    }
    RecordStore &st = *ctx.store;
    if (st.isBeforeFirst() || st.isAfterLast() || st.recordNumber() < 2 || st.readText(lf::Name).isEmpty()) {
        ctx.dialogs->message(kNoBorrowerMessage);
        return 0;
    }
    return st.recordNumber();
}

void openRepayment(MainWindow &mw, int op, int record, const RepaymentPrefill &prefill)
{
    AppContext &ctx = mw.context();
    ctx.pendingOperation = op;
    RepaymentWindow w(ctx, record, mw.printGrid(), prefill, &mw);
    w.exec();
    if (w.lastResult().closes())
        mw.refresh();
    else
        ctx.pendingOperation = 0;
}

void repayPrincipal(MainWindow &mw)
{
    const int record = borrowerForCommand(mw);
    if (!record)
        return;
    AppContext &ctx = mw.context();
    if (ctx.store->readText(lf::Mortgage) == QStringLiteral("是")) {
        if (ctx.dialogs->question(QStringLiteral("此户为按揭贷款提前还贷请点 是，按月还款请点 否."),
                                  QStringLiteral("提醒询问：")))
            openCalculator(mw);
        else
            openMortgage(mw, false);
        return;
    }
    openRepayment(mw, repay::Principal, record);
}

void openCalculator(MainWindow &mw)
{
    const int record = borrowerForCommand(mw);
    if (!record)
        return;
    AppContext &ctx = mw.context();
    InterestWindow w(ctx, &mw);
    w.exec();
    if (ctx.pendingOperation == repay::FromCalculator) {
        openRepayment(mw, repay::FromCalculator, w.record());
    } else if (ctx.pendingOperation == 15717) {
        ctx.store->go(w.record());
        if (QAction *one = mw.action(QStringLiteral("&D.资料打印/&M.催收通知/&1.一户")); one && one->isEnabled())
            one->trigger();
    }
}

void openMortgage(MainWindow &mw, bool calculator)
{
    AppContext &ctx = mw.context();
    if (!calculator) {
        if (ctx.queryKind == 2) {
            mw.refresh();
            return;
        }
        if (ctx.store->readText(lf::Mortgage) != QStringLiteral("是")) {
            ctx.dialogs->message(QStringLiteral("当前客户非按揭贷款"));
            calculator = true;
        }
    }
    if (calculator)
        ctx.pendingOperation = kMortgageCalculator;
    MortgageWindow w(ctx, &mw);
    if (w.isClosedAtOpening())
        return;
    w.openRepayment = [&mw](int record, const RepaymentPrefill &prefill) {
        openRepayment(mw, repay::FromSchedule, record, prefill);
    };
    w.exec();
}

}  // namespace collect

void wireCollectCommands(MainWindow &mw)
{
    MainWindow *m = &mw;
    // A journal line a crash left pending is written once the main window
    // has opened the ledger (every posting also finishes it first).
    QTimer::singleShot(0, m, [m] {
        AppContext &ctx = m->context();
        if (ctx.store && ctx.store->currentAlias() == QString::fromLatin1(kLedgerAlias))
            Journal(ctx.path(QString::fromLatin1(kJournalFile))).finishPending(*ctx.store);
    });
    auto simple = [m](int op) {
        return [m, op] {
            if (const int record = collect::borrowerForCommand(*m))
                collect::openRepayment(*m, op, record);
        };
    };
    const QString s = QStringLiteral("&S.贷款收回/");
    mw.setHandler(s + QStringLiteral("&H.归还本金"), [m] { collect::repayPrincipal(*m); });
    mw.setHandler(s + QStringLiteral("&J.结付利息"), simple(repay::Interest));
    mw.setHandler(s + QStringLiteral("&T.通知催收"), simple(repay::Collection));
    mw.setHandler(s + QStringLiteral("&L.利息计算"), [m] { collect::openCalculator(*m); });
    mw.setHandler(s + QStringLiteral("&0.按揭还款"), [m] { collect::openMortgage(*m, false); });
    mw.setHandler(s + QStringLiteral("&$.按揭计算"), [m] { collect::openMortgage(*m, true); });

    // The right-click menu of the village tree hides the tree first.
    const QString r = QStringLiteral("右健/");
    mw.setHandler(r + QStringLiteral("归还本金"), [m] {
        m->closeTree();
        collect::repayPrincipal(*m);
    });
    auto interest = simple(repay::Interest);
    mw.setHandler(r + QStringLiteral("归还利息"), [m, interest] {
        m->closeTree();
        interest();
    });
    mw.setHandler(r + QStringLiteral("计算利息"), [m] {
        m->closeTree();
        collect::openCalculator(*m);
    });
}

}  // namespace hsb
