// The data-safety commands from the main window's menus: backup to the
// removable drive, restore of a bundle, restore to a day copy, the
// new-year carry-over; and the progress window they show.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "app/ui/qtdialogs.h"
#include "fakes.h"
#include "modal.h"
#include "programrun.h"
#include "safety/backup.h"
#include "safety/ui/progresswindow.h"
#include "safetyfixture.h"

using namespace hsb;
using namespace hsb::test;

namespace {

// Returns whatever list the test sets, including paths that do not exist, which stand for drives
// pulled out.
class FakeDrives : public DriveFinder {
public:
    QStringList drives;
    QStringList removableDrives() const override { return drives; }
};

class SafetyCommands : public ProgramRun {
protected:
    FakeDrives drives;
    QTemporaryDir sticks;

    // Builds the data folder with the given loans, then starts the program on it.
    void start(const std::vector<Loan> &loans)
    {
        ASSERT_TRUE(makeDataFolder(tmp.path(), loans));
        run();
    }
    // ctx.drives is set before the window is built, so the window is created with the fake drives
    // in place. The dialog log is cleared afterwards, so the checks only see the messages of the
    // command under test.
    void run()
    {
        fresh();
        ctx.drives = &drives;
        main = std::make_unique<MainWindow>(ctx);
        ASSERT_TRUE(main->startedOk());
        dialogs.shown.clear();
    }
    // Checks that the action exists and is enabled, so a mistyped menu path fails the test instead
    // of dereferencing null.
    void choose(const char *path)
    {
        QAction *a = main->action(QString::fromUtf8(path));
        ASSERT_TRUE(a && a->isEnabled()) << path;
        a->trigger();
    }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < main->nameBox()->count(); ++i)
            out << main->nameBox()->itemText(i);
        return out;
    }
    QString file(const char *name) const { return dataPath(tmp.path(), QString::fromUtf8(name)); }
    // After each command the ledger must be open again under its alias, at the expected record,
    // and protected.
    void ledgerIsOpenAt(int record)
    {
        EXPECT_EQ(store->currentAlias(), QStringLiteral("hszb"));
        EXPECT_EQ(store->recordNumber(), record);
        EXPECT_TRUE(store->isProtected());
    }
};

TEST_F(SafetyCommands, BackupGoesToTheLastDriveAndTheLedgerStaysOpen)
{
    start(someLoans(3));
    const QString card = sticks.filePath(QStringLiteral("card")), stick = sticks.filePath(QStringLiteral("stick"));
    QDir().mkpath(card);
    QDir().mkpath(stick);
    // With two drives, the test expects the bundle on the last one and nothing on the first.
    drives.drives = {card, stick};
    // A subfolder inside the on-the-spot backup folder. After the backup the whole folder is
    // expected to be gone.
    QDir().mkpath(file("随时备份/old"));
    store->go(3);
    choose("&Q.其他功能/&I.资料备份/&1.导入U盘");

    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral(
                                   "刚才的时点数据已备份到您的移动存储设备,您也可以通过 恢复数据 菜单从移动存储设备中导入")});
    EXPECT_TRUE(QDir(card).isEmpty());
    const QStringList onStick = QDir(stick).entryList(QDir::Files);
    ASSERT_EQ(onStick, QStringList{QStringLiteral("U盘备份2026年12月13日9时.bf")});
    EXPECT_TRUE(checkBundle(fileBytes(QDir(stick).filePath(onStick[0]))).usable);
    // The bundle is first made in the data folder and must not remain there once it is on the
    // drive.
    EXPECT_FALSE(QFile::exists(file("U盘备份.bf")));
    EXPECT_FALSE(QFileInfo::exists(file("随时备份")));
    ledgerIsOpenAt(3);
}

