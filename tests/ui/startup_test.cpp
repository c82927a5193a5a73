// Starting the program: login in its three modes, the checks that end the
// program, the day copies, the main window's start-up, its geometry and the
// shutdown.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QDialog>
#include <functional>
#include <memory>
#include <nettle/hmac.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/context.h"
#include "core/inifile.h"
#include "core/instancelock.h"
#include "core/keys.h"
#include "app/login.h"
#include "core/paths.h"
#include "app/ui/loginwindow.h"
#include "app/ui/windowgeometry.h"
#include "fakes.h"
#include "modal.h"
#include "programrun.h"
#include "mainwin/ui/mainwindow.h"
#include "safetyfixture.h"
#include "store/ledger.h"

using namespace hsb;
using hsb::test::FakeClock;
using hsb::test::FakeDialogs;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// unequal to any non-empty content instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test plays several program starts in one data folder; fresh() between them gives the next
// start a new context with an empty list of shown dialogs and ctx.ended reset, while the files in
// tmp carry over.
class Startup : public hsb::test::ProgramRun {
protected:
    // Calling fresh() here gives the first start of a test the same state that later starts get
    // from their own fresh() calls.
    void SetUp() override { fresh(); }

    // Builds the path through dataPath, the same way the program finds its files in the data
    // folder.
    QString file(const QString &name) const { return dataPath(tmp.path(), name); }

    // Types the password and presses "确定"; opens the main window when the
    // login goes through. True when it did.
    bool login(const QString &password)
    {
        // Heap-allocated because a successful login passes w to the MainWindow, which later hands
        // it to deleteLater; this function deletes it only when the callback never ran.
        LoginWindow *w = new LoginWindow(ctx);
        // The callback runs inside click(), so `in` is already set when it is checked below.
        bool in = false;
        w->onLoggedIn = [&] {
            in = true;
            // The main window is built inside the callback, while the login window it receives is
            // still alive.
            main = std::make_unique<MainWindow>(ctx, w);
        };
        // Filling the box and clicking the button takes the same path as typing and pressing OK,
        // without showing the window.
        w->passwordBox()->setText(password);
        w->okButton()->click();
        if (!in)
            delete w;
        // The main window hands the login window to deleteLater; it must go
        // while this run's context still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Handles events queued during start-up, so the caller's checks on main, dialogs and files
        // see what start-up did.
        QApplication::processEvents();
        return in;
    }

    // Runs the password-change mode on a stack window that is destroyed on return, so callers read
    // the outcome from dialogs, ctx.ended and the files. The three arguments go to the old, new
    // and repeat boxes.
    void changePassword(const QString &oldPw, const QString &newPw, const QString &repeat)
    {
        LoginWindow w(ctx);
        // Triggering the action switches the window into the mode that uses oldBox and repeatBox
        // beside passwordBox.
        w.passwordAction()->trigger();
        w.oldBox()->setText(oldPw);
        w.passwordBox()->setText(newPw);
        w.repeatBox()->setText(repeat);
        w.okButton()->click();
    }

    // Shows the main window and waits until the desktop has framed it (on a
    // real desktop the frame arrives after the window is mapped; the
    // offscreen platform draws none).
    void showFramed()
    {
        main->show();
        // A failed ASSERT here returns only from this helper; the calling test keeps running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            // Until the frame arrives, frameGeometry() equals geometry(). Reading it earlier would
            // compare client coordinates with the saved frame coordinates in the geometry tests.
            HSB_WAIT_TRUE(main->frameGeometry() != main->geometry());
        }
    }

    void closeMain()
    {
        // Closing before destroying lets the close handling run, which shows the farewell checked
        // after closeMain; reset then destroys the window while ctx still exists.
        main->close();
        main.reset();
    }
};

}  // namespace

