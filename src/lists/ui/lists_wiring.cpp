// The lists' menu commands: each builds its list file and shows it in the
// list window, or writes its report into the main window's text area.
#include "lists/ui/lists_wiring.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "app/context.h"
#include "core/gbtext.h"
#include "lists/standardlists.h"
#include "lists/summary.h"
#include "lists/ui/busynotice.h"
#include "lists/ui/columnchoicewindow.h"
#include "lists/ui/listwindow.h"
#include "app/ui/host.h"
#include "store/ledger.h"

namespace hsb {

namespace {

// The text area holds "\r\n" line ends in its reports; the widget shows
// lines broken at "\n".
void showText(LedgerHost &main, const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    main.textArea()->setPlainText(t);
}

// True when the program goes on (a refresh may end it).
bool refreshIfListShown(LedgerHost &main)
{
    // The refresh runs only while a list is shown; it may end the program, which the ended flag
    // reports.
    if (main.view().listShown())
        main.refresh();
    return !main.context().ended;
}

void reportView(LedgerHost &main)
{
    main.textView();
    main.textArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void runStandard(LedgerHost &main, const char *name)
{
    // Today is fixed from the clock when the definition is made; an unknown name shows nothing.
    const auto def = standardList(QString::fromUtf8(name), main.context().clock->nowValue());
    if (def)
        showList(main, *def);
}

void runSort(LedgerHost &main, int k)
{
    // Numbers outside 1 to 22 give no definition and do nothing.
    const auto def = sortList(k);
    if (def)
        showList(main, *def);
}

}  // namespace

void showList(LedgerHost &main, const ListDef &def)
{
    AppContext &ctx = main.context();
    // The notice is up before the refresh and the build, which may take seconds on a large ledger.
    BusyNotice busy(main.hostWidget(), QStringLiteral("正在生成清单,请稍候…"));
    // Restore::Never leaves the current store as it is, so a query can run within the results
    // shown before.
    if (def.restore == Restore::Always || (def.restore == Restore::WhenListShown && main.view().listShown()))
        main.refresh();
    // A refresh that ended the program stops the command before the build.
    if (ctx.ended)
        return;
    if (def.hide) {
        main.textView();
        main.textArea()->hide();
    }
    // On failure the notice goes first, so the message box does not appear under the wait cursor.
    // The list file is then removed and the text area shown blank again.
    if (!buildListFile(*ctx.store, ctx.dataDir, def, ctx.clock->nowValue())) {
        busy.done();
        ctx.dialogs->message(QStringLiteral("清单生成失败,请关闭其他使用资料库的程序后重试"), QStringLiteral("错误："),
                             BoxIcon::Warning);
        removeListFile(*ctx.store, ctx.dataDir);
        main.view().showing = Showing::List;
        main.textArea()->setPlainText(QStringLiteral(" "));
        main.textArea()->show();
        return;
    }
    // A list selected from the result store leaves the ledger current: one
    // search runs within a given result.
    RecordStore &st = *ctx.store;
    if (st.currentAlias() == QLatin1String(kResultStoreAlias)) {
        st.close(QString::fromLatin1(kResultStoreAlias));
        // The ledger is selected only if it is still open; otherwise this makes no store current.
        if (st.isOpen(QString::fromLatin1(kLedgerAlias)))
            st.select(QString::fromLatin1(kLedgerAlias));
    }
    bool search = false;
    {
        ListWindow w(ctx, extraColumnFor(def.queryKind, def.extra), def.layout, listTitle(def), main.hostWidget());
        busy.done();
        // The notice is taken down before the modal loop so it does not stay over the list. The
        // enclosing block ends the list window before the text area is reset.
        w.exec();
        search = w.searchRequested();
    }
    main.textArea()->setPlainText(QStringLiteral(" "));
    main.textArea()->show();
    // The list window may have made the result store current; the next
    // ledger command opens the ledger again.
    main.view().showing = search ? Showing::WithinResults : Showing::List;
    // resultLookup may be unset; a search request then only leaves the view in WithinResults.
    if (search && ListWindow::resultLookup())
        ListWindow::resultLookup()(main);
}

void showSettlementReport(LedgerHost &main, int which)
{
    // Reports 1 and 2 run without the refresh; from 3 on, the command stops if the refresh ended
    // the program.
    if (which >= 3 && !refreshIfListShown(main))
        return;
    AppContext &ctx = main.context();
    reportView(main);
    main.textArea()->clear();
    // Report 4 narrows the text area to 480 wide and keeps its height.
    if (which == 4)
        main.textArea()->resize(480, main.textArea()->height());
    showText(main, settlementReport(*ctx.store, which, ctx.clock->nowValue()));
}

void showRepaymentHistory(LedgerHost &main)
{
    if (!refreshIfListShown(main))
        return;
    AppContext &ctx = main.context();
    reportView(main);
    main.hideBorrowerFinder();
    RecordStore &st = *ctx.store;
    showText(main, repaymentHistoryText(st.readText(lf::Name), st.readText(lf::RepayMemo)));
}

void showJournal(LedgerHost &main)
{
    if (!refreshIfListShown(main))
        return;
    AppContext &ctx = main.context();
    reportView(main);
    // A journal that cannot be opened leaves the bytes empty, so the report shows only its heading
    // lines.
    QFile f(ctx.path(QString::fromLatin1(kJournalFile)));
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) {
        // An oversized journal draws a warning but is still read and shown in full.
        if (f.size() > kJournalWarnBytes)
            ctx.dialogs->message(QString::fromUtf8(kJournalTooBigMessage));
        bytes = f.readAll();
    }
    showText(main, journalReportText(ctx.unitName, decodeImported(bytes)));
}

void showLedgerSummary(LedgerHost &main)
{
    if (!refreshIfListShown(main))
        return;
    AppContext &ctx = main.context();
    main.textArea()->clear();
    main.textArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    main.textView();
    QTreeWidget *table = main.summaryList();
    table->clear();
    // Seven columns, matching the headings and each row's cells.
    table->setColumnCount(7);
    table->setHeaderLabels(subjectTableHeadings());
    table->setRootIsDecorated(false);
    table->show();
    table->raise();

    LedgerSummary s;
    {
        // The notice covers only the computation, so it is gone before the table and the text are
        // filled.
        const BusyNotice busy(main.hostWidget(), QStringLiteral("正在统计,请稍候…"));
        // If the working copy cannot be made, the subjects stay empty and the table shows only its
        // headings, while the class and year lines still show.
        computeLedgerSummary(*ctx.store, ctx.dataDir, ctx.clock->nowValue(), s);
    }
    QString text = summaryClassText(s);
    for (const SubjectRow &r : s.subjects)
        table->addTopLevelItem(new QTreeWidgetItem(subjectRowTexts(r)));
    main.view().showing = Showing::List;
    text += summaryYearText(s);
    showText(main, text);
}

void wireListsCommands(LedgerHost &main)
{
    // The lambdas hold a pointer to main, so main must outlive every handler.
    LedgerHost *m = &main;
    const QString dn = QStringLiteral("&D.资料打印/&N.列出清单/");
    main.setHandler(dn + QStringLiteral("&1.默认"), [m] { runStandard(*m, "默认"); });
    main.setHandler(dn + QStringLiteral("&3.不良贷款/按期限(四级)分"), [m] { runStandard(*m, "不良四级"); });
    main.setHandler(dn + QStringLiteral("&3.不良贷款/按风险(五级)分"), [m] { runStandard(*m, "不良五级"); });
    main.setHandler(dn + QStringLiteral("&4.优良贷款(五级)"), [m] { runStandard(*m, "优良五级"); });
    main.setHandler(dn + QStringLiteral("&2.自选"), [m] {
        if (!refreshIfListShown(*m))
            return;
        // The dialog's show callback runs showList while the dialog is still up, so the list
        // window opens over it.
        ColumnChoiceWindow w(m->context(), [m](const ListDef &def) { showList(*m, def); }, m->hostWidget());
        w.exec();
    });

    const QString dm = QStringLiteral("&D.资料打印/&M.催收通知/");
    main.setHandler(dm + QStringLiteral("&3.逾期未还按揭户"), [m] { runStandard(*m, "逾期未还按揭户"); });
    main.setHandler(dm + QStringLiteral("&4.本月需还按揭户"), [m] { runStandard(*m, "本月需还按揭户"); });
    main.setHandler(dm + QStringLiteral("&5.下月需还按揭户"), [m] { runStandard(*m, "下月需还按揭户"); });

    const QString qk = QStringLiteral("&Q.其他功能/&k.放款记录/");
    main.setHandler(qk + QStringLiteral("&1.本日"), [m] { runStandard(*m, "放款本日"); });
    main.setHandler(qk + QStringLiteral("&2.本月"), [m] { runStandard(*m, "放款本月"); });
    main.setHandler(qk + QStringLiteral("&3.本年"), [m] { runStandard(*m, "放款本年"); });

    const QString qe = QStringLiteral("&Q.其他功能/&E.还款记录/");
    main.setHandler(qe + QStringLiteral("&1.本户"), [m] { showRepaymentHistory(*m); });
    main.setHandler(qe + QStringLiteral("&2.本日"), [m] { runStandard(*m, "还款本日"); });
    main.setHandler(qe + QStringLiteral("&3.本月"), [m] { runStandard(*m, "还款本月"); });
    main.setHandler(qe + QStringLiteral("&4.本年"), [m] { runStandard(*m, "还款本年"); });
    main.setHandler(qe + QStringLiteral("&5.历年"), [m] { showJournal(*m); });

    main.setHandler(QStringLiteral("&Q.其他功能/&P.打开总帐"), [m] { showLedgerSummary(*m); });

    // Entry k - 1 is the caption of sort command k, so this order must match sortList's numbering.
    const char *sorts[] = {"&1.按金额",  "&2.按科目",  "&3.按客户",  "&4.按地址",  "&5.按借日",  "&6.按到日",
                           "&7.按时效",  "&8.按担保",  "&9.按展期",  "&10.按形态", "&11.按方式", "&12.按用途",
                           "&13.按行业", "&14.按种类", "&15.按性质", "&16.按主管", "&17.按还本", "&18.按还息",
                           "&19.原形态", "&20.按预约", "&21.按按揭", "&22.还款到"};
    for (int k = 1; k <= 22; ++k)
        main.setHandler(QStringLiteral("&Q.其他功能/&R.数据排序/") + QString::fromUtf8(sorts[k - 1]),
                        [m, k] { runSort(*m, k); });

    // Likewise, entry k - 1 names settlement report k, which is passed on to showSettlementReport.
    const char *reports[] = {"&1.一季内已结息", "&2.一季内未结息", "&3.一年内已结息",
                             "&4.一年内未结息", "&5.三年内未结息", "&6.三年外未结息"};
    for (int k = 1; k <= 6; ++k)
        main.setHandler(QStringLiteral("&Q.其他功能/&J.结息情况/") + QString::fromUtf8(reports[k - 1]),
                        [m, k] { showSettlementReport(*m, k); });
    // The forecast is a fixed list, not a text report, so it goes through runStandard.
    main.setHandler(QStringLiteral("&Q.其他功能/&J.结息情况/&7.应收利息预测"), [m] { runStandard(*m, "应收利息预测"); });
}

}  // namespace hsb
