#include "collect/ui/collect_wiring.h"

#include <QAction>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/context.h"
#include "collect/journal.h"
#include "collect/notices.h"
#include "collect/ui/mortgagewindow.h"
#include "core/paths.h"
#include "interest/ui/interestwindow.h"
#include "app/ui/host.h"
#include "store/ledger.h"

namespace hsb {

namespace {

// The name a document offers when printed to a file: its kind, whom it is
// for and the day, "催收通知书_张三_20261213".
QString documentName(const QString &kind, const QString &who, DateTime today)
{
    return printFileName(kind, who, toQDate(today));
}

// The main window back at the ledger when it shows a list, the text view
// with a vertical scroll bar.
void backToLedger(LedgerHost &mw)
{
    if (mw.view().listShown())
        mw.refresh();
}

void toTextView(LedgerHost &mw)
{
    backToLedger(mw);
    mw.textArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mw.textView();
}

// A one-borrower document needs a borrower; without one the main window
// keeps the view it has.
bool borrowerForDocument(LedgerHost &mw)
{
    backToLedger(mw);
    const RecordStore &st = *mw.context().store;
    if (!namedLoanIsCurrent(st)) {
        mw.context().dialogs->message(kNoBorrowerMessage);
        return false;
    }
    toTextView(mw);
    return true;
}

// The document goes into the text view with its print name; the name
// stays while the officer edits the text and goes with it when anything
// else is written there.
void showText(LedgerHost &mw, const QString &text, const QString &docName)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mw.textArea()->setPlainText(shown);
    mw.textArea()->document()->setMetaInformation(QTextDocument::DocumentTitle, docName);
}

QPushButton *nextPageButton(LedgerHost &mw)
{
    return mw.button(QStringLiteral("下 一 页"));
}

}  // namespace

namespace collect {

int borrowerForCommand(LedgerHost &mw)
{
    AppContext &ctx = mw.context();
    if (mw.view().listShown()) {
        mw.refresh();  // a list is shown: back to the ledger first
        return 0;
    }
    RecordStore &st = *ctx.store;
    if (!namedLoanIsCurrent(st)) {
        ctx.dialogs->message(kNoBorrowerMessage);
        return 0;
    }
    return st.recordNumber();
}

void openRepayment(LedgerHost &mw, int op, int record, const RepaymentPrefill &prefill)
{
    RepaymentWindow w(mw.context(), op, record, mw.printGrid(), prefill, mw.hostWidget());
    w.setCurrentRecord = [&mw](int r) { mw.view().currentRecord = r; };
    w.exec();
    if (w.lastResult().closes())
        mw.refresh();
}

void repayPrincipal(LedgerHost &mw)
{
    const int record = borrowerForCommand(mw);
    if (!record)
        return;
    AppContext &ctx = mw.context();
    if (isInstalmentLoan(*ctx.store)) {
        if (ctx.dialogs->question(QStringLiteral("此户为按揭贷款提前还贷请点 是，按月还款请点 否."),
                                  QStringLiteral("提醒询问：")))
            openCalculator(mw);
        else
            openMortgage(mw, false);
        return;
    }
    openRepayment(mw, repay::Principal, record);
}

void openCalculator(LedgerHost &mw)
{
    const int record = borrowerForCommand(mw);
    if (!record)
        return;
    AppContext &ctx = mw.context();
    InterestWindow w(ctx, mw.hostWidget());
    w.exec();
    if (w.ending() == InterestWindow::Ending::Post) {
        openRepayment(mw, repay::FromCalculator, w.record());
    } else if (w.ending() == InterestWindow::Ending::Notice) {
        ctx.store->go(w.record());
        noticeOne(mw, true);
    }
}

void openMortgage(LedgerHost &mw, bool calculator)
{
    AppContext &ctx = mw.context();
    if (!calculator) {
        if (mw.view().listShown()) {
            mw.refresh();
            return;
        }
        if (!isInstalmentLoan(*ctx.store)) {
            ctx.dialogs->message(QStringLiteral("当前客户非按揭贷款"));
            calculator = true;
        }
    }
    MortgageWindow w(ctx, calculator ? MortgageWindow::Opens::Calculator : MortgageWindow::Opens::ForBorrower,
                     mw.hostWidget());
    if (w.isClosedAtOpening())
        return;
    w.openRepayment = [&mw](int record, const RepaymentPrefill &prefill) {
        openRepayment(mw, repay::FromSchedule, record, prefill);
    };
    w.exec();
}

void noticeOne(LedgerHost &mw, bool withInterest)
{
    AppContext &ctx = mw.context();
    if (!borrowerForDocument(mw))
        return;
    RecordStore &st = *ctx.store;
    const std::optional<double> interest = withInterest ? std::optional<double>(ctx.interest.total()) : std::nullopt;
    const NoticeFields f = readNoticeFields(st);
    showText(mw, singleNotice(f, ctx.unitName, ctx.clock->today(), interest),
             documentName(QStringLiteral("催收通知书"), f.name, ctx.clock->today()));
}

namespace {

// Page `index` (0 for the first) of a run as a document.
QString runPageName(int index, DateTime today)
{
    return documentName(QStringLiteral("催收通知书"), QStringLiteral("第%1页").arg(index + 1), today);
}

}  // namespace

void noticeRun(LedgerHost &mw, NoticeRun &run)
{
    AppContext &ctx = mw.context();
    toTextView(mw);
    const QString text = run.start(*ctx.store, mw.view().currentRecord, ctx.unitName, ctx.clock->today());
    showText(mw, text, runPageName(0, ctx.clock->today()));
    nextPageButton(mw)->setVisible(run.hasMore());
}

void nextNoticePage(LedgerHost &mw, NoticeRun &run)
{
    AppContext &ctx = mw.context();
    if (!run.active())
        return;
    // The page shown may have been filled in (合同号) or printed; the run
    // goes on whatever the text view holds.
    const int page = run.page() + 1;
    const QString text = run.next(*ctx.store, ctx.unitName, ctx.clock->today());
    showText(mw, text, runPageName(page, ctx.clock->today()));
    nextPageButton(mw)->setVisible(run.hasMore());
}

void certificate(LedgerHost &mw)
{
    AppContext &ctx = mw.context();
    if (!borrowerForDocument(mw))
        return;
    RecordStore &st = *ctx.store;
    const NoticeFields f = readNoticeFields(st);
    showText(mw, certificateText(f, ctx.clock->today()),
             documentName(QStringLiteral("还款证明"), f.name, ctx.clock->today()));
    st.skip(1);
    nextPageButton(mw)->hide();
}

bool paintText(QPrinter &printer, const QString &text)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    QFont font(QStringLiteral("SimSun"));
    font.setPointSizeF(12);
    p.setFont(font);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int step = p.fontMetrics().lineSpacing();
    const int linesPerPage = std::max(1, page.height() / step);
    QString all = text;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    int y = 0;  // lines used on the current page
    for (const QStringList &copy : documentCopies(all)) {
        // A copy that does not fit the rest of the page starts the next;
        // only a copy longer than a whole page is cut.
        if (y > 0 && y + copy.size() > linesPerPage) {
            if (!printer.newPage())
                return false;
            y = 0;
        }
        for (const QString &line : copy) {
            if (y == linesPerPage) {
                if (!printer.newPage())
                    return false;
                y = 0;
            }
            p.drawText(QPoint(0, y * step + p.fontMetrics().ascent()), line);
            ++y;
        }
    }
    return p.end();
}

