/*
 * Connects the loan-record items of the main window's menus and pop-up menu to commands. These are
 * the entry form in add, insert, modify or delete mode, the bulk reclassification, and the two
 * ways of adding to the blacklist. Every handler captures a pointer to the host, and the
 * entry-form handlers also share one EntryState made once per wiring. The chosen photos and the
 * changed-ledger mark therefore carry over from one opening of the form to the next. Each window
 * runs modally with exec and lives on the stack.
 */
#include "records/ui/records_wiring.h"

#include <QFile>
#include <QTreeWidget>
#include <memory>

#include "app/context.h"
#include "core/gbtext.h"
#include "app/ui/host.h"
#include "records/loanrecords.h"
#include "records/ui/loanentrywindow.h"
#include "records/ui/reclassifywindow.h"
#include "store/ledger.h"

namespace hsb {

namespace {

// Opens the entry form in `mode` over the main window, unless a list is
// shown (then the main window only returns to the ledger).
void openEntry(LedgerHost &w, EntryState &state, int mode)
{
    AppContext &ctx = w.context();
    // While a list is shown, the command only refreshes, which brings the main window back to the
    // ledger; the officer must then choose the command again.
    if (w.view().listShown()) {
        w.refresh();
        return;
    }
    RecordStore &st = *ctx.store;
    // Add needs no current loan; modify, delete and insert all work on the current record, so they
    // refuse when it is not a loan.
    if ((mode == entry::Modify || mode == entry::Delete || mode == entry::Insert) &&
        !loanIsCurrent(st)) {
        // The header record holds the blacklist and the password piece; it
        // is never shown as a loan.
        ctx.dialogs->message(QStringLiteral("请先选中一户贷户"), QStringLiteral("提示："), BoxIcon::Warning);
        return;
    }
    // entryHostFor gives the form lambdas that hold a reference to w; the form lives only inside
    // exec, so w outlives them.
    LoanEntryWindow form(ctx, mode, state, entryHostFor(w), w.hostWidget());
    form.exec();
}

void insertLoan(LedgerHost &w, EntryState &state)
{
    AppContext &ctx = w.context();
    const QString name = ctx.store->readText(lf::Name);
    // The officer confirms the borrower the new loan will go in front of, named from the current
    // record, before the form opens.
    if (!ctx.dialogs->question(QStringLiteral("当前客户是 ") + name + QStringLiteral(" 您想在此客户前面插入客户吗?"),
                               QStringLiteral("提醒询问："), BoxIcon::Question))
        return;
    openEntry(w, state, entry::Insert);
}

void openReclassify(LedgerHost &w)
{
    AppContext &ctx = w.context();
    // The walk runs over the ledger, never over a list that is shown.
    if (w.view().listShown())
        w.refresh();
    // After the refresh, a context marked as ended opens no window.
    if (ctx.ended)
        return;
    ReclassifyWindow win(ctx, [&w] { w.refresh(); }, w.hostWidget());
    win.exec();
}

void addToBlacklist(LedgerHost &w)
{
    AppContext &ctx = w.context();
    RecordStore &st = *ctx.store;
    // The store's position is noted as the main window's current record before the blacklist is
    // written.
    w.view().currentRecord = st.recordNumber();
    const auto text = ctx.dialogs->input(QStringLiteral("请输入名称和身份号"), blacklistPrompt());
    if (!text)
        return;
    // appendToBlacklist returns the stored blacklist text only when the write succeeds;
    // ctx.blacklistText is updated only then, so a failed write leaves the text in memory as it
    // was.
    if (const auto stored = appendToBlacklist(st, *text)) {
        ctx.blacklistText = *stored;
        ctx.dialogs->message(*text + QStringLiteral("添加黑名单成功"));
    } else {
        ctx.dialogs->message(QStringLiteral("黑名单未能写入资料库,请重试"), QStringLiteral("错误："), BoxIcon::Error);
    }
}

void importBlacklist(LedgerHost &w)
{
    AppContext &ctx = w.context();
    RecordStore &st = *ctx.store;
    w.view().currentRecord = st.recordNumber();
    const QString path =
        ctx.dialogs->openFile(QStringLiteral("请先将黑名单写入文本文档"), ctx.dataDir, QStringLiteral("*.txt"));
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ctx.dialogs->message(QStringLiteral("无法读取所选文件"), QStringLiteral("错误："), BoxIcon::Error);
        return;
    }
    // decodeImported turns the file's bytes into text; an empty result ends the import without a
    // message.
    const QString text = decodeImported(f.readAll());
    if (text.isEmpty())
        return;
    if (const auto stored = appendToBlacklist(st, text)) {
        ctx.blacklistText = *stored;
        ctx.dialogs->message(QStringLiteral("导入黑名单成功"));
    } else {
        ctx.dialogs->message(QStringLiteral("黑名单未能写入资料库,请重试"), QStringLiteral("错误："), BoxIcon::Error);
    }
}

}  // namespace

EntryHost entryHostFor(LedgerHost &w)
{
    EntryHost host;
    host.refresh = [&w] { w.refresh(); };
    host.registerVillage = [&w] { w.registerVillage(); };
    host.printGrid = w.printGrid();
    host.setCurrentRecord = [&w](int r) { w.view().currentRecord = r; };
    return host;
}

void wireRecordsCommands(LedgerHost &w)
{
    // The photos chosen and the changed-ledger mark live as long as the
    // main window.
    auto state = std::make_shared<EntryState>();
    // The handlers capture a raw pointer to the main window they are set on, so they rely on it
    // outliving them.
    LedgerHost *m = &w;
    const QString f = QStringLiteral("&F.贷款发放");
    w.setHandler(f + QStringLiteral("/&X.新放贷款"), [m, state] { openEntry(*m, *state, entry::Add); });
    w.setHandler(f + QStringLiteral("/&I.修改贷款/单笔修改"), [m, state] { openEntry(*m, *state, entry::Modify); });
    w.setHandler(f + QStringLiteral("/&I.修改贷款/多笔修改"), [m] { openReclassify(*m); });
    w.setHandler(f + QStringLiteral("/&Z.删除贷款"), [m, state] { openEntry(*m, *state, entry::Delete); });
    w.setHandler(QStringLiteral("右健/修改资料"), [m, state] {
        m->closeTree();
        openEntry(*m, *state, entry::Modify);
    });
    w.setHandler(QStringLiteral("右健/插入贷户"), [m, state] { insertLoan(*m, *state); });
    const QString d = QStringLiteral("&Y.程序运行/&D.加黑名单");
    w.setHandler(d + QStringLiteral("/&1.添加"), [m] { addToBlacklist(*m); });
    w.setHandler(d + QStringLiteral("/&2.导入"), [m] { importBlacklist(*m); });
}

}  // namespace hsb
