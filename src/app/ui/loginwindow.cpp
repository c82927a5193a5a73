/*
 * Runs the login window. On 确定 it opens the settings file through the shared record store,
 * creating the file first if needed, and loads the unit name and print flag into the context. It
 * then stores a unit name, changes the password or checks a login, depending on which menu item
 * last set entering_. A login compares the typed text with the settings file's verifier, and
 * checkLedger compares it with the piece in the ledger's first record. A password change writes
 * the verifier and the piece together so the two files keep agreeing. Failures to create or open a
 * file, and checkLedger's refusals, end the program through the context with code 1.
 */
#include "app/ui/loginwindow.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "app/context.h"
#include "app/login.h"
#include "core/gbtext.h"
#include "store/ledger.h"

namespace hsb {

// Widgets are placed at fixed positions. changeLabel_ sits on the same spot as prompt_, so only
// one of the two is shown at a time. old_, repeat_ and changeLabel_ stay hidden until
// choosePasswordChange shows them.
LoginWindow::LoginWindow(AppContext &ctx, QWidget *parent) : QWidget(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("禾穗簿2014.520"));
    setFixedSize(360, 210);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE8, 0xF0, 0xE0));
    setPalette(pal);

    menuBar_ = new QMenuBar(this);
    menuBar_->setGeometry(0, 0, width(), 24);
    QMenu *settings = menuBar_->addMenu(QStringLiteral("&F.设置"));
    passwordAction_ = settings->addAction(QStringLiteral("操作密码"));
    unitAction_ = settings->addAction(QStringLiteral("单位名称"));
    autoPrintAction_ = settings->addAction(QStringLiteral("自动打印"));
    connect(passwordAction_, &QAction::triggered, this, &LoginWindow::choosePasswordChange);
    connect(unitAction_, &QAction::triggered, this, &LoginWindow::chooseUnitName);
    connect(autoPrintAction_, &QAction::triggered, this, &LoginWindow::toggleAutoPrint);

    prompt_ = new QLabel(QStringLiteral("请输入密码(初始密码为空)"), this);
    prompt_->setGeometry(40, 40, 280, 24);
    changeLabel_ = new QLabel(QStringLiteral("  旧密码            新密码"), this);
    changeLabel_->setGeometry(40, 40, 280, 24);
    changeLabel_->hide();

    old_ = new QLineEdit(this);
    old_->setGeometry(40, 70, 180, 26);
    old_->setAccessibleName(QStringLiteral("旧密码"));
    old_->setAccessibleDescription(QStringLiteral("旧密码"));
    old_->hide();
    password_ = new QLineEdit(this);
    password_->setGeometry(40, 102, 180, 26);
    password_->setEchoMode(QLineEdit::Password);
    password_->setAccessibleName(QStringLiteral("密码"));
    password_->setAccessibleDescription(QStringLiteral("密码"));
    repeat_ = new QLineEdit(this);
    repeat_->setGeometry(40, 134, 180, 26);
    repeat_->setAccessibleName(QStringLiteral("新密码"));
    repeat_->setAccessibleDescription(QStringLiteral("新密码"));
    repeat_->hide();

    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setGeometry(240, 102, 80, 28);
    ok_->setDefault(true);
    ok_->setAccessibleName(QStringLiteral("确定"));
    connect(ok_, &QPushButton::clicked, this, &LoginWindow::okClicked);

    // Enter in the first box goes on to the second, in the second to the
    // third; while "确定" is the default button, Enter in the password box
    // presses it.
    connect(old_, &QLineEdit::returnPressed, this, [this] { password_->setFocus(); });
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        if (ok_->isDefault())
            okClicked();
        else
            repeat_->setFocus();
    });
    password_->setFocus();

    // Daily copy of the data as it was before today's work.
    takeDailyCopy(ctx_.dataDir, ctx_.clock->today());

    // The menu caption follows the stored flag only when the settings file already exists. On a
    // first start it keeps 自动打印.
    if (openSettings()) {
        const qint64 flag = ctx_.store->readInt(sf::AutoPrint);
        autoPrintAction_->setText(flag == 3 ? QStringLiteral("无需打印") : QStringLiteral("自动打印"));
    }
}