QList<QStringList> documentCopies(const QString &text)
{
    QList<QStringList> copies{QStringList()};
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto isTitle = [](const QString &line) {
        const QString t = line.trimmed();
        return t == QStringLiteral("催收通知书") || t == QStringLiteral("还款证明");
    };
    for (int i = 0; i < lines.size(); ++i) {
        if (isTitle(lines[i]) && copies.last().size() > 0) {
            // The blank lines above a title open its copy.
            int blanks = 0;
            QStringList &prev = copies.last();
            while (blanks < prev.size() && prev[prev.size() - 1 - blanks].trimmed().isEmpty())
                ++blanks;
            if (blanks < prev.size()) {
                QStringList opening = prev.mid(prev.size() - blanks);
                prev.resize(prev.size() - blanks);
                copies.append(opening);
            }
        }
        copies.last().append(lines[i]);
    }
    return copies;
}

bool printText(LedgerHost &mw)
{
    AppContext &ctx = mw.context();
    if (!ctx.printer)
        return false;
    const QString text = mw.textArea()->toPlainText();
    QString name = mw.textArea()->document()->metaInformation(QTextDocument::DocumentTitle);
    if (name.isEmpty())
        name = documentName(QStringLiteral("禾穗簿"), QString(), ctx.clock->today());
    return ctx.printer->print(name, [&text](QPrinter &p) { return paintText(p, text); });
}

}  // namespace collect

void wireCollectCommands(LedgerHost &mw)
{
    LedgerHost *m = &mw;
    // A journal line a crash left pending is written once the main window
    // has opened the ledger (every posting also finishes it first).
    QTimer::singleShot(0, mw.hostWidget(), [m] {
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

    const QString d = QStringLiteral("&D.资料打印/");
    mw.setHandler(d + QStringLiteral("&M.催收通知/&1.一户"), [m] { collect::noticeOne(*m); });
    // The run of notices lives as long as the commands that page through it.
    auto run = std::make_shared<NoticeRun>();
    mw.setHandler(d + QStringLiteral("&M.催收通知/&2.多户"), [m, run] { collect::noticeRun(*m, *run); });
    mw.setHandler(d + QStringLiteral("&K.还款证明"), [m] { collect::certificate(*m); });
    mw.setHandler(d + QStringLiteral("&O.打印开始"), [m] { collect::printText(*m); });
    QObject::connect(nextPageButton(mw), &QPushButton::clicked, mw.hostWidget(), [m, run] { collect::nextNoticePage(*m, *run); });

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