TEST_F(SafetyCommands, BackupWithoutADriveOffersAFolderAndSaysWhereTheBundleIs)
{
    start(someLoans(2));
    QDir().mkpath(file("随时备份"));
    const QString offer = QStringLiteral("并未找到u盘,要把备份存到其他文件夹(如另一个磁盘或网络共享)吗?");

    // Declined: the bundle stays in the data folder, and the message says so.
    dialogs.answers = {false};
    choose("&Q.其他功能/&I.资料备份/&1.导入U盘");
    EXPECT_EQ(dialogs.texts(), (QStringList{offer, QStringLiteral("刚才的时点数据已备份到") + file("U盘备份.bf") +
                                                       QStringLiteral(",它仍在本机的资料文件夹中,请另行复制到U盘或其他磁盘")}));
    EXPECT_TRUE(checkBundle(fileBytes(file("U盘备份.bf"))).usable);
    EXPECT_TRUE(QFileInfo::exists(file("随时备份")));
    EXPECT_FALSE(QFile::exists(file("beifen.ini")));  // not a backup that left the computer
    ledgerIsOpenAt(1);

    // A folder on another disk: the bundle goes there, read back whole.
    const QString share = sticks.filePath(QStringLiteral("share"));
    QDir().mkpath(share);
    dialogs.shown.clear();
    // The folder answer is logged as an entry with empty text, which is why an empty string sits
    // between the offer and the message.
    dialogs.files = {share};
    choose("&Q.其他功能/&I.资料备份/&1.导入U盘");
    const QString there = QDir(share).filePath(QStringLiteral("U盘备份2026年12月13日9时.bf"));
    EXPECT_EQ(dialogs.texts(), (QStringList{offer, QString(), QStringLiteral("刚才的时点数据已备份到") + there}));
    EXPECT_TRUE(checkBundle(fileBytes(there)).usable);
    EXPECT_FALSE(QFile::exists(file("U盘备份.bf")));
    ledgerIsOpenAt(1);

    // A folder that cannot take it: the bundle stays, and where it is is said.
    dialogs.shown.clear();
    // A folder that does not exist, so the copy fails and the bundle stays where it was made.
    dialogs.files = {sticks.filePath(QStringLiteral("gone"))};
    choose("&Q.其他功能/&I.资料备份/&1.导入U盘");
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("刚才的时点数据已备份,但未能存入所选文件夹") +
                                      sticks.filePath(QStringLiteral("gone")) + QStringLiteral("\n备份文件:") +
                                      file("U盘备份.bf"));
    EXPECT_TRUE(QFile::exists(file("U盘备份.bf")));

    // A drive pulled out before the copy.
    drives.drives = {sticks.filePath(QStringLiteral("pulled-out"))};
    dialogs.shown.clear();
    choose("&Q.其他功能/&I.资料备份/&1.导入U盘");
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral("刚才的时点数据已备份,但未能移动到您的移动存储设备,您也可以亲自移动到存储设备中去\n备份文件:") +
                          file("U盘备份.bf")});
    EXPECT_TRUE(QFile::exists(file("U盘备份.bf")));
    ledgerIsOpenAt(1);
}

// Closing the main window (the close box, Alt+F4, "&B.关闭程序") on a day
// without a backup asks 现在备份 / 直接退出 / 取消.
TEST_F(SafetyCommands, ClosingOnADayWithoutABackupOffersOne)
{
    start(someLoans(2));
    const QString ask = QStringLiteral("今天还没有做U盘备份,现在备份吗?");
    const QString farewell = QStringLiteral("别忘了做好U盘备份.再见");
    main->show();

    // picks holds the index of the button to choose; 2 is the third button, 取消.
    dialogs.picks = {2};  // 取消
    main->close();
    EXPECT_FALSE(ctx.ended);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList{ask});
    ASSERT_EQ(dialogs.choiceButtons.size(), 1u);
    EXPECT_EQ(dialogs.choiceButtons[0],
              (QStringList{QStringLiteral("现在备份"), QStringLiteral("直接退出"), QStringLiteral("取消")}));
    EXPECT_EQ(store->currentAlias(), QStringLiteral("hszb"));

    // 现在备份 when the backup fails (no drive, no folder, and a folder in
    // the way of the bundle): the program stays open to try again.
    dialogs.shown.clear();
    dialogs.picks = {0};
    dialogs.answers = {false};
    // A folder with the bundle's file name blocks writing the bundle. It is removed right after
    // the attempt so the later steps can write it.
    ASSERT_TRUE(QDir().mkpath(file("U盘备份.bf/in-the-way")));
    main->close();
    ASSERT_TRUE(QDir(file("U盘备份.bf")).removeRecursively());
    EXPECT_FALSE(ctx.ended);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("备份失败,请检查磁盘空间后重试"));

    // 现在备份 with a drive: the bundle is on it, then the program ends.
    const QString stick = sticks.filePath(QStringLiteral("stick"));
    QDir().mkpath(stick);
    drives.drives = {stick};
    dialogs.shown.clear();
    dialogs.picks = {0};
    main->close();
    EXPECT_TRUE(ctx.ended);
    EXPECT_EQ(dialogs.texts(),
              (QStringList{ask,
                           QStringLiteral("刚才的时点数据已备份到您的移动存储设备,您也可以通过 恢复数据 菜单从移动存储设备中导入"),
                           farewell}));
    EXPECT_EQ(QDir(stick).entryList(QDir::Files), QStringList{QStringLiteral("U盘备份2026年12月13日9时.bf")});
    // After the backup and the exit, the ledger file is expected to be password protected again.
    EXPECT_TRUE(RecordStore::isPasswordProtected(file("hszb.kbt")));
    // The old window is destroyed before run builds a new one on the same folder.
    main.reset();

    // The same day again: backed up, so closing only says goodbye.
    run();
    main->show();
    main->action(QStringLiteral("&Y.程序运行/&B.关闭程序"))->trigger();
    EXPECT_TRUE(ctx.ended);
    EXPECT_EQ(dialogs.texts(), QStringList{farewell});
    main.reset();

    // The next day it asks again; 直接退出 leaves without a backup.
    clock.set(clock.now().addDays(1));
    run();
    main->show();
    dialogs.picks = {1};
    main->close();
    EXPECT_TRUE(ctx.ended);
    EXPECT_EQ(dialogs.texts(), (QStringList{ask, farewell}));
}