LoginWindow::~LoginWindow()
{
    // The settings file opened by the constructor or the menu may still be open when the window
    // goes away without a login, so it is closed here.
    if (ctx_.store)
        ctx_.store->close(QString::fromLatin1(kSettingsAlias));
}

bool LoginWindow::openSettings()
{
    const QString path = ctx_.path(QString::fromLatin1(kSettingsFile));
    const QString alias = QString::fromLatin1(kSettingsAlias);
    // Closing the alias first makes each call start from a fresh open, whatever an earlier call
    // left open.
    ctx_.store->close(alias);
    // A missing file is not created here; okClicked creates it before calling this.
    if (!QFile::exists(path))
        return false;
    return ctx_.store->open(path, alias, false, QString());
}

void LoginWindow::okClicked()
{
    RecordStore &st = *ctx_.store;
    const QString path = ctx_.path(QString::fromLatin1(kSettingsFile));
    // The first 确定 on a new data folder builds the settings file from settingsFieldList().
    if (!QFile::exists(path) && !st.create(path, settingsFieldList())) {
        ctx_.dialogs->message(QStringLiteral("创建数据库失败,请重试."));
        ctx_.endProgram(1);
        return;
    }
    if (!openSettings()) {
        ctx_.dialogs->message(QStringLiteral("创建数据库失败,请重试."));
        ctx_.endProgram(1);
        return;
    }
    // The settings file's creation time is kept for checkLedger, which compares it with the
    // ledger's.
    ctx_.settingsCreated = st.creationTime();
    // A new file has no record; a blank one gives the reads and writes below a record to work on.
    if (st.recordCount() == 0)
        st.addBlank();
    st.goFirst();
    ctx_.autoPrintFlag = int(st.readInt(sf::AutoPrint));
    ctx_.unitName = st.readText(sf::UnitName);

    // In unit-name mode the name is typed into the password box.
    if (entering_ == Entering::UnitName) {
        // A unit name longer than its field is refused, never cut short.
        const QString tooLong = overLengthMessage(QStringLiteral("单位名称"), password_->text(),
                                                  settingsFieldList()[size_t(sf::UnitName - 1)].length);
        if (!tooLong.isEmpty()) {
            ctx_.dialogs->message(tooLong, QStringLiteral("错误："), BoxIcon::Warning);
            password_->setFocus();
            return;
        }
        if (st.writeText(sf::UnitName, password_->text())) {
            ctx_.dialogs->message(QStringLiteral("个性化窗口设计成功"), QStringLiteral("好消息："));
            st.close(QString::fromLatin1(kSettingsAlias));
            // Once a unit name is stored, the program ends with code 0 instead of going on to the
            // login.
            ctx_.endProgram(0);
            return;
        }
    }
    // repeat_ becomes visible only through choosePasswordChange, which also sets entering_, so
    // either test sends the click to changePassword.
    if (repeat_->isVisibleTo(this) || entering_ == Entering::PasswordChange) {
        changePassword();
        return;
    }
    login(password_->text());
}

void LoginWindow::changePassword()
{
    RecordStore &st = *ctx_.store;
    const QByteArray stored = st.readBytes(sf::Password);
    // Three conditions must all hold: the old password matches the stored verifier or older plain
    // bytes, the two new entries agree, and the window is in change mode.
    const bool accepted = passwordMatches(stored, old_->text()) && password_->text() == repeat_->text()
        && entering_ == Entering::PasswordChange;
    if (!accepted) {
        ctx_.dialogs->message(QStringLiteral("旧密码不符或者两次输入新密码不一样"), QStringLiteral("警告："),
                              BoxIcon::Warning);
        return;
    }
    // An empty new password is accepted. Its verifier and piece are then empty, and pieceMatches
    // lets an empty piece through.
    const QString fresh = repeat_->text();
    if (!storeNewPassword(fresh, stored)) {
        // Neither file changed: the old password still opens both.
        ctx_.dialogs->message(QStringLiteral("密码未能更换,原密码仍然有效,请重试"), QStringLiteral("错误："),
                              BoxIcon::Warning);
        return;
    }
    ctx_.dialogs->message(QStringLiteral("密码已更换"));
    // A successful change ends the program with code 0, so the next start logs in with the new
    // password.
    ctx_.endProgram(0);
    close();
}