TEST_F(Startup, FirstRunWithEmptyPasswordCreatesBothFiles)
{
    // An empty folder and an empty password: the first start creates the settings file, the ledger
    // and liushui.txt.
    ASSERT_TRUE(login(QString()));
    EXPECT_FALSE(ctx.ended);
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("daik.kbt"))));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("hszb.kbt"))));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("liushui.txt"))));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("禾穗簿  上次对资料库修改时间:1899年12月30日"));
    EXPECT_EQ(store->currentAlias(), QStringLiteral("hszb"));
    // A new ledger holds a single record, and the name box starts empty.
    EXPECT_EQ(store->recordCount(), 1);
    EXPECT_EQ(main->nameBox()->count(), 0);
    EXPECT_EQ(main->accountBox()->toolTip(), QStringLiteral("在此输入用户帐号可以查找用户"));
    // The whole menu is there; what is not built yet is disabled.
    ASSERT_TRUE(main->action(QStringLiteral("&Y.程序运行/&C.刷新显示")));
    EXPECT_TRUE(main->action(QStringLiteral("&Y.程序运行/&C.刷新显示"))->isEnabled());
    ASSERT_TRUE(main->action(QStringLiteral("&Q.其他功能/&R.数据排序/&22.还款到")));
    EXPECT_TRUE(main->action(QStringLiteral("&Q.其他功能/&R.数据排序/&22.还款到"))->isEnabled());
    ASSERT_TRUE(main->action(QStringLiteral("&Q.其他功能/&T.年月查找/&O.担保时效/&0.按月查找")));
    EXPECT_TRUE(main->action(QStringLiteral("&Q.其他功能/&T.年月查找/&O.担保时效/&0.按月查找"))->isEnabled());
    closeMain();
    // The farewell is shown while the main window closes, so it is the last dialog once closeMain
    // returns.
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("别忘了做好U盘备份.再见"));
    // The settings file holds one record with the empty password.
    RecordStore check;
    // A separate RecordStore opens the settings file under the alias "daik" and reads what was
    // written, apart from the program's own store.
    ASSERT_TRUE(check.open(file(QStringLiteral("daik.kbt")), QStringLiteral("daik")));
    EXPECT_EQ(check.recordCount(), 1);
    // The empty password is stored as empty bytes, not as a verifier of the empty string.
    EXPECT_TRUE(check.readBytes(sf::Password).isEmpty());
}

TEST_F(Startup, PasswordChangeWrongPasswordAndRefusals)
{
    ASSERT_TRUE(login(QString()));
    closeMain();
    // The change runs as a new start after the first login has created both files.
    fresh();
    changePassword(QString(), QStringLiteral("abc123"), QStringLiteral("abc123"));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("密码已更换")});
    // A successful change ends the program, so the new password takes effect only from the next
    // start.
    EXPECT_TRUE(ctx.ended);
    // Kept as a verifier, never as text; the ledger holds a derived piece.
    RecordStore check;
    ASSERT_TRUE(check.open(file(QStringLiteral("daik.kbt")), QStringLiteral("daik")));
    // The field and the raw file bytes of the settings file are both checked, because the plain
    // text could show up either through the store or directly on disk.
    EXPECT_FALSE(check.readBytes(sf::Password).contains("abc123"));
    check.closeAll();
    EXPECT_FALSE(readAll(file(QStringLiteral("daik.kbt"))).contains("abc123"));
    // The ledger is checked for the shorter "abc1" as well, so a stored fragment of the password
    // would also show.
    EXPECT_FALSE(readAll(file(QStringLiteral("hszb.kbt"))).contains("abc1"));

    fresh();
    // A wrong old password with matching new ones, and below a right old password with mismatched
    // new ones, give the same warning and leave the program running.
    changePassword(QStringLiteral("wrong"), QStringLiteral("x"), QStringLiteral("x"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("旧密码不符或者两次输入新密码不一样"));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("警告："));
    EXPECT_EQ(dialogs.shown[0].icon, BoxIcon::Warning);
    EXPECT_FALSE(ctx.ended);
    fresh();
    changePassword(QStringLiteral("abc123"), QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("旧密码不符或者两次输入新密码不一样"));

    fresh();
    // A prefix of the real password is refused, so the check covers the whole password.
    EXPECT_FALSE(login(QStringLiteral("abc12")));
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("密码不对"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("警告："));
    EXPECT_FALSE(ctx.ended);
    // There is no fresh() between the two logins: after a refused password the same run can try
    // again without a restart.
    EXPECT_TRUE(login(QStringLiteral("abc123")));
    EXPECT_FALSE(ctx.ended);
}

