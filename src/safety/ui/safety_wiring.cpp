#include "safety/ui/safety_wiring.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalBlocker>

#include "app/context.h"
#include "app/ui/host.h"
#include "safety/backup.h"
#include "safety/carryover.h"
#include "safety/lastbackup.h"
#include "core/fileswitch.h"
#include "safety/ui/progresswindow.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb {

namespace {

const char *kUnusableBundle = "此文件不是完整的备份文件,无法恢复,当前资料没有改动";

// A list or report may have left another store current: back to the ledger.
bool backToLedger(LedgerHost &w)
{
    AppContext &ctx = w.context();
    if (w.view().listShown())
        w.refresh();
    return !ctx.ended && ctx.store->currentAlias() == QLatin1String(kLedgerAlias);
}

// After the ledger was closed for a while: it must be open again, with the
// current field list; otherwise the program cannot go on.
bool ledgerBack(LedgerHost &w, LedgerPause &pause)
{
    AppContext &ctx = w.context();
    if (pause.reopen()
        && ensureLedgerCurrent(*ctx.store, ctx.dataDir, LedgerOpen::Opened) == LedgerReady::Ready)
        return true;
    ctx.dialogs->message(QStringLiteral("资料库文件已损坏,无法打开,请用数据恢复或U盘导入找回资料"),
                         QStringLiteral("错误："), BoxIcon::Warning);
    ctx.store->closeAll();
    ctx.endProgram(1);
    return false;
}

// After a restore: the blacklist kept in memory is the restored ledger's.
void reloadBlacklist(AppContext &ctx)
{
    RecordStore &st = *ctx.store;
    const int back = st.recordNumber();
    if (st.go(1))
        ctx.blacklistText = st.readText(lf::Notes);
    if (back >= 1 && back <= st.recordCount())
        st.go(back);
}

// While the main window is hidden, the closing of a question or message is
// the closing of the program's last window, which ends the program. This
// keeps it running until the main window is shown again.
class KeepRunningWhileHidden {
public:
    KeepRunningWhileHidden() : quits_(QGuiApplication::quitOnLastWindowClosed())
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    ~KeepRunningWhileHidden() { QGuiApplication::setQuitOnLastWindowClosed(quits_); }
    KeepRunningWhileHidden(const KeepRunningWhileHidden &) = delete;
    KeepRunningWhileHidden &operator=(const KeepRunningWhileHidden &) = delete;

private:
    bool quits_;
    QSignalBlocker noLastWindowClosed_{QCoreApplication::instance()};
};

// Where the backup goes: the last removable drive; without one a folder
// the officer picks, or none (the bundle stays in the data folder).
QString backupTarget(AppContext &ctx, bool *isDrive)
{
    const QStringList drives = ctx.drives ? ctx.drives->removableDrives() : QStringList();
    *isDrive = !drives.isEmpty();
    if (*isDrive)
        return drives.last();
    if (!ctx.dialogs->question(
            QStringLiteral("并未找到u盘,要把备份存到其他文件夹(如另一个磁盘或网络共享)吗?"), QStringLiteral("提示："),
            BoxIcon::Question))
        return QString();
    return ctx.dialogs->chooseFolder(QStringLiteral("选择存放备份的文件夹"), QDir::homePath());
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

}  // namespace

BackupDone backupToDrive(LedgerHost &w)
{
    AppContext &ctx = w.context();
    if (!backToLedger(w))
        return BackupDone::Failed;
    bool isDrive = false;
    const QString target = backupTarget(ctx, &isDrive);

    BackupOutcome out;
    {
        ProgressWindow progress(QStringLiteral("资料备份"), w.hostWidget());
        LedgerPause pause(*ctx.store, ctx.dataDir);
        out = writeBackup(ctx.dataDir, ctx.clock->nowValue(), target, progress.callback());
        if (!ledgerBack(w, pause))
            return BackupDone::Failed;
    }
    if (!out.written) {
        ctx.dialogs->message(out.ledgerDamaged ? QStringLiteral("资料库文件已损坏,无法备份,请用数据恢复或U盘导入找回资料")
                                               : QStringLiteral("备份失败,请检查磁盘空间后重试"),
                             QStringLiteral("错误："), BoxIcon::Warning);
        return BackupDone::Failed;
    }
    if (out.moved) {
        noteBackup(ctx.dataDir, ctx.clock->now().date());
        if (isDrive) {
            ctx.dialogs->message(QStringLiteral("刚才的时点数据已备份到您的移动存储设备,您也可以通过 恢复数据 菜单从移动存储设备中导入"));
            removeEntry(QDir(ctx.dataDir).filePath(QStringLiteral("随时备份")));  // a link is removed, never followed
        } else {
            ctx.dialogs->message(QStringLiteral("刚才的时点数据已备份到") + shown(out.drivePath));
        }
        return BackupDone::CopiedAway;
    }
    if (target.isEmpty())
        ctx.dialogs->message(QStringLiteral("刚才的时点数据已备份到") + shown(out.bundlePath) +
                             QStringLiteral(",它仍在本机的资料文件夹中,请另行复制到U盘或其他磁盘"));
    else if (isDrive)
        ctx.dialogs->message(QStringLiteral("刚才的时点数据已备份,但未能移动到您的移动存储设备,您也可以亲自移动到存储设备中去\n备份文件:") +
                             shown(out.bundlePath));
    else
        ctx.dialogs->message(QStringLiteral("刚才的时点数据已备份,但未能存入所选文件夹") + shown(target) +
                                 QStringLiteral("\n备份文件:") + shown(out.bundlePath),
                             QStringLiteral("提示："), BoxIcon::Warning);
    return BackupDone::InDataFolder;
}

bool mayCloseProgram(LedgerHost &w)
{
    AppContext &ctx = w.context();
    if (backedUpOn(ctx.dataDir, ctx.clock->now().date()))
        return true;
    const int choice = ctx.dialogs->choose(
        QStringLiteral("今天还没有做U盘备份,现在备份吗?"), QStringLiteral("提醒询问："),
        {QStringLiteral("现在备份"), QStringLiteral("直接退出"), QStringLiteral("取消")}, BoxIcon::Question);
    if (choice == 1)
        return true;
    if (choice != 0)
        return false;
    // A bundle was written (the officer has been told where): leave. A
    // failed backup keeps the program open to try again, unless the ledger
    // did not open again and the program is ending anyway.
    const BackupDone done = backupToDrive(w);
    return done != BackupDone::Failed || ctx.ended;
}

void restoreFromBundle(LedgerHost &w)
{
    AppContext &ctx = w.context();
    if (!ctx.dialogs->question(
            QStringLiteral("您确认已载入的当前数据有问题并决定恢复到某个时点的备份数据吗?当前数据将会被覆盖"),
            QStringLiteral("提醒询问："), BoxIcon::Question)) {
        ctx.dialogs->message(QStringLiteral("在没有确信的把握时,放弃盲动才是明智的选择"));
        return;
    }
    const QString file = ctx.dialogs->openFile(QStringLiteral("打开"), ctx.dataDir, QStringLiteral("*bf (*.bf)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ctx.dialogs->message(QString::fromUtf8(kUnusableBundle), QStringLiteral("错误："), BoxIcon::Warning);
        return;
    }
    if (!backToLedger(w))
        return;

    BundleCheck check;
    {
        ProgressWindow progress(QStringLiteral("资料恢复"), w.hostWidget());
        LedgerPause pause(*ctx.store, ctx.dataDir);
        check = restoreBundle(ctx.dataDir, f, progress.callback());
        if (!ledgerBack(w, pause))
            return;
    }
    if (!check.usable) {
        ctx.dialogs->message(QString::fromUtf8(kUnusableBundle), QStringLiteral("错误："), BoxIcon::Warning);
        return;
    }
    ctx.dialogs->message(QStringLiteral("已载入新数据,原数据已被覆盖"));
    // The lists, the tree and the caption show the restored ledger.
    reloadBlacklist(ctx);
    w.refresh();
}

void restoreToDay(LedgerHost &w)
{
    AppContext &ctx = w.context();
    const auto text = ctx.dialogs->input(QStringLiteral("请输入日期"), QStringLiteral("说明:系统将恢到所填日期之日初状态"),
                                         dateText(ctx.clock->today()));
    if (!text)
        return;
    if (!ctx.dialogs->question(QStringLiteral("当前资料将被覆盖,继续吗?"), QString(), BoxIcon::None))
        return;
    if (!backToLedger(w))
        return;
    DateRestoreOutcome out;
    {
        LedgerPause pause(*ctx.store, ctx.dataDir);
        out = restoreToDate(ctx.dataDir, *text);
        if (out.result == DateRestore::Restored && out.fields < 38) {
            // A copy made by a much older field list: the program stops here.
            ctx.store->closeAll();
            ctx.endProgram(0);
            return;
        }
        if (out.result == DateRestore::Restored)
            ctx.dialogs->message(QStringLiteral("恢复成功"));
        if (!ledgerBack(w, pause))
            return;
    }
    switch (out.result) {
    case DateRestore::Restored:
        reloadBlacklist(ctx);
        w.refresh();
        break;
    case DateRestore::NoCompanionCopy:
        ctx.dialogs->message(QStringLiteral("恢复失败,请重试"));
        break;
    default:
        ctx.dialogs->message(QStringLiteral("恢复失败请重试"));
        break;
    }
}

void newYearCarryOver(LedgerHost &w)
{
    AppContext &ctx = w.context();
    if (!backToLedger(w))
        return;
    {
        const KeepRunningWhileHidden keep;
        w.hostWidget()->hide();
        if (!ctx.dialogs->question(
                QStringLiteral("新年结转后,本年累计收回本息数归零,同时将贷款余额为零的贷户自动清除(请务必保存好年度资料否则已结清贷户资料将无处调阅),其他记录不变.要结转吗?"),
                QStringLiteral("提醒询问："), BoxIcon::Question)) {
            ctx.dialogs->message(QStringLiteral("没有结转"));
        } else if (carryOver(*ctx.store).ok) {
            ctx.dialogs->message(QStringLiteral("结转完毕"));
        } else {
            ctx.dialogs->message(QStringLiteral("结转失败,资料没有改动"), QStringLiteral("错误："), BoxIcon::Warning);
        }
        w.hostWidget()->show();
    }
    // Record numbers have moved: the lists must not point at removed loans.
    w.refresh();
}

void wireSafetyCommands(LedgerHost &w)
{
    w.setHandler(QStringLiteral("&Q.其他功能/&I.资料备份/&1.导入U盘"), [&w] { backupToDrive(w); });
    w.setCloseCheck([&w] { return mayCloseProgram(w); });
    w.setHandler(QStringLiteral("&Q.其他功能/&I.资料备份/&2.U盘导入"), [&w] { restoreFromBundle(w); });
    w.setHandler(QStringLiteral("&Y.程序运行/&A.数据恢复"), [&w] { restoreToDay(w); });
    w.setHandler(QStringLiteral("&Q.其他功能/&X.新年结转"), [&w] { newYearCarryOver(w); });
}

}  // namespace hsb