// The settings file keeps the password, the ledger's header record a piece
// of it; a login needs both to agree. The piece is written in a batch of the
// ledger that is committed only once the settings file holds the new
// password, so either both change or neither does (a failed commit puts the
// old password back). The settings file is made current while that batch is
// open: the batch stays with the ledger, and is rolled back before the
// files close unless it was committed.
bool LoginWindow::storeNewPassword(const QString &fresh, const QByteArray &old)
{
    RecordStore &st = *ctx_.store;
    const QString settings = QString::fromLatin1(kSettingsAlias);
    const QString ledger = ctx_.path(QString::fromLatin1(kLedgerFile));
    const QString alias = QString::fromLatin1(kLedgerAlias);
    const bool hasLedger = QFile::exists(ledger);
    auto closeLedger = [&] {
        st.close(alias);
        st.close(settings);
    };
    if (hasLedger) {
        // When a plain open fails, openLedger gets a second try. If that also fails, the settings
        // file is closed before returning, so both files are left shut.
        bool open = st.open(ledger, alias, false, QString());
        if (!open)
            open = openLedger(st, ctx_.dataDir) == LedgerOpen::Opened;
        if (!open) {
            st.close(settings);
            return false;
        }
    }
    bool ok = true;
    {
        std::optional<RecordStore::Batch> piece;
        // The piece goes into the Address field of record 1 inside a batch, so none of it is kept
        // until the commit.
        if (hasLedger)
            ok = st.go(1) && piece.emplace(st).ok() && st.writeText(lf::Address, passwordPiece(fresh));
        // The verifier is written only if the piece was. st.select makes the settings file current
        // again while the batch stays open on the ledger.
        ok = ok && st.select(settings) && st.goFirst() && st.writeBytes(sf::Password, passwordVerifier(fresh));
        // If the commit fails, the settings file gets the old bytes back and ok becomes false.
        // Example: the new verifier is written, then the commit fails; old goes back into
        // sf::Password and both files still hold the old password.
        if (ok && piece && !piece->commit()) {
            st.select(settings);
            st.writeBytes(sf::Password, old);
            ok = false;
        }
    }
    // closeLedger runs only after the batch's scope has ended, so the batch is finished with
    // before its ledger closes.
    closeLedger();
    return ok;
}

bool LoginWindow::checkLedger(const QString &typed)
{
    RecordStore &st = *ctx_.store;
    // openLedger tells a ledger held by another window (Locked) from any other failure. Both end
    // the program, with different messages.
    const LedgerOpen r = openLedger(st, ctx_.dataDir);
    if (r != LedgerOpen::Opened) {
        ctx_.dialogs->message(r == LedgerOpen::Locked ? QStringLiteral("资料库正在被另一个窗口使用,请先关闭它")
                                                      : QStringLiteral("资料库文件已损坏,无法打开,请用数据恢复或U盘导入找回资料"),
                              QStringLiteral("错误："), BoxIcon::Warning);
        ctx_.endProgram(1);
        return false;
    }
    // Creation times count in days, so the difference times 86400 gives seconds. Example: settings
    // created 0.5 day after the ledger gives 43200 seconds, and the ledger is refused. A ledger
    // created at the same moment or later passes.
    const double seconds = (ctx_.settingsCreated - st.creationTime()) * 86400.0;
    if (seconds > 0.0000001) {
        st.close(QString::fromLatin1(kLedgerAlias));
        ctx_.dialogs->message(QStringLiteral("非法操作!可能是原始文件被删除,请与软件作者联系"));
        ctx_.endProgram(1);
        return false;
    }
    // The piece lives in the Address field of the ledger's first record.
    st.go(1);
    const QString piece = st.readText(lf::Address);
    if (!pieceMatches(piece, typed)) {
        st.close(QString::fromLatin1(kLedgerAlias));
        ctx_.dialogs->message(QStringLiteral("密码有误"), QStringLiteral("警告"), BoxIcon::Warning);
        ctx_.endProgram(1);
        return false;
    }
    // An older piece is rewritten in the salted form while the ledger is still open, so the next
    // login reads the new form.
    if (pieceNeedsUpgrade(piece))
        st.writeText(lf::Address, passwordPiece(typed));  // the older, unsalted form
    return true;
}