TEST_F(Startup, PasswordChangeThatCannotBeWrittenChangesNeitherFile)
{
    ASSERT_TRUE(login(QString()));
    closeMain();
    fresh();
    changePassword(QString(), QStringLiteral("old1"), QStringLiteral("old1"));
    ASSERT_EQ(dialogs.texts(), QStringList{QStringLiteral("密码已更换")});

    // Another program holds a write on one of the two files: the change
    // cannot be written there, and must not be written to the other.
    const QString failed = QStringLiteral("密码未能更换,原密码仍然有效,请重试");
    // Each file is held in turn. After each round the old password must still open both files, so
    // a change that fails on one file leaves the other unchanged.
    for (const char *held : {"daik.kbt", "hszb.kbt"}) {
        SCOPED_TRACE(held);
        RecordStore other;
        // The settings file is opened directly by name and alias. The ledger goes through
        // openLedger, which takes the data folder and opens it as the program does.
        if (QString::fromLatin1(held) == QLatin1String("daik.kbt"))
            ASSERT_TRUE(other.open(file(QStringLiteral("daik.kbt")), QStringLiteral("daik")));
        else
            ASSERT_EQ(openLedger(other, tmp.path()), LedgerOpen::Opened);
        // The open batch keeps this store's write in progress, so the program's write to the same
        // file fails during the change.
        ASSERT_TRUE(other.beginBatch());
        fresh();
        changePassword(QStringLiteral("old1"), QStringLiteral("new2"), QStringLiteral("new2"));
        EXPECT_EQ(dialogs.texts(), QStringList{failed});
        EXPECT_EQ(dialogs.shown.back().icon, BoxIcon::Warning);
        EXPECT_FALSE(ctx.ended);
        // Rolling back and closing releases the file before the logins that follow.
        other.rollbackBatch();
        other.closeAll();

        // The new password opens nothing; the old one still opens both files.
        fresh();
        // Logging in with the new password fails but does not end the program, which only happens
        // when the settings file and ledger disagree.
        EXPECT_FALSE(login(QStringLiteral("new2")));
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("密码不对"));
        EXPECT_FALSE(ctx.ended);
        fresh();
        ASSERT_TRUE(login(QStringLiteral("old1")));
        EXPECT_FALSE(ctx.ended);
        closeMain();
    }
}

TEST_F(Startup, EnterWalksTheBoxesAndLogsIn)
{
    {
        // In change mode, Return moves focus from box to box instead of submitting; ctx.ended
        // stays false because nothing was submitted.
        LoginWindow w(ctx);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.passwordAction()->trigger();
        EXPECT_EQ(QApplication::focusWidget(), w.oldBox());
        QTest::keyClick(w.oldBox(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), w.passwordBox());
        QTest::keyClick(w.passwordBox(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), w.repeatBox());
        EXPECT_FALSE(ctx.ended);
    }
    fresh();
    // In login mode, Return in the password box presses the default button, so the empty password
    // set on the first run logs in.
    auto *w = new LoginWindow(ctx);
    bool in = false;
    w->onLoggedIn = [&] {
        in = true;
        main = std::make_unique<MainWindow>(ctx, w);
    };
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w->passwordBox(), Qt::Key_Return);  // "确定" is the default button
    // Flushes the deferred delete of the login window while ctx still exists, as login() does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(in);
    // Deleted here only when the callback never ran; otherwise the main window has taken it.
    if (!in)
        delete w;
}

TEST_F(Startup, UnitNameShowsInTheCaptionFromTheNextStart)
{
    {
        LoginWindow w(ctx);
        // Unit-name mode reuses the password box with normal echo to take the name.
        w.unitAction()->trigger();
        EXPECT_EQ(w.promptLabel()->text(), QStringLiteral("请输入单位名称"));
        EXPECT_EQ(w.passwordBox()->echoMode(), QLineEdit::Normal);
        // Longer than the 30 bytes the field holds: refused, nothing written.
        w.passwordBox()->setText(QStringLiteral("柳溪县柳溪镇农村信用合作社信贷股"));
        w.okButton()->click();
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("单位名称最多15个汉字(30字节),请缩短")});
        EXPECT_FALSE(ctx.ended);
        // Cleared so the count below covers only the dialog shown for the accepted name.
        dialogs.shown.clear();
        w.passwordBox()->setText(QStringLiteral("柳溪信用社"));
        w.okButton()->click();
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("好消息："));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("个性化窗口设计成功"));
    EXPECT_TRUE(ctx.ended);
    fresh();
    ASSERT_TRUE(login(QString()));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("柳溪信用社禾穗簿  上次对资料库修改时间:1899年12月30日"));
}

TEST_F(Startup, AutoPrintChosenTwiceReturnsToWhereItWas)
{
    ASSERT_TRUE(login(QString()));
    closeMain();
    fresh();
    LoginWindow w(ctx);
    // The action's label names the state a trigger switches to. After three triggers auto-print is
    // on, and a new window built from the saved state shows the label for turning it off.
    EXPECT_EQ(w.autoPrintAction()->text(), QStringLiteral("自动打印"));
    w.autoPrintAction()->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("已设置成自动打印状态"));
    EXPECT_EQ(w.autoPrintAction()->text(), QStringLiteral("不需打印"));
    w.autoPrintAction()->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("已设置成非自动打印状态"));
    EXPECT_EQ(w.autoPrintAction()->text(), QStringLiteral("自动打印"));
    w.autoPrintAction()->trigger();
    LoginWindow again(ctx);
    EXPECT_EQ(again.autoPrintAction()->text(), QStringLiteral("无需打印"));
}

