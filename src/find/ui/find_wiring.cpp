#include "find/ui/find_wiring.h"

#include "app/context.h"
#include "core/seams.h"
#include "find/ui/noteswindow.h"
#include "mainwin/ui/mainwindow.h"
#include "store/ledger.h"

namespace hsb {

namespace {

const QString kNotesMenu = QStringLiteral("&Q.其他功能/&U.贷款笔记");

// A loan record is current (not the header, whose notes hold the blacklist).
bool loanIsCurrent(const RecordStore &st)
{
    return !st.isBeforeFirst() && !st.isAfterLast() && st.recordNumber() >= 2 && !st.readText(lf::Name).isEmpty();
}

void openNotes(MainWindow &w, int purpose)
{
    AppContext &ctx = w.context();
    NotesWindow notes(ctx, purpose, &w);
    notes.onWritten = [&w] { w.refresh(); };
    notes.exec();
}

}  // namespace

void writeNotesCommand(MainWindow &w)
{
    AppContext &ctx = w.context();
    ctx.openPurpose = NotesWindow::Write;
    if (ctx.queryKind == 2) {
        w.refresh();
        return;
    }
    if (!loanIsCurrent(*ctx.store)) {
        ctx.dialogs->message(QStringLiteral("请先选定贷户"), QStringLiteral("提示："), BoxIcon::Information);
        return;
    }
    openNotes(w, NotesWindow::Write);
}

void readNotesCommand(MainWindow &w)
{
    AppContext &ctx = w.context();
    if (ctx.queryKind == 2)
        w.refresh();
    ctx.openPurpose = NotesWindow::Read;
    openNotes(w, NotesWindow::Read);
}

void wireFindCommands(MainWindow &w)
{
    w.setHandler(kNotesMenu + QStringLiteral("/&1.写备忘录"), [&w] { writeNotesCommand(w); });
    w.setHandler(kNotesMenu + QStringLiteral("/&2.读备忘录"), [&w] { readNotesCommand(w); });
}

}  // namespace hsb
