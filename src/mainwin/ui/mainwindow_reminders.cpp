// The start-up sequence with its reminder lists, the alarm and the tray
// icon.
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/context.h"
#include "core/numbers.h"
#include "mainwin/reminders.h"
#include "mainwin/ui/mainwindow.h"
#include "store/recordstore.h"

namespace hsb {

namespace {

// The alarm item's caption while no alarm is set; setAlarm swaps in kAlarmOn, and alarmTick puts
// this one back when the alarm rings.
const QString kAlarmOff = QStringLiteral("&I.打开闹钟");
const QString kAlarmOn = QStringLiteral("&I.闹钟(已开)");
const QString kAlarmTitle = QStringLiteral("闹钟");

}  // namespace

// --- start-up sequence -------------------------------------------------------

void MainWindow::showReminder(const QString &list, const QString &notice)
{
    // choose turns the text area's scroll bars off when a borrower is shown, so a reminder list
    // turns the vertical one back on here.
    textView();
    textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textArea_->setPlainText(list);
    if (!notice.isEmpty())
        ctx_.dialogs->message(notice, QStringLiteral("提示："), BoxIcon::Information);
}

// Enter that no control took presses the button shown as default at the
// top right ("知 道 了", "再下一步", "好 烦 耶", "我知道啦"), as in a dialog;
// Enter in the account, identity and phone boxes searches instead.
void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Read and cleared on each key press, so the flag that eventFilter sets for a digit box's
    // Enter holds back only one press.
    const bool fromDigitBox = digitBoxEnter_;
    digitBoxEnter_ = false;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !fromDigitBox) {
        // Only a shown, enabled default button counts, so hiding the previous step's button is
        // enough to pass the default on to the next one.
        for (QPushButton *b : std::as_const(buttons_)) {
            if (b->isVisibleTo(this) && b->isDefault() && b->isEnabled()) {
                event->accept();
                b->click();
                return;
            }
        }
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::startStep1()
{
    QPushButton *next = buttons_.value(QStringLiteral("再下一步"));
    next->show();
    next->setDefault(true);
    next->setFocus();
    buttons_.value(QStringLiteral("知 道 了"))->hide();
    // With no borrower due soon, the text area is emptied and hidden and nothing pops up.
    const QString list = dueSoonList(*ctx_.store, ctx_.clock->today());
    if (!list.isEmpty()) {
        showReminder(list, kDueSoonNotice);
    } else {
        textArea_->clear();
        textArea_->hide();
    }
    // The detail frame stays hidden in both cases; startStep2 brings it back through
    // setDetailVisible when its own list is empty.
    rightFrame_->hide();
}

void MainWindow::startStep2()
{
    buttons_.value(QStringLiteral("再下一步"))->hide();
    QPushButton *bored = buttons_.value(QStringLiteral("好 烦 耶"));
    bored->show();
    bored->setDefault(true);
    bored->setFocus();
    // Renamed now, while still hidden, so it carries the new caption when startStep3 shows it.
    buttons_.value(QStringLiteral("我知道啦"))->setText(QStringLiteral("好了啦!"));
    const QString list = surveyDueList(*ctx_.store, ctx_.clock->today());
    if (!list.isEmpty()) {
        showReminder(list, kSurveyDueNotice);
    } else {
        setDetailVisible(true);  // back from the first list, if one was shown
        textArea_->clear();
        textArea_->hide();
    }
}

void MainWindow::startStep3()
{
    // Unlike the first two steps, this list is shown even when empty, and no notice box follows.
    const QString list = followUpList(*ctx_.store, ctx_.clock->today());
    textView();
    textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textArea_->setPlainText(list);
    QPushButton *done = buttons_.value(QStringLiteral("我知道啦"));
    done->show();
    done->setDefault(true);
    done->setFocus();
    ctx_.store->goFirst();
    buttons_.value(QStringLiteral("好 烦 耶"))->hide();
}

// --- alarm -------------------------------------------------------------------

void MainWindow::setAlarm()
{
    const auto minutes = ctx_.dialogs->input(kAlarmTitle, QStringLiteral("请输入:几分钟后提醒,只填数字即可"));
    if (!minutes)
        return;
    const auto matter = ctx_.dialogs->input(kAlarmTitle, QStringLiteral("请输入:提醒事项,(简略一点)"));
    if (!matter)
        return;
    // The typed number goes through truncToInt and is multiplied by 60: an entry of 15 sets the
    // alarm 900 seconds after now. Setting it again replaces the due time and the matter.
    alarmDue_ = ctx_.clock->now().addSecs(60 * truncToInt(readNumber(*minutes)));
    alarmMatter_ = *matter;
    alarmTimer_->start();
    alarmAction_->setText(kAlarmOn);
}

void MainWindow::alarmTick()
{
    // alarmDue_ is invalid before any alarm is set and again after one has rung.
    if (!alarmDue_.isValid())
        return;  // no alarm set
    const double secondsLeft = double(ctx_.clock->now().msecsTo(alarmDue_)) / 1000.0;
    // Waits while the due time is still ahead: 500 ms left gives 0.5 seconds, and the tick
    // returns.
    if (atLeast(secondsLeft, 0.0))
        return;
    // Rings once: the timer stops and the due time is cleared before the message box, so later
    // ticks return at once.
    QApplication::beep();
    alarmTimer_->stop();
    alarmDue_ = QDateTime();
    ctx_.dialogs->message(QStringLiteral("请您注意休息,或者先忙其他重要的事情:") + alarmMatter_, QString(),
                          BoxIcon::Information);
    alarmAction_->setText(kAlarmOff);
    alarmMatter_.clear();
}

// --- tray icon -----------------------------------------------------------------

void MainWindow::buildTray()
{
    // tray_ stays null, and showBalloon then only records the title and text.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;  // no tray on this desktop: the window works without it
    QIcon icon = windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    tray_ = new QSystemTrayIcon(icon, this);
    tray_->setToolTip(QStringLiteral("亲爱的用户,我在这儿"));
    // Only a plain click toggles the window; other activations are ignored.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            trayClicked();
    });
    tray_->show();
}

void MainWindow::showBalloon(const QString &title, const QString &text)
{
    // Stored before the tray check, so lastBalloonTitle and lastBalloonText report the balloon
    // even where no tray exists.
    balloonTitle_ = title;
    balloonText_ = text;
    if (tray_)
        tray_->showMessage(title, text, QSystemTrayIcon::Information);
}

void MainWindow::trayClicked()
{
    // A maximized or full-screen window counts as not normal, so a click restores it to normal
    // size instead of minimizing it.
    const bool normal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (normal) {
        showMinimized();
        showBalloon(QStringLiteral("尊敬的用户您好"), QStringLiteral("--------请记住我在这儿"));
    } else {
        showNormal();
        showBalloon(QStringLiteral("尊敬的用户您好------温馨提示"), QStringLiteral("工作久了请注意休息,我会在这儿等您"));
    }
}

}  // namespace hsb