TEST_F(Startup, SettingsFileMadeAfterTheLedgerEndsTheProgram)
{
    ASSERT_TRUE(login(QString()));
    closeMain();
    // Removing the settings file and its .edt companion leaves the ledger without them. The clock
    // moves on 60 seconds, so the settings file the next start creates is younger than the ledger.
    QFile::remove(file(QStringLiteral("daik.kbt")));
    QFile::remove(file(QStringLiteral("daik.edt")));
    clock.advanceSecs(60);
    fresh();
    EXPECT_FALSE(login(QString()));
    // The program ends instead of running on a settings file made after the ledger.
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("非法操作!可能是原始文件被删除,请与软件作者联系"));
    EXPECT_TRUE(ctx.ended);
}

TEST_F(Startup, LedgerOfAnotherSettingsFileEndsTheProgram)
{
    ASSERT_TRUE(login(QString()));
    closeMain();
    fresh();
    changePassword(QString(), QStringLiteral("abc123"), QStringLiteral("abc123"));
    // Another office's settings file with its own password, older than the ledger.
    {
        // The store is scoped so it is gone before the next start reads the file.
        RecordStore s;
        ASSERT_TRUE(s.open(file(QStringLiteral("daik.kbt")), QStringLiteral("daik")));
        // The verifier of another password replaces the stored one. That password now passes the
        // settings file but not the piece kept in the ledger.
        ASSERT_TRUE(s.writeBytes(sf::Password, passwordVerifier(QStringLiteral("xyz789"))));
    }
    fresh();
    EXPECT_FALSE(login(QStringLiteral("xyz789")));
    ASSERT_FALSE(dialogs.shown.empty());
    // This mismatch shows a different text, and a title without the colon, from an ordinary wrong
    // password, and it ends the program.
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("密码有误"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("警告"));
    EXPECT_TRUE(ctx.ended);
}

TEST_F(Startup, OlderUnsaltedPieceIsWrittenAgainAtTheNextLogin)
{
    ASSERT_TRUE(login(QString()));
    closeMain();
    fresh();
    changePassword(QString(), QStringLiteral("abc123"), QStringLiteral("abc123"));
    // The piece an older ledger holds: 20 hex digits of HMAC-SHA256 keyed
    // with the ledger password.
    const QByteArray key = ledgerPassword().toUtf8(), msg = QByteArrayLiteral("abc123");
    hmac_sha256_ctx mac;
    hmac_sha256_set_key(&mac, size_t(key.size()), reinterpret_cast<const uint8_t *>(key.constData()));
    hmac_sha256_update(&mac, size_t(msg.size()), reinterpret_cast<const uint8_t *>(msg.constData()));
    QByteArray digest(SHA256_DIGEST_SIZE, '\0');
    hmac_sha256_digest(&mac, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t *>(digest.data()));
    // 20 hex digits are the first 10 of the 32 digest bytes.
    const QString legacy = QString::fromLatin1(digest.toHex().left(20));
    // Reopens the ledger under the alias "p" with its password and returns the Address field,
    // where this test finds the piece.
    auto piece = [this]() {
        RecordStore s;
        EXPECT_TRUE(s.open(file(QStringLiteral("hszb.kbt")), QStringLiteral("p"), false, ledgerPassword()));
        return s.readText(lf::Address);
    };
    {
        RecordStore s;
        ASSERT_TRUE(s.open(file(QStringLiteral("hszb.kbt")), QStringLiteral("p"), false, ledgerPassword()));
        // Writes the older form over the current piece, as an older ledger would hold it.
        ASSERT_TRUE(s.writeText(lf::Address, legacy));
    }
    fresh();
    ASSERT_TRUE(login(QStringLiteral("abc123")));
    closeMain();
    const QString now = piece();
    // The login rewrote the piece in a form that needs no upgrade and still matches the password.
    EXPECT_NE(now, legacy);
    EXPECT_FALSE(pieceNeedsUpgrade(now));
    EXPECT_TRUE(pieceMatches(now, QStringLiteral("abc123")));
    fresh();
    EXPECT_TRUE(login(QStringLiteral("abc123")));  // and the new piece lets the next login in
}