void LoginWindow::login(const QString &typed)
{
    RecordStore &st = *ctx_.store;
    // A wrong password only shows a warning and leaves the window open for another try. The ledger
    // checks instead end the program.
    if (!passwordMatches(st.readBytes(sf::Password), typed)) {
        ctx_.dialogs->message(QStringLiteral("密码不对"), QStringLiteral("警告："), BoxIcon::Warning);
        return;
    }
    st.close(QString::fromLatin1(kSettingsAlias));
    const QString ledger = ctx_.path(QString::fromLatin1(kLedgerFile));
    const QString alias = QString::fromLatin1(kLedgerAlias);
    // checkLedger runs only when the ledger exists and a plain open of it fails. A missing ledger
    // goes straight on.
    if (QFile::exists(ledger) && !st.open(ledger, alias, false, QString())) {
        if (!checkLedger(typed))
            return;
    }
    // The ledger is closed before the hand-over, as the header promises for onLoggedIn.
    st.close(alias);
    if (onLoggedIn)
        onLoggedIn();
}

void LoginWindow::choosePasswordChange()
{
    // ok_ stops being the default, so Enter in the password box moves on to repeat_ instead of
    // pressing 确定. The new password is shown in plain text.
    old_->show();
    repeat_->show();
    old_->setFocus();
    prompt_->hide();
    changeLabel_->show();
    ok_->setDefault(false);
    ok_->setAutoDefault(false);
    entering_ = Entering::PasswordChange;
    password_->setEchoMode(QLineEdit::Normal);
}

void LoginWindow::chooseUnitName()
{
    // password_ is reused for the name, shown in plain text. entering_ makes okClicked store it as
    // the unit name.
    prompt_->setText(QStringLiteral("请输入单位名称"));
    entering_ = Entering::UnitName;
    old_->hide();
    repeat_->hide();
    changeLabel_->hide();
    prompt_->show();
    password_->setEchoMode(QLineEdit::Normal);
    password_->setAccessibleDescription(QStringLiteral("单位名称"));
}

void LoginWindow::toggleAutoPrint()
{
    RecordStore &st = *ctx_.store;
    // The settings file must be current. If it does not exist yet, openSettings fails and the
    // toggle does nothing.
    if (st.currentAlias() != QString::fromLatin1(kSettingsAlias) && !openSettings())
        return;
    if (st.recordCount() == 0 || !st.goFirst())
        return;
    // Any value other than 3 is switched to 3, and 3 back to 1. The caption changes only when the
    // write succeeds.
    if (st.readInt(sf::AutoPrint) != 3) {
        if (st.writeInt(sf::AutoPrint, 3)) {
            ctx_.dialogs->message(QStringLiteral("已设置成自动打印状态"));
            autoPrintAction_->setText(QStringLiteral("不需打印"));
        }
    } else if (st.writeInt(sf::AutoPrint, 1)) {
        ctx_.dialogs->message(QStringLiteral("已设置成非自动打印状态"));
        autoPrintAction_->setText(QStringLiteral("自动打印"));
    }
}

}  // namespace hsb