// Damage the start-up check lets through (index entries pointing at the
// wrong records) is caught by the backup's full check: the officer is told
// the ledger is damaged, and no bundle is written anywhere.
TEST_F(SafetyCommands, BackupOfADamagedLedgerSaysSoAndWritesNoBundle)
{
    ASSERT_TRUE(makeDataFolder(tmp.path(), someLoans(3)));
    // The damage the start-up check lets through; only the backup's full check is expected to find
    // it.
    ASSERT_TRUE(swapNumbersBehindTheIndex(file("hszb.kbt")));
    run();
    const QString stick = sticks.filePath(QStringLiteral("stick"));
    QDir().mkpath(stick);
    drives.drives = {stick};
    choose("&Q.其他功能/&I.资料备份/&1.导入U盘");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("资料库文件已损坏,无法备份,请用数据恢复或U盘导入找回资料"));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("错误："));
    EXPECT_TRUE(QDir(stick).isEmpty());
    EXPECT_FALSE(QFile::exists(file("U盘备份.bf")));
    EXPECT_FALSE(QFile::exists(file("hszb1.kbt")));
    ledgerIsOpenAt(1);
}

TEST_F(SafetyCommands, RestoreAsksChecksAndLoadsTheBundle)
{
    // A bundle of another office's data.
    QTemporaryDir otherDir;
    ASSERT_TRUE(makeDataFolder(otherDir.path(), someLoans(4, 20.0), QStringLiteral("西岭信用社")));
    const BackupOutcome made = writeBackup(otherDir.path(), makeDate(2026, 1, 2), QString());
    ASSERT_TRUE(made.written);
    const QString damaged = sticks.filePath(QStringLiteral("damaged.bf"));
    const QByteArray whole = fileBytes(made.bundlePath);
    ASSERT_EQ(whole.size(), made.bundleSize);
    // A copy cut short by 100 bytes, to stand for an incomplete backup file.
    writeFileBytes(damaged, whole.left(whole.size() - 100));

    start(someLoans(2));
    // A snapshot of the data folder, compared again after the refused restore to show that nothing
    // changed.
    const auto before = folderFiles(tmp.path());

    dialogs.answers = {false};
    choose("&Q.其他功能/&I.资料备份/&2.U盘导入");
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("在没有确信的把握时,放弃盲动才是明智的选择"));
    EXPECT_EQ(dialogs.shown.front().title, QStringLiteral("提醒询问："));
    EXPECT_EQ(dialogs.shown.front().icon, BoxIcon::Question);

    dialogs.shown.clear();
    // No answers and no files are queued, so the open-file dialog returns nothing and the command
    // stops there.
    choose("&Q.其他功能/&I.资料备份/&2.U盘导入");  // the file dialog cancelled
    EXPECT_EQ(dialogs.shown.back().kind, QStringLiteral("open"));

    dialogs.shown.clear();
    dialogs.files = {damaged};
    choose("&Q.其他功能/&I.资料备份/&2.U盘导入");
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("此文件不是完整的备份文件,无法恢复,当前资料没有改动"));
    ledgerIsOpenAt(1);
    // The store is closed before the folder is compared, and run restarts the program afterwards.
    store->closeAll();
    EXPECT_EQ(folderFiles(tmp.path()), before);
    run();

    {
        RecordStore st;
        ASSERT_EQ(openLedgerNormally(st, otherDir.path()), LedgerOpen::Opened);
        // Notes written into the other office's ledger. After the restore they are expected in
        // ctx.blacklistText, and pz.ini is expected to be the bundle's copy.
        st.write(lf::Notes, Value::ofMemo(QStringLiteral("赵大\r\n")));
    }
    const BackupOutcome withBlacklist = writeBackup(otherDir.path(), makeDate(2026, 1, 2), QString());
    ASSERT_TRUE(withBlacklist.written);
    dialogs.files = {withBlacklist.bundlePath};
    choose("&Q.其他功能/&I.资料备份/&2.U盘导入");
    EXPECT_EQ(ctx.blacklistText, QStringLiteral("赵大\r\n"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("已载入新数据,原数据已被覆盖"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("贷户0"), QStringLiteral("贷户1"), QStringLiteral("贷户2"),
                                    QStringLiteral("贷户3")}));
    EXPECT_EQ(store->currentAlias(), QStringLiteral("hszb"));
    EXPECT_EQ(fileBytes(file("pz.ini")), fileBytes(dataPath(otherDir.path(), QStringLiteral("pz.ini"))));
    EXPECT_GT(main->villageTree()->topLevelItemCount(), 0);
}