TEST_F(Startup, DamagedLedgerIsRefusedNotShownInPart)
{
    ASSERT_TRUE(login(QString()));
    ASSERT_TRUE(store->beginBatch());
    // 400 records with long text make the file span many 4096-byte pages. That keeps the "pages >
    // 8" check true and puts the zeroed middle page among record data.
    for (int i = 0; i < 400; ++i) {
        std::vector<std::optional<Value>> v(size_t(lf::Count));
        v[lf::Name - 1] = Value::ofText(QStringLiteral("贷户%1").arg(i));
        v[lf::Address - 1] = Value::ofText(QStringLiteral("柳溪村%1组柳溪村柳溪村柳溪村").arg(i));
        v[lf::Remark - 1] = Value::ofText(QStringLiteral("备注备注备注备注备注备注备注备注备注%1").arg(i));
        ASSERT_TRUE(store->appendRecord(v));
    }
    ASSERT_TRUE(store->commitBatch());
    closeMain();
    const QString ledger = file(QStringLiteral("hszb.kbt"));
    // The sound bytes are kept so each case starts from the same undamaged file, and the cases do
    // not build on each other.
    const QByteArray sound = readAll(ledger);
    const struct {
        const char *what;
        std::function<void()> damage;
    } cases[] = {
        {"a bad sector: one page in the middle of the records reads as zeros",
         [&] {
             QFile f(ledger);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // For example, a 409600-byte file has 100 pages, and page 50, at offset 204800,
             // becomes zeros.
             const qint64 pages = f.size() / 4096;
             ASSERT_GT(pages, 8);
             f.seek((pages / 2) * 4096);
             f.write(QByteArray(4096, '\0'));
         }},
        {"a row missing from the record-number index",
         [&] { ASSERT_TRUE(test::addRowBehindTheIndex(ledger)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(ledger);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(sound);
        }
        // Each case writes its damage after the file is restored and before the next start.
        c.damage();
        fresh();
        // The result of login is ignored. The damage may be found before or after the main window
        // is built, so the checks are ctx.ended and main being absent or not started.
        login(QString());
        EXPECT_TRUE(ctx.ended);
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("资料库文件已损坏,无法打开,请用数据恢复或U盘导入找回资料"));
        EXPECT_TRUE(!main || !main->startedOk());
    }
}

TEST_F(Startup, DailyCopyIsTakenOncePerDay)
{
    ASSERT_TRUE(login(QString()));
    closeMain();
    const QString today = file(QStringLiteral("2026年12月13日"));
    // The first start had no ledger to copy, so no folder for the day exists yet.
    EXPECT_FALSE(QDir(today).exists());  // no ledger yet at the first start
    fresh();
    ASSERT_TRUE(login(QString()));
    closeMain();
    // The second start found a ledger and made the day's folder.
    ASSERT_TRUE(QDir(today).exists());
    const QByteArray copy = readAll(today + QStringLiteral("/hszb.kbt"));
    {
        // The ledger as it was before today's work.
        RecordStore c;
        ASSERT_TRUE(c.open(today + QStringLiteral("/hszb.kbt"), QStringLiteral("c"), false, ledgerPassword()));
        // The copy holds the single record the ledger had before this start's work.
        EXPECT_EQ(c.recordCount(), 1);
    }
    EXPECT_TRUE(QFile::exists(today + QStringLiteral("/hszb.edt")));
    EXPECT_TRUE(QFile::exists(today + QStringLiteral("/liushui.txt")));
    // A change later today is not in today's copy.
    {
        // A record added after the copy must not reach it: a later start on the same day leaves
        // the copy byte for byte.
        RecordStore s;
        ASSERT_EQ(openLedgerNormally(s, tmp.path()), LedgerOpen::Opened);
        ASSERT_TRUE(s.addBlank());
        ASSERT_TRUE(s.writeText(lf::Name, QStringLiteral("王五")));
    }
    fresh();
    ASSERT_TRUE(login(QString()));
    closeMain();
    EXPECT_EQ(readAll(today + QStringLiteral("/hszb.kbt")), copy);
    // Moving the clock to the next day makes the next start file the previous day's folder into
    // month folder "12" and make a new folder for the new day.
    clock.set(QDateTime(QDate(2026, 12, 14), QTime(8, 0)));
    fresh();
    ASSERT_TRUE(login(QString()));
    EXPECT_TRUE(QDir(file(QStringLiteral("12/2026年12月13日"))).exists());  // filed into the month folder
    EXPECT_TRUE(QDir(file(QStringLiteral("2026年12月14日"))).exists());
}

TEST_F(Startup, DailyCopyHoldsOnlyCommittedContent)
{
    ASSERT_TRUE(login(QString()));
    const int loans = 400;
    ASSERT_TRUE(store->beginBatch());
    for (int i = 1; i <= loans; ++i) {
        ASSERT_TRUE(store->addBlank());
        ASSERT_TRUE(store->writeText(lf::Name, QStringLiteral("户%1").arg(i)));
    }
    ASSERT_TRUE(store->commitBatch());
    closeMain();
    const QString ledger = file(QStringLiteral("hszb.kbt"));
    const qint64 committedSize = QFileInfo(ledger).size();

    // A program stops in the middle of a large write: part of the new pages
    // are in the ledger file already, the old ones only in its journal.
    const QByteArray path = QFile::encodeName(ledger);
    // The write runs in a forked child that exits with its transaction open. That leaves the
    // ledger with a journal, which SQLite rolls back the next time the file is opened.
    const pid_t child = fork();
    if (child == 0) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            _exit(2);
        // cache_size=10 forces SQLite to spill dirty pages into the database file before any
        // commit. The update rewrites every f1, and the insert adds 3000 rows numbered from 100001
        // with 400-byte blobs, far more than ten pages.
        const int rc = sqlite3_exec(db,
                                    "PRAGMA cache_size=10; BEGIN;"
                                    "UPDATE hsb_records SET f1 = zeroblob(300);"
                                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000)"
                                    " INSERT INTO hsb_records(no, del, f1) SELECT 100000 + x, 0, zeroblob(400) FROM c;",
                                    nullptr, nullptr, nullptr);
        // _exit skips SQLite's close and any exit handlers, so the journal stays on disk.
        _exit(rc == SQLITE_OK ? 0 : 3);  // no commit, no rollback
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(ledger + QStringLiteral("-journal")));
    ASSERT_GT(QFileInfo(ledger).size(), committedSize);  // uncommitted pages on disk

    // The copy is taken while the ledger still holds uncommitted pages and its journal.
    ASSERT_TRUE(takeDailyCopy(tmp.path(), clock.today()));
    const QString copy = file(QStringLiteral("2026年12月13日/hszb.kbt"));
    RecordStore c;
    ASSERT_TRUE(c.open(copy, QStringLiteral("c"), false, ledgerPassword())) << c.lastErrorText().toStdString();
    ASSERT_EQ(c.recordCount(), loans + 1);
    int same = 0;
    ASSERT_TRUE(c.scanFields({lf::Name}, [&](int record, const std::vector<Value> &v) {
        // Record 1 is the one made at the first start; record k above 1 must hold the name built
        // from k - 1 (record 2 holds 户1), so all 401 records count.
        same += record == 1 || v[0].toText() == QStringLiteral("户%1").arg(record - 1);
    }));
    EXPECT_EQ(same, loans + 1);
    c.closeAll();
    // The copy has no journal beside it, so it does not rely on a rollback when it is next opened.
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-journal")));
    // The ledger itself is back at its last commit too.
    RecordStore l;
    ASSERT_EQ(openLedgerNormally(l, tmp.path()), LedgerOpen::Opened);
    EXPECT_EQ(l.recordCount(), loans + 1);
}

