/*
 * Binds the main window's find and notes menu items to commands that open the query windows, the
 * notes window, the notes search and the lookup form. Each query command first refreshes the host
 * when a list is shown, unless the query may run over the shown list's records, and stops if that
 * refresh ended the context. An accepted dialog's ListQuery then goes to showQueryList, which
 * shows the query's notice and then the list built by listDefOf. searchesWithinResults makes that
 * decision by comparing the current store's alias with the result store's alias. The menu handlers
 * hold the host by pointer.
 */
#include "find/ui/find_wiring.h"

#include "app/context.h"
#include "core/seams.h"
#include "find/listdef.h"
#include "find/notes.h"
#include "find/queries.h"
#include "find/ui/lookupform.h"
#include "find/ui/noteswindow.h"
#include "find/ui/querywindows.h"
#include "lists/listfile.h"
#include "lists/ui/lists_wiring.h"
#include "lists/ui/listwindow.h"
#include "app/ui/host.h"
#include "records/loanrecords.h"
#include "records/ui/loanentrywindow.h"
#include "records/ui/records_wiring.h"
#include "store/ledger.h"

namespace hsb {

namespace {

// The prefix of every menu path bound here; items are appended after a "/" to form the full path
// given to setHandler.
const QString kOther = QStringLiteral("&Q.其他功能");
const QString kNotesMenu = kOther + QStringLiteral("/&U.贷款笔记");

// Modal. Closing the window moves the view's current record to the store's record number through
// setCurrentRecord. The main window is refreshed through onWritten only when a note was actually
// stored. The lambdas capture the host by reference, which is valid because exec returns before
// the function does.
void openNotes(LedgerHost &w, int purpose)
{
    AppContext &ctx = w.context();
    NotesWindow notes(ctx, purpose, w.hostWidget());
    notes.setCurrentRecord = [&w](int r) { w.view().currentRecord = r; };
    notes.onWritten = [&w] { w.refresh(); };
    notes.exec();
}

// Shows the list of a query built over the current store; the refresh the
// command needed has run before.
void showQueryList(LedgerHost &w, const ListQuery &q, int queryKind)
{
    AppContext &ctx = w.context();
    // The notice comes first, as a separate message box, before the list window appears.
    if (!q.notice.isEmpty())
        ctx.dialogs->message(q.notice, QString(), BoxIcon::Information);
    showList(w, listDefOf(q, queryKind));
}

// Runs the refresh a query command asks for: whenever a list was shown,
// unless the records of the shown list are searched and the query may run
// over them.
bool refreshForQuery(LedgerHost &w, bool ledgerOnly)
{
    AppContext &ctx = w.context();
    // Example: with a list shown and the result store current, a non-ledger kind skips the refresh
    // and runs over the shown records, but a ledger-only kind still refreshes. With no list shown,
    // nothing is refreshed.
    if (w.view().listShown() && (ledgerOnly || !searchesWithinResults(ctx)))
        w.refresh();
    // False when the refresh ended the context; every caller returns at once in that case.
    return !ctx.ended;
}

void yearMonthCommand(LedgerHost &w, int code)
{
    AppContext &ctx = w.context();
    // The kind is dereferenced without a check, so the code must be a year/month kind; the codes
    // come from the table in wireFindCommands.
    const YearMonthKind *kind = yearMonthKind(code);
    if (!refreshForQuery(w, kind->ledgerOnly))
        return;
    YearMonthQueryWindow win(ctx, code, w.hostWidget());
    // Cancel, or closing the window without confirming, leaves query() empty, and nothing is
    // shown.
    if (win.exec() != QDialog::Accepted || !win.query())
        return;
    // The year/month code goes to listDefOf as the query kind; the interval and notes commands
    // pass 0 instead.
    showQueryList(w, *win.query(), code);
}

void intervalCommand(LedgerHost &w, int code)
{
    AppContext &ctx = w.context();
    // Interval kinds are never ledger-only, so the refresh is skipped only when the search runs
    // within results.
    if (!refreshForQuery(w, false))
        return;
    IntervalQueryWindow win(ctx, code, w.hostWidget());
    if (win.exec() != QDialog::Accepted || !win.query())
        return;
    showQueryList(w, *win.query(), 0);
}

void notesSearchCommand(LedgerHost &w)
{
    AppContext &ctx = w.context();
    const auto text = ctx.dialogs->input(QStringLiteral("笔记搜索"), kNotesSearchPrompt);
    // A cancelled input box gives nothing, and then no refresh happens either.
    if (!text)
        return;
    // Unlike the queries, the notes search refreshes whenever a list is shown, whatever store is
    // current.
    if (w.view().listShown())
        w.refresh();
    if (ctx.ended)
        return;
    showQueryList(w, notesSearchQuery(*text, *ctx.store), 0);
}

}  // namespace

bool searchesWithinResults(const AppContext &ctx)
{
    return ctx.store->currentAlias() == QLatin1String(kResultStoreAlias);
}

void openLookupForm(LedgerHost &w)
{
    AppContext &ctx = w.context();
    EntryState state;
    const EntryHost host = entryHostFor(w);
    // ran is set only when runLookup reaches its show callback, that is, when the form was
    // accepted with a usable plan; found then holds the plan's list, or nothing.
    bool ran = false;
    std::optional<ListQuery> found;
    {
        LoanEntryWindow form(ctx, entry::Lookup, state, host, w.hostWidget());
        // The connection uses the form as its context, so it dies with the form. The captured
        // locals are declared outside the block and outlive it.
        QObject::connect(&form, &LoanEntryWindow::lookupRequested, &form, [&] {
            runLookup(ctx, form, [&](const std::optional<ListQuery> &q) {
                ran = true;
                found = q;
            });
        });
        form.exec();
    }
    // The form was closed without a successful lookup press, so no list is shown.
    if (!ran)
        return;
    // No box filled: an empty list.
    ListQuery q;
    q.condition = noRecord();
    q.filter = RecordFilter::none();
    // A plan with no list (no box filled) is shown as the empty list built from noRecord and an
    // empty filter.
    showQueryList(w, found ? *found : q, 0);
}

void writeNotesCommand(LedgerHost &w)
{
    AppContext &ctx = w.context();
    // With a list shown, this call only refreshes; the notes window does not open, and the command
    // must be chosen again.
    if (w.view().listShown()) {
        w.refresh();
        return;
    }
    // Writing needs a named loan as the current record; reading does not check for one.
    if (!namedLoanIsCurrent(*ctx.store)) {
        ctx.dialogs->message(QStringLiteral("请先选定贷户"), QStringLiteral("提示："), BoxIcon::Information);
        return;
    }
    openNotes(w, NotesWindow::Write);
}

void readNotesCommand(LedgerHost &w)
{
    AppContext &ctx = w.context();
    if (w.view().listShown())
        w.refresh();
    if (ctx.ended)
        return;
    openNotes(w, NotesWindow::Read);
}

void wireFindCommands(LedgerHost &w)
{
    // The handlers capture this pointer, not the reference, so each call reaches the same host.
    LedgerHost *m = &w;
    w.setHandler(kNotesMenu + QStringLiteral("/&1.写备忘录"), [m] { writeNotesCommand(*m); });
    w.setHandler(kNotesMenu + QStringLiteral("/&2.读备忘录"), [m] { readNotesCommand(*m); });
    w.setHandler(kNotesMenu + QStringLiteral("/&3.笔记搜索"), [m] { notesSearchCommand(*m); });

    const QString ym = kOther + QStringLiteral("/&T.年月查找/");
    const struct {
        const char *item;
        int code;
    } yearMonth[] = {
        {"&A.借款年月/&1.按年查找", ymk::LoanYear},       {"&A.借款年月/&2.按月查找", ymk::LoanMonth},
        {"&B.到期年月/&3.按年查找", ymk::DueYear},        {"&B.到期年月/&4.按月查找", ymk::DueMonth},
        {"&[.还款年月/&5.按年查找", ymk::RepayYear},      {"&[.还款年月/&6.按月查找", ymk::RepayMonth},
        {"&V.诉讼时效/&7.按年查找", ymk::LimitYear},      {"&V.诉讼时效/&8.按月查找", ymk::LimitMonth},
        {"&O.担保时效/&9.按年查找", ymk::GuaranteeYear},  {"&O.担保时效/&0.按月查找", ymk::GuaranteeMonth},
    };
    for (const auto &i : yearMonth) {
        // The code is copied into each lambda, so every menu item keeps its own kind.
        const int code = i.code;
        w.setHandler(ym + QString::fromUtf8(i.item), [m, code] { yearMonthCommand(*m, code); });
    }
    const QString iv = kOther + QStringLiteral("/&C.区间查找/");
    const struct {
        const char *item;
        int code;
    } intervals[] = {
        {"&1.借款余额", ivk::Balance}, {"&2.借款日期", ivk::LoanDate},       {"&3.借款期限", ivk::Term},
        {"&4.到期日期", ivk::DueDate}, {"&5.余额日期", ivk::BalanceAndDate}, {"&6.诉讼时效", ivk::TimeLimit},
    };
    for (const auto &i : intervals) {
        const int code = i.code;
        w.setHandler(iv + QString::fromUtf8(i.item), [m, code] { intervalCommand(*m, code); });
    }
    w.setHandler(kOther + QStringLiteral("/&W.项目查找"), [m] {
        if (m->view().listShown())
            m->refresh();
        if (!m->context().ended)
            openLookupForm(*m);
    });
    // "在结果中查" of the list window: the lookup over the shown records.
    ListWindow::resultLookup() = [](LedgerHost &host) { openLookupForm(host); };
}

}  // namespace hsb