TEST_F(SafetyCommands, RestoreToADayPutsTheDayStartBack)
{
    start(someLoans(2));
    store->closeAll();
    // A day copy of the ledger and journal, made under the month folder with the day's name before
    // more data is added.
    for (const char *n : {"hszb.kbt", "hszb.edt", "liushui.txt"}) {
        QDir().mkpath(file("12/2026年12月2日"));
        QFile::copy(file(n), file("12/2026年12月2日/") + QString::fromUtf8(n));
    }
    const QByteArray journal = fileBytes(file("liushui.txt"));
    ASSERT_TRUE(addLoans(tmp.path(), {{QStringLiteral("新户"), 5, 0, 0, {}, {}}}));
    writeFileBytes(file("liushui.txt"), journal + "posted later\r\n");
    run();
    ASSERT_EQ(names().size(), 3);

    // The digits-only form of the day is expected to fail with "恢复失败请重试", and the ledger keeps its
    // three borrowers.
    dialogs.inputs = {QStringLiteral("20261202")};
    choose("&Y.程序运行/&A.数据恢复");
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("请输入日期"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("说明:系统将恢到所填日期之日初状态"));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("当前资料将被覆盖,继续吗?"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("恢复失败请重试"));
    EXPECT_EQ(names().size(), 3);

    dialogs.shown.clear();
    dialogs.inputs = {QStringLiteral("2026年12月2日")};
    // The written form of the day, matching the copy's folder name, then declining the overwrite
    // question. Only the two prompts are shown and nothing changes.
    dialogs.answers = {false};
    choose("&Y.程序运行/&A.数据恢复");
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(names().size(), 3);

    dialogs.shown.clear();
    dialogs.inputs = {QStringLiteral("2026年12月2日")};
    choose("&Y.程序运行/&A.数据恢复");
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("恢复成功"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("贷户0"), QStringLiteral("贷户1")}));
    // Restoring the day also puts back the journal without the line appended later.
    EXPECT_EQ(fileBytes(file("liushui.txt")), journal);
    EXPECT_EQ(store->currentAlias(), QStringLiteral("hszb"));
}

TEST_F(SafetyCommands, CarryOverAsksThenRemovesSettledLoans)
{
    start({{QStringLiteral("甲"), 0, 3, 1, {}, {}}, {QStringLiteral("乙"), 12.5, 3, 1, {}, {}}});
    // Declining the question leaves both borrowers in place.
    dialogs.answers = {false};
    choose("&Q.其他功能/&X.新年结转");
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("提醒询问："));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("没有结转"));
    EXPECT_EQ(names().size(), 2);

    dialogs.shown.clear();
    choose("&Q.其他功能/&X.新年结转");
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("结转完毕"));
    // 甲 is removed. The year principal and year interest of the kept record are then expected to
    // be zero.
    EXPECT_EQ(names(), QStringList{QStringLiteral("乙")});
    store->go(2);
    EXPECT_EQ(store->readDouble(lf::YearPrincipal), 0.0);
    EXPECT_EQ(store->readDouble(lf::YearInterest), 0.0);
}