TEST_F(Startup, StartOnTheThirdFilesTheFirstAndSecond)
{
    ASSERT_TRUE(login(QString()));
    closeMain();
    QDir d(tmp.path());
    // Two folders of the current month before today and one of the previous month are made by hand
    // before a start on the third.
    for (const char *n : {"2026年12月1日", "2026年12月2日", "2026年11月30日"})
        ASSERT_TRUE(d.mkdir(QString::fromUtf8(n)));
    clock.set(QDateTime(QDate(2026, 12, 3), QTime(8, 0)));
    fresh();
    ASSERT_TRUE(login(QString()));
    // Month folders 1 to 12 are all made.
    for (int m = 1; m <= 12; ++m)
        EXPECT_TRUE(d.exists(QString::number(m)));
    EXPECT_TRUE(d.exists(QStringLiteral("12/2026年12月1日")));
    EXPECT_TRUE(d.exists(QStringLiteral("12/2026年12月2日")));
    EXPECT_FALSE(d.exists(QStringLiteral("2026年12月1日")));
    // The previous month's folder stays in place; only earlier days of the current month move into
    // folder 12.
    EXPECT_TRUE(d.exists(QStringLiteral("2026年11月30日")));
    EXPECT_TRUE(d.exists(QStringLiteral("2026年12月3日")));  // today's copy stays in place
}