// Questions and messages shown as real windows that close again, as the
// program's message boxes are.
class WindowedDialogs : public FakeDialogs {
public:
    bool question(const QString &text, const QString &title, BoxIcon icon) override
    {
        flash();
        return FakeDialogs::question(text, title, icon);
    }
    void message(const QString &text, const QString &title, BoxIcon icon) override
    {
        flash();
        FakeDialogs::message(text, title, icon);
    }

private:
    static void flash()
    {
        QDialog box;
        box.show();
        // Events are processed after the show and after the close, so both are delivered before
        // the faked answer returns.
        QApplication::processEvents();
        box.close();
        QApplication::processEvents();
    }
};

// The program ends when its last window closes; the main window is hidden
// while the carry-over asks, and closing the question must not count as the
// last window closing.
TEST_F(SafetyCommands, CarryOverKeepsTheProgramRunning)
{
    start({{QStringLiteral("甲"), 0, 3, 1, {}, {}}, {QStringLiteral("乙"), 12.5, 3, 1, {}, {}}});
    WindowedDialogs windowed;
    ctx.dialogs = &windowed;
    main->show();
    QApplication::processEvents();
    int lastClosed = 0;
    // Counts every emission of lastWindowClosed during the command; the test expects none.
    const auto watch = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++lastClosed; });
    // Run inside the program's event loop, where the closing is noticed.
    QTimer::singleShot(0, [&] {
        choose("&Q.其他功能/&X.新年结转");
        QCoreApplication::exit(0);
    });
    QApplication::exec();
    QObject::disconnect(watch);
    EXPECT_EQ(lastClosed, 0);
    EXPECT_EQ(windowed.lastText(), QStringLiteral("结转完毕"));
    EXPECT_TRUE(main->isVisible());
    // The local windowed dialogs are destroyed when the test ends, so the context is pointed back
    // at the fixture's dialogs.
    ctx.dialogs = &dialogs;
}

// The shutdown's question as the officer sees it: the buttons in order,
// the first the default; Escape is 取消, never 直接退出.
TEST(ShutdownQuestion, EscapeCancelsEnterBacksUpAClickTakesItsButton)
{
    // The button texts in the order the choice returns their index. 0 is the default for Return,
    // and 2 is the answer for Escape.
    const QStringList buttons{QStringLiteral("现在备份"), QStringLiteral("直接退出"), QStringLiteral("取消")};
    const struct {
        std::function<void(QMessageBox &)> act;
        int expected;
    } cases[] = {
        {[](QMessageBox &b) { QTest::keyClick(&b, Qt::Key_Escape); }, 2},
        {[](QMessageBox &b) { QTest::keyClick(&b, Qt::Key_Return); }, 0},
        {[](QMessageBox &b) { b.buttons().at(1)->click(); }, 1},
    };
    QtDialogs qt;
    for (const auto &c : cases) {
        QStringList shown;
        // Runs once the real message box is up. It records the buttons in their shown order, then
        // presses a key or clicks.
        test::whenModal<QMessageBox>([&](QMessageBox &box) {
            for (QAbstractButton *b : box.buttons())
                shown << b->text();
            c.act(box);
        });
        EXPECT_EQ(qt.choose(QStringLiteral("今天还没有做U盘备份,现在备份吗?"), QStringLiteral("提醒询问："), buttons,
                            BoxIcon::Question),
                  c.expected);
        EXPECT_EQ(shown, buttons);
    }
}

TEST(ProgressWindowTest, ShowsTheStageAndHowFar)
{
    ProgressWindow w(QStringLiteral("资料备份"), nullptr);
    // The callback reports how far the work is and its stage to the window. A stage repeated in a
    // row is listed once in stages, while the value and label follow the last call.
    const Progress p = w.callback();
    p(10, QStringLiteral("正在打包"));
    p(40, QStringLiteral("正在打包"));
    p(70, QStringLiteral("正在写入备份文件"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.value(), 70);
    EXPECT_EQ(w.labelText(), QStringLiteral("正在写入备份文件"));
    EXPECT_EQ(w.stages(), (QStringList{QStringLiteral("正在打包"), QStringLiteral("正在写入备份文件")}));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("资料备份"));
}

}  // namespace