TEST_F(Startup, ShutdownDeletesWorkingStoresAndLeavesTheLedgerProtected)
{
    ASSERT_TRUE(login(QString()));
    // Seven empty working files; shutdown must delete every one.
    for (const char *n : {"ddd.dd", "ddd.edt", "xdqd.kbt", "xdqd.edt", "lsk.kbt", "xdkm.kbt", "xdkm.edt"}) {
        QFile f(file(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(store->setPassword(QString()));  // as a backup leaves it for a moment
    main->action(QStringLiteral("&Y.程序运行/&B.关闭程序"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(ctx.ended);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("别忘了做好U盘备份.再见"));
    for (const char *n : {"ddd.dd", "ddd.edt", "xdqd.kbt", "xdqd.edt", "lsk.kbt", "xdkm.kbt", "xdkm.edt"})
        EXPECT_FALSE(QFile::exists(file(QString::fromLatin1(n)))) << n;
    EXPECT_TRUE(RecordStore::isPasswordProtected(file(QStringLiteral("hszb.kbt"))));
    // An empty alias shows that the store was closed during shutdown.
    EXPECT_TRUE(store->currentAlias().isEmpty());
    main.reset();
    // Destroying the main window after a shutdown from the menu does not show the farewell a
    // second time.
    EXPECT_EQ(dialogs.texts().count(QStringLiteral("别忘了做好U盘备份.再见")), 1);
}

TEST_F(Startup, GeometryIsSavedRestoredAndDefaulted)
{
    ASSERT_TRUE(login(QString()));
    showFramed();
    // No peizi.ini yet: the defaults.
    HSB_WAIT_EQ(main->frameGeometry().topLeft(), QPoint(28, 12));
    HSB_WAIT_EQ(main->frameGeometry().width(), 988);
    HSB_WAIT_EQ(main->frameGeometry().height(), 718);
    main->move(40, 50);
    main->resize(900, 700);
    // Saved as the desktop reports the new place and size.
    auto saved = [&](char k) {
        return IniFile(file(QStringLiteral("peizi.ini")))
            .read(QStringLiteral("q窗口1") + QLatin1Char(k), QStringLiteral("q窗口1.") + QLatin1Char(k));
    };
    HSB_WAIT_EQ(saved('z'), QStringLiteral("40"));
    HSB_WAIT_EQ(saved('d'), QStringLiteral("50"));
    // The width is compared with the frame width, so the saved values are outer frame values.
    HSB_WAIT_EQ(saved('k'), QString::number(main->frameGeometry().width()));
    // Minimised: nothing saved.
    main->showMinimized();
    QApplication::processEvents();
    main->move(300, 300);
    QApplication::processEvents();
    IniFile again(file(QStringLiteral("peizi.ini")));
    EXPECT_EQ(again.read(QStringLiteral("q窗口1z"), QStringLiteral("q窗口1.z")), QStringLiteral("40"));
    closeMain();
    fresh();
    ASSERT_TRUE(login(QString()));
    showFramed();
    // The next start puts the frame back at the saved place.
    HSB_WAIT_EQ(main->frameGeometry().topLeft(), QPoint(40, 50));
}

TEST_F(Startup, GeometryHoldsOverRestarts)
{
    auto saved = [&] {
        IniFile now(file(QStringLiteral("peizi.ini")));
        // Each missing key reads as -1, so a rect with an absent value cannot equal a real frame.
        return QRect(now.readInt(QStringLiteral("q窗口1z"), QStringLiteral("q窗口1.z"), -1),
                     now.readInt(QStringLiteral("q窗口1d"), QStringLiteral("q窗口1.d"), -1),
                     now.readInt(QStringLiteral("q窗口1k"), QStringLiteral("q窗口1.k"), -1),
                     now.readInt(QStringLiteral("q窗口1g"), QStringLiteral("q窗口1.g"), -1));
    };
    // Each run shows the main window, waits until the desktop has framed it
    // and it stands where `expected` says, and ends; the next run must put
    // it where the last one left it. The first run moves it to (60, 40),
    // shrinks it and waits until the desktop and the saved values follow.
    auto run = [&](const QRect &expected) {
        // Each call is a separate start in the same data folder.
        fresh();
        EXPECT_TRUE(login(QString()));
        if (!main)
            return QRect();
        showFramed();
        // A null rect marks the first run, which moves and shrinks the window.
        if (expected.isNull()) {
            const QSize smaller = main->size() - QSize(50, 30);
            main->move(60, 40);
            main->resize(smaller);
            (void)QTest::qWaitFor(
                [&] {
                    return main->frameGeometry().topLeft() == QPoint(60, 40) && main->size() == smaller
                           && saved() == main->frameGeometry();
                },
                test::kWaitMs);
        } else {
            (void)QTest::qWaitFor([&] { return main->frameGeometry() == expected; }, test::kWaitMs);
        }
        const QRect frame = main->frameGeometry();
        closeMain();
        return frame;
    };
    const QRect first = run(QRect());
    EXPECT_EQ(saved(), first);  // outer left, top, width and height
    // Three restarts must each give the same frame, so an offset added or lost at each start would
    // add up and show.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(run(first), first);
        EXPECT_EQ(saved(), first);
    }
}

TEST_F(Startup, HelpWindowInBothModesAndTheCalculator)
{
    ASSERT_TRUE(login(QString()));
    struct Seen {
        int height = 0;
        QString text;
        int width = 0;
    };
    // Runs the dialog modally and records its height plus the text and width of its longest label.
    auto open = [&](const QString &item) {
        Seen seen;
        test::runModal<QDialog>([&] { main->action(item)->trigger(); }, [&](QDialog &dlg) {
            seen.height = dlg.height();
            for (QLabel *l : dlg.findChildren<QLabel *>())
                if (l->text().size() > seen.text.size()) {
                    seen.text = l->text();
                    seen.width = l->width();
                }
        });
        return seen;
    };
    const Seen about = open(QStringLiteral("&G.关于软件/&W.软件说明"));
    EXPECT_EQ(about.height, 260);
    EXPECT_EQ(about.width, 444);
    EXPECT_TRUE(about.text.startsWith(QStringLiteral("   本软件在时效管理上有独到的优势")));
    EXPECT_TRUE(about.text.endsWith(QStringLiteral("欢迎大家使用")));
    const Seen author = open(QStringLiteral("&G.关于软件/&Z.软件作者"));
    EXPECT_EQ(author.height, 120);
    EXPECT_EQ(author.width, 380);

    int started = 0;
    // Replacing startCalculator lets the test count the start attempt; when it returns false, no
    // dialog follows.
    main->startCalculator = [&] {
        ++started;
        return false;  // none of the calculators starts: nothing is said
    };
    const size_t shown = dialogs.shown.size();
    main->action(QStringLiteral("&S.贷款收回/&X.计算器"))->trigger();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(dialogs.shown.size(), shown);
}

TEST(Rescale, ControlsScaleByTruncatedProducts)
{
    QTemporaryDir tmp;
    QWidget w;
    w.resize(200, 100);
    auto *a = new QWidget(&w);
    a->setGeometry(10, 10, 100, 20);
    auto *b = new QWidget(&w);
    b->setGeometry(11, 30, 101, 21);
    WindowGeometry g(&w, tmp.filePath(QStringLiteral("peizi.ini")), windows::InterestWindow);
    // recordLayout stores each child's geometry at the 200x100 size as the base for scaling.
    g.recordLayout();
    w.resize(300, 150);
    // At 300x150 the factor is 1.5. a: 10→15, 100→150, 20→30. b: 11×1.5=16.5→16, 101→151.5→151,
    // 21→31.5→31, 30→45, so products are truncated.
    g.rescale();
    EXPECT_EQ(a->geometry(), QRect(15, 15, 150, 30));
    EXPECT_EQ(b->geometry(), QRect(16, 45, 151, 31));
    w.resize(200, 100);
    g.rescale();
    // Back at 200x100, a returns exactly to its recorded geometry.
    EXPECT_EQ(a->geometry(), QRect(10, 10, 100, 20));
}

TEST(SecondInstance, IsRefusedAndTouchesNothing)
{
    QTemporaryDir tmp;
    InstanceLock first(tmp.path());
    ASSERT_TRUE(first.acquired());
    InstanceLock second(tmp.path());
    // A second lock on the same folder fails while the first is held.
    EXPECT_FALSE(second.acquired());

    // The real program, started while the folder is in use, takes no day copy.
    {
        QFile f(dataPath(tmp.path(), QStringLiteral("hszb.kbt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Placeholder ledger bytes; the run below must leave them as they are.
        f.write("ledger bytes");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/hesuibu"),
            {QStringLiteral("--data-dir"), tmp.path()});
    ASSERT_TRUE(p.waitForStarted());
    // The refused program waits on its message box, so after 3000 ms it is killed if still
    // running.
    p.waitForFinished(3000);  // it waits on its message box
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    QDir d(tmp.path());
    // No day-copy folder is made, the ledger is untouched and no settings file is created.
    EXPECT_EQ(d.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(readAll(dataPath(tmp.path(), QStringLiteral("hszb.kbt"))), QByteArray("ledger bytes"));
    EXPECT_FALSE(QFile::exists(dataPath(tmp.path(), QStringLiteral("daik.kbt"))));
}
