// The loan entry form driven through its widgets: the Enter walk and its
// refusals, the derived dates, the account number, the duplicate names, the
// instalment check, the calendar, the village list, photos, navigation; the
// add, insert, modify and delete commands; bulk reclassification and the
// blacklist from the main window's menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/context.h"
#include "core/inifile.h"
#include "core/keys.h"
#include "core/paths.h"
#include "fakeprinter.h"
#include "fakes.h"
#include "modal.h"
#include "gridfit.h"
#include "ledgerwindows.h"
#include "grid/ui/gridview.h"
#include "mainwin/ui/mainwindow.h"
#include "records/ui/datebox.h"
#include "records/ui/loanentrywindow.h"
#include "records/ui/reclassifywindow.h"
#include "store/ledger.h"

using namespace hsb;
using hsb::test::FakeClock;
using hsb::test::FakeDialogs;
using hsb::test::FakePrinter;

namespace {

// Drives the loan entry window through its widgets in each mode, and through the main window's
// menus that open it, checking what reaches the ledger store, the fake dialogs and the host
// callbacks. The Entry fixture seeds borrowers after the store's header record (record 1). It
// opens LoanEntryWindow with an EntryHost whose callbacks count refreshes and registrations and
// note the current record. It also shares one EntryState with the window for photos and the
// changed flag. Helpers send keys and combo picks as a user would, so the form's focus moves and
// leave-box checks run, while fill sets texts directly to skip them. Menus adds a real MainWindow
// on the same context and runs its actions through the modal windows they open.
const QString kLast = QStringLiteral("乙户");

// Sends Enter as a keyboard does: the press to the widget with the focus,
// the release to the widget that has the focus after the press.
void enter()
{
    // The press goes to whichever widget has the focus now; if the form moves the focus on the
    // press, the release lands on the new widget, as a real keyboard delivers it, so a control
    // that acted on both press and release would skip a step.
    QWidget *w = QApplication::focusWidget();
    ASSERT_TRUE(w);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &press);
    // Read again after the press: this is the widget that receives the release.
    QWidget *r = QApplication::focusWidget();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(r, &release);
}

// A bare press and release with no text, sent to the given widget; used for arrows and Escape
// rather than Enter.
void key(QWidget *w, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Gives the box the focus before filling it, so the box's leave checks run when the focus later
// moves on; setText alone does not move the focus.
void type(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->setText(text);
}

// QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
// here for the form to react as it would to a pick.
void pick(QComboBox *list, int index)
{
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// Encodes a solid w by h picture as PNG in memory; calling it again with the same size gives the
// bytes a stored photo is compared against.
QByteArray pngBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The constructor fixes the fake clock's start time, which the header record's stamp and the
// printed voucher date are later compared with.
class Entry : public hsb::test::LedgerWindows {
protected:
    Entry() : LedgerWindows(QDateTime(QDate(2026, 12, 13), QTime(9, 30))) {}
    // Handed by reference to every window opened; the tests read its photos and its ledgerChanged
    // flag after the form acts.
    EntryState state;
    // Receives the voucher the form lays out when automatic printing is on.
    GridView grid;
    // Counts calls of the host's refresh callback, for example one after a delete or after
    // returning to the main window.
    int refreshes = 0;
    int registrations = 0;
    int current = 0;  // the record the main window would come back to

    void SetUp() override
    {
        LedgerWindows::SetUp();
        if (HasFatalFailure())
            return;
        // Registers one village so that the addresses used by fill and seed pass the village check
        // in add and modify.
        village(QStringLiteral("柳溪"));
    }

    // Writes a section named after the village, with key yy holding the name, into pz.ini; the
    // tests treat such a section as a registered village, and a later call adds a further entry to
    // the pick list.
    void village(const QString &name)
    {
        IniFile ini(dataPath(tmp.path(), QStringLiteral("pz.ini")));
        ASSERT_TRUE(ini.write(name, QStringLiteral("yy"), name));
    }

    // Appends one borrower per name in a single batch after the header record, so n names give
    // recordCount n + 1 and the first name is record 2. Each gets fields the form does not show
    // (repay memo, yearly principal, notes, instalment data, a photo), which the modify tests
    // check survive, plus classes 关注 and 逾期 that reclassification selects on.
    void seed(const QStringList &names)
    {
        ASSERT_TRUE(store.beginBatch());
        for (const QString &n : names) {
            ASSERT_TRUE(store.addBlank());
            store.writeText(lf::Name, n);
            store.writeText(lf::Address, QStringLiteral("柳溪村"));
            store.writeText(lf::RepayMemo, QStringLiteral("还款记录") + n);
            store.writeDouble(lf::YearPrincipal, 300);
            store.writeText(lf::Notes, QStringLiteral("调查笔记"));
            store.writeText(lf::Mortgage, QStringLiteral("是"));
            store.writeText(lf::RepayMethod, QStringLiteral("等额本息"));
            store.writeText(lf::InstalmentPaid, QStringLiteral("2026年5月1日"));
            store.writeBytes(lf::Photo1, QByteArray("stored photo"));
            store.writeText(lf::Class5, QStringLiteral("关注"));
            store.writeText(lf::Class4, QStringLiteral("逾期"));
            store.writeDouble(lf::Balance, 5000);
        }
        // A failed commit fails the test here, before any window opens on a half-written ledger.
        ASSERT_TRUE(store.commitBatch());
    }

    // Each window gets callbacks bound to this fixture; the activation wait uses EXPECT because
    // gtest's ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<LoanEntryWindow> open(int mode)
    {
        EntryHost host;
        host.refresh = [this] { ++refreshes; };
        host.registerVillage = [this] { ++registrations; };
        host.setCurrentRecord = [this](int r) { current = r; };
        host.printGrid = &grid;
        // The mode decides which commit button, title and hint the window shows, as the mode tests
        // check.
        auto w = std::make_unique<LoanEntryWindow>(ctx, mode, state, host);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }

    // A complete new loan typed into the form.
    static void fill(LoanEntryWindow &w, const QString &name, const QString &id)
    {
        // Texts are set without moving the focus, so no leave-box check (duplicate name, account
        // number, date rewriting) runs; the commit command still checks every value when clicked.
        w.box(QStringLiteral("客户名称"))->setText(name);
        w.box(QStringLiteral("客户地址"))->setText(QStringLiteral("柳溪村五组"));
        // A bare six-digit subject, left as typed because this box never loses the focus here.
        w.box(QStringLiteral("会计科目"))->setText(QStringLiteral("123000"));
        w.box(QStringLiteral("借款金额"))->setText(QStringLiteral("30000"));
        w.box(QStringLiteral("借款日期"))->setText(QStringLiteral("20260110"));
        w.box(QStringLiteral("到期日期"))->setText(QStringLiteral("20270110"));
        w.box(QStringLiteral("贷款方式"))->setText(QStringLiteral("担保"));
        w.box(QStringLiteral("客户经理"))->setText(QStringLiteral("王经理"));
        w.box(QStringLiteral("原始利率"))->setText(QStringLiteral("6.5"));
        w.box(QStringLiteral("身份证号"))->setText(id);
        w.box(QStringLiteral("借款用途"))->setText(QStringLiteral("养猪"));
        // Index 0 of 五级 is 正常, the class the add test expects to see kept after an add.
        w.list(QStringLiteral("五级"))->setCurrentIndex(0);
    }

    // Names of all records in store order, with the header's empty name first.
    QStringList names() const
    {
        QStringList out;
        store.scanFields({lf::Name}, [&](int, const std::vector<Value> &v) { out << v[0].text; });
        return out;
    }
    QWidget *focus() const { return QApplication::focusWidget(); }
};

}  // namespace

// --- the form ----------------------------------------------------------------

TEST_F(Entry, EnterWalkRefusesAndDerivesInAddMode)
{
    // One seeded borrower makes recordCount 2, which the account number below is built from.
    seed({QStringLiteral("甲户")});
    auto w = open(entry::Add);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("禾穗簿"));
    EXPECT_TRUE(w->hintLine()->text().contains(QStringLiteral("一路回车吧!")));
    auto b = [&](const char *c) { return w->box(QString::fromUtf8(c)); };

    b("客户名称")->setFocus();
    // An empty name refuses Enter and keeps the focus in the name box.
    enter();
    EXPECT_EQ(focus(), b("客户名称"));  // no name yet
    type(b("客户名称"), QStringLiteral("丙户"));
    enter();
    EXPECT_EQ(focus(), b("客户地址"));
    enter();
    EXPECT_EQ(focus(), b("会计科目"));
    type(b("会计科目"), QStringLiteral("1000"));
    enter();
    EXPECT_EQ(focus(), b("会计科目"));  // needs more than 1000
    b("会计科目")->setText(QStringLiteral("123000"));
    enter();
    EXPECT_EQ(focus(), b("借款金额"));
    // Leaving the box made the subject an account: x 1,000,000 + 2 records.
    EXPECT_EQ(b("会计科目")->text(), QStringLiteral("123000000002"));
    // The caption turns from 会 计 科 目 to 科 目 帐 号 once the box holds an account rather than a
    // subject.
    EXPECT_EQ(w->accountLabel()->text(), QStringLiteral("科 目 帐 号"));
    enter();
    EXPECT_EQ(focus(), b("借款金额"));  // no amount yet
    b("借款金额")->setText(QStringLiteral("5000"));
    enter();
    EXPECT_EQ(focus(), b("借款日期"));
    b("借款日期")->setText(QStringLiteral("20080301"));
    enter();
    EXPECT_EQ(focus(), b("到期日期"));
    EXPECT_EQ(b("借款日期")->text(), QStringLiteral("2008年3月1日"));  // written back on leaving
    // 息止 is the day before the loan date: 2008-03-01 gives 2008-02-29 because 2008 is a leap year.
    EXPECT_EQ(b("息止日期")->text(), QStringLiteral("2008年2月29日"));
    b("到期日期")->setText(QStringLiteral("20080831"));
    enter();
    // Leaving the due date fills 贷款时效 two years later (2008-08-31 gives 2010-08-31) and copies the
    // due date into 展期, where the focus stops.
    EXPECT_EQ(b("贷款时效")->text(), QStringLiteral("2010年8月31日"));
    EXPECT_EQ(b("展期日期")->text(), QStringLiteral("2008年8月31日"));
    EXPECT_EQ(focus(), b("展期日期"));
    enter();
    EXPECT_EQ(focus(), b("息止日期"));
    enter();
    EXPECT_EQ(focus(), b("贷款时效"));  // the release of that Enter does not move on again
    enter();
    EXPECT_EQ(focus(), b("担保时效"));
    enter();
    EXPECT_EQ(focus(), w->list(QStringLiteral("五级")));
    key(focus(), Qt::Key_Up);  // no selection: Up goes down to the first item
    EXPECT_EQ(w->list(QStringLiteral("五级"))->currentText(), QStringLiteral("正常"));
    // A second Up moves to 关注 and a third back to 正常, so Up in this list does not stay on the
    // first item.
    key(focus(), Qt::Key_Up);
    EXPECT_EQ(w->list(QStringLiteral("五级"))->currentText(), QStringLiteral("关注"));
    key(focus(), Qt::Key_Up);
    EXPECT_EQ(w->list(QStringLiteral("五级"))->currentText(), QStringLiteral("正常"));
    enter();
    EXPECT_EQ(focus(), w->list(QStringLiteral("四级")));
    enter();
    EXPECT_EQ(focus(), w->list(QStringLiteral("按揭")));
    enter();
    EXPECT_EQ(focus(), b("原始利率"));
    enter();
    EXPECT_EQ(focus(), w->button(QStringLiteral("利率表")));
    enter();
    EXPECT_EQ(focus(), b("借款用途"));  // not an instalment loan: no repayment method
    enter();
    EXPECT_EQ(focus(), w->button(QStringLiteral("客户相片")));
    enter();
    EXPECT_EQ(focus(), w->button(QStringLiteral("担保相片")));
    enter();
    EXPECT_EQ(focus(), b("贷款方式"));
    // Changing the method to 抵押 and leaving the box fills 担保时效, here 2009年2月28日 for a due date of
    // 2008-08-31.
    b("贷款方式")->setText(QStringLiteral("抵押"));
    enter();
    EXPECT_EQ(b("担保时效")->text(), QStringLiteral("2009年2月28日"));
    EXPECT_EQ(focus(), w->list(QStringLiteral("客户性质")));
    enter();
    // Each of these boxes passes on a single Enter whether or not it holds text.
    for (const char *next : {"贷款种类", "所属行业", "抵债资产", "客户经理", "其他备注", "身份证号"}) {
        EXPECT_EQ(focus(), b(next));
        enter();
    }
    // The release of the Enter that moved into the phone box is not taken.
    EXPECT_EQ(focus(), b("电话号码"));
    enter();
    EXPECT_EQ(focus(), w->button(QStringLiteral("确认添加")));
    // Reaching the add button makes it the default button, so the next Enter on it presses it.
    EXPECT_TRUE(w->button(QStringLiteral("确认添加"))->isDefault());
    // A further Enter presses it: the identity number is still empty.
    enter();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("身份证号是检测黑名单的重要依据,请务必据实填写"));
    // The refusal takes the default off the add button, so a later Enter does not press it again.
    EXPECT_FALSE(w->button(QStringLiteral("确认添加"))->isDefault());
}

// One press of Enter per control over the whole walk, in the mode that
// derives dates and in one where the instalment lists cannot take the focus.
TEST_F(Entry, OneEnterMovesOneStepOverEveryControlOfTheWalk)
{
    seed({QStringLiteral("甲户")});
    const QStringList common{
        QStringLiteral("客户名称"), QStringLiteral("客户地址"), QStringLiteral("会计科目"), QStringLiteral("借款金额"),
        QStringLiteral("借款日期"), QStringLiteral("到期日期"), QStringLiteral("展期日期"), QStringLiteral("息止日期"),
        QStringLiteral("贷款时效"), QStringLiteral("担保时效"), QStringLiteral("五级"),     QStringLiteral("四级"),
        QStringLiteral("按揭"),     QStringLiteral("原始利率"), QStringLiteral("利率表"),   QStringLiteral("借款用途"),
        QStringLiteral("客户相片"), QStringLiteral("担保相片"), QStringLiteral("贷款方式"), QStringLiteral("客户性质"),
        QStringLiteral("贷款种类"), QStringLiteral("所属行业"), QStringLiteral("抵债资产"), QStringLiteral("客户经理"),
        QStringLiteral("其他备注"), QStringLiteral("身份证号"), QStringLiteral("电话号码")};
    // Each walk lists captions in the expected Enter order: the first is focused directly and
    // every later one must take the focus after exactly one enter().
    struct Case {
        int mode;
        QStringList walk;  // from the name box to where the phone box leads
    } cases[] = {
        {entry::Add, common + QStringList{QStringLiteral("确认添加")}},
        {entry::Modify, [&] {  // 按揭 is disabled while modifying
             QStringList w = common;
             w.removeOne(QStringLiteral("按揭"));
             return w + QStringList{QStringLiteral("客户名称")};
         }()},
    };
    for (const Case &c : cases) {
        // Both cases start on record 2, the seeded borrower, which the Modify form is filled from.
        ASSERT_TRUE(store.go(2));
        auto w = open(c.mode);
        // Looks a caption up first as a line box, then as a list, then as a button, since the walk
        // mixes all three.
        auto control = [&](const QString &name) -> QWidget * {
            if (QWidget *b = w->box(name))
                return b;
            if (QWidget *l = w->list(name))
                return l;
            return w->button(name);
        };
        // In Add mode a complete loan is typed so that no refusal holds the focus on the way.
        if (c.mode == entry::Add)
            fill(*w, QStringLiteral("丙户"), QStringLiteral("320583197001011235"));
        else
            w->box(QStringLiteral("会计科目"))->setText(QStringLiteral("123000000002"));
        control(c.walk.first())->setFocus();
        // A held key repeats the press: only the first one moves.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(focus(), &repeat);
        EXPECT_EQ(focus(), control(c.walk.first()));
        for (qsizetype i = 1; i < c.walk.size(); ++i) {
            enter();
            // ASSERT stops the case at the first wrong stop, naming the mode and the control Enter
            // was pressed on.
            ASSERT_EQ(focus(), control(c.walk[i])) << c.mode << " after " << c.walk[i - 1].toStdString();
        }
        EXPECT_TRUE(dialogs.shown.empty()) << c.mode;  // nothing pressed the add button on the way
        // Hidden before the next case opens its own window, so focus() sees only one form.
        w->hide();
    }
}

TEST_F(Entry, AccountNumberNeedsMoreThan100000AndNoAidsInInsertMode)
{
    seed({QStringLiteral("张三"), QStringLiteral("张三1")});
    {
        auto w = open(entry::Add);
        QLineEdit *account = w->box(QStringLiteral("会计科目"));
        // In add mode the subject box takes six characters, against four in lookup mode.
        EXPECT_EQ(account->maxLength(), 6);
        type(account, QStringLiteral("100000"));
        w->box(QStringLiteral("借款金额"))->setFocus();
        // 100000 is not above the bound, so it stays a bare subject and the caption stays 会 计 科 目.
        EXPECT_EQ(account->text(), QStringLiteral("100000"));
        EXPECT_EQ(w->accountLabel()->text(), QStringLiteral("会 计 科 目"));
        type(account, QStringLiteral("100001"));
        w->box(QStringLiteral("借款金额"))->setFocus();
        // 100001 passes: 100001 × 1,000,000 + 3 records (header, 张三, 张三1) gives 100001000003.
        EXPECT_EQ(account->text(), QStringLiteral("100001000003"));

        // Two borrowers 张三 and 张三1: two messages, 张三11 stays in the box.
        type(w->box(QStringLiteral("客户名称")), QStringLiteral("张三"));
        w->box(QStringLiteral("客户地址"))->setFocus();
        EXPECT_EQ(dialogs.texts(),
                  (QStringList{QStringLiteral("资料库中已经有“张三”贷户名称建议填写为:“张三1”或“张三2...”"),
                               QStringLiteral("资料库中已经有“张三1”贷户名称建议填写为:“张三11”或“张三12...”")}));
        // Each suggestion is checked against the ledger again: 张三 suggests 张三1, which exists, so
        // 张三11 is put in the box and the focus is sent back there.
        EXPECT_EQ(w->box(QStringLiteral("客户名称"))->text(), QStringLiteral("张三11"));
        EXPECT_EQ(focus(), w->box(QStringLiteral("客户名称")));
    }
    dialogs.shown.clear();
    // Insert mode places the new loan in front of the current record, here record 2.
    store.go(2);
    auto w = open(entry::Insert);
    type(w->box(QStringLiteral("客户名称")), QStringLiteral("张三"));
    type(w->box(QStringLiteral("会计科目")), QStringLiteral("123000"));
    w->box(QStringLiteral("借款日期"))->setText(QStringLiteral("20080301"));
    w->box(QStringLiteral("借款日期"))->setFocus();
    enter();
    // Insert mode runs none of the add mode's aids: no duplicate-name message, no account number
    // built from the subject, no derived 息止 date.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(w->box(QStringLiteral("客户名称"))->text(), QStringLiteral("张三"));
    EXPECT_EQ(w->box(QStringLiteral("会计科目"))->text(), QStringLiteral("123000"));
    EXPECT_TRUE(w->box(QStringLiteral("息止日期"))->text().isEmpty());
    w->box(QStringLiteral("身份证号"))->setFocus();
    // From the identity box two Enters pass the phone box and wrap to the name box, where add mode
    // would reach the add button.
    enter();
    enter();
    EXPECT_EQ(focus(), w->box(QStringLiteral("客户名称")));  // not the add button
}

TEST_F(Entry, InstalmentFlagShowsTheMethodAndChecksTheDates)
{
    auto w = open(entry::Add);
    QComboBox *mortgage = w->list(QStringLiteral("按揭"));
    QComboBox *method = w->list(QStringLiteral("还款方式"));
    // The repayment method list stays hidden until the loan is flagged 是 for 按揭.
    EXPECT_FALSE(method->isVisible());
    w->box(QStringLiteral("借款日期"))->setText(QStringLiteral("2008年1月31日"));
    w->box(QStringLiteral("到期日期"))->setText(QStringLiteral("2009年1月31日"));
    // Loan and due dates on the same day and month, one year apart, pass without a message.
    pick(mortgage, mortgage->findText(QStringLiteral("是")));
    EXPECT_TRUE(method->isVisible());
    EXPECT_TRUE(dialogs.shown.empty());
    // A due date one day off the anniversary draws the warning on the next pick of 是, and the date
    // is left as typed.
    w->box(QStringLiteral("到期日期"))->setText(QStringLiteral("2009年2月1日"));
    pick(mortgage, mortgage->findText(QStringLiteral("是")));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("请检查贷款到期日期，按揭贷款的到期日应该是对年对月对日"));
    EXPECT_EQ(w->box(QStringLiteral("到期日期"))->text(), QStringLiteral("2009年2月1日"));
    // With the method shown, the rate-table button leads to it.
    w->button(QStringLiteral("利率表"))->setFocus();
    enter();
    EXPECT_EQ(focus(), method);
    // Picking 否 hides the method list again.
    pick(mortgage, mortgage->findText(QStringLiteral("否")));
    EXPECT_FALSE(method->isVisible());
}

TEST_F(Entry, CalendarVillageListPhotosAndRateTable)
{
    auto w = open(entry::Add);
    DateBox *loan = w->dateBox(QStringLiteral("借款日期"));
    // The calendar's selected date is the one the box takes when its down button opens the
    // calendar.
    w->calendar()->setSelectedDate(QDate(2026, 3, 1));
    loan->downButton()->click();
    EXPECT_TRUE(w->calendar()->isVisible());
    // The calendar opens directly under the box, at its left edge.
    EXPECT_EQ(w->calendar()->pos(), QPoint(loan->x(), loan->y() + loan->height()));
    EXPECT_EQ(loan->text(), QStringLiteral("2026年3月1日"));
    // Filling the loan date from the calendar derives 息止 as typing does: 2026-03-01 gives
    // 2026-02-28.
    EXPECT_EQ(w->box(QStringLiteral("息止日期"))->text(), QStringLiteral("2026年2月28日"));
    // A click on a day writes it and derives again; 2024-03-01 gives 2024-02-29 in that leap year.
    emit w->calendar()->clicked(QDate(2024, 3, 1));
    EXPECT_EQ(loan->text(), QStringLiteral("2024年3月1日"));
    EXPECT_EQ(w->box(QStringLiteral("息止日期"))->text(), QStringLiteral("2024年2月29日"));
    // A click on another date box hides the calendar.
    QTest::mouseClick(w->dateBox(QStringLiteral("担保时效")), Qt::LeftButton);
    EXPECT_FALSE(w->calendar()->isVisible());
    DateBox *due = w->dateBox(QStringLiteral("到期日期"));
    due->downButton()->click();
    // For the due date a click derives 贷款时效 two years on: 2027-02-28 gives 2029-02-28.
    emit w->calendar()->clicked(QDate(2027, 2, 28));
    EXPECT_EQ(w->box(QStringLiteral("贷款时效"))->text(), QStringLiteral("2029年2月28日"));
    // The up button hides the calendar too.
    due->upButton()->click();
    EXPECT_FALSE(w->calendar()->isVisible());

    // Village pick list.
    village(QStringLiteral("东山"));
    // 东山 was registered after the window opened, yet the list shows both villages, so the list is
    // not fixed when the window opens.
    w->button(QStringLiteral(".."))->click();
    ASSERT_TRUE(w->villageList()->isVisible());
    ASSERT_EQ(w->villageList()->count(), 2);
    QListWidgetItem *item = w->villageList()->item(1);
    // Clicking an entry puts the village name into the address box and hides the list.
    emit w->villageList()->itemClicked(item);
    EXPECT_EQ(w->box(QStringLiteral("客户地址"))->text(), QStringLiteral("东山"));
    EXPECT_FALSE(w->villageList()->isVisible());

    // Photos: a picture is taken and shown scaled; anything else is refused.
    const QString pic = tmp.filePath(QStringLiteral("a.jpg"));
    const QString junk = tmp.filePath(QStringLiteral("b.jpg"));
    {
        QFile f(pic);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(400, 800));
        QFile g(junk);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(200000, 'x'));
    }
    // The fake file dialog answers three opens in turn: a PNG saved under a .jpg name, 200000
    // bytes that are no image, and an empty name, which stands for a cancelled dialog.
    dialogs.files = {pic, junk, QString()};
    w->button(QStringLiteral("客户相片"))->click();
    // The file's bytes are kept unchanged in the shared state, and the preview is scaled to fit
    // within its label's height.
    EXPECT_EQ(state.photos.customer, pngBytes(400, 800));
    ASSERT_FALSE(w->photoPreview(1)->pixmap().isNull());
    EXPECT_LE(w->photoPreview(1)->pixmap().height(), w->photoPreview(1)->height());
    dialogs.shown.clear();
    w->button(QStringLiteral("客户相片"))->click();
    // The non-image file is refused and the earlier photo stays in the state.
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("所选文件不是图片,请重新选择"));
    EXPECT_EQ(state.photos.customer, pngBytes(400, 800));
    w->button(QStringLiteral("担保相片"))->click();  // cancelled
    EXPECT_TRUE(state.photos.guarantor.isEmpty());

    // The chosen rate table is shown by its file name both on the button and in the rate-table
    // box.
    dialogs.files = {tmp.filePath(QStringLiteral("利率表2"))};
    w->button(QStringLiteral("利率表"))->click();
    EXPECT_EQ(w->button(QStringLiteral("利率表"))->text(), QStringLiteral("利率表2"));
    EXPECT_EQ(w->rateTableBox()->text(), QStringLiteral("利率表2"));
}

TEST_F(Entry, VillageListWithoutVillagesAsksToRegister)
{
    // With pz.ini gone there are no villages, so '..' shows a message instead of the list and
    // calls the host's registerVillage once.
    QFile::remove(dataPath(tmp.path(), QStringLiteral("pz.ini")));
    auto w = open(entry::Add);
    w->button(QStringLiteral(".."))->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("您尚未设置村组名,请先设置好村组名以便用户按村组归类"));
    EXPECT_FALSE(w->villageList()->isVisible());
    EXPECT_EQ(registrations, 1);
}

TEST_F(Entry, ControlsCarryTheirCaptionsForAssistiveTools)
{
    auto w = open(entry::Add);
    // Each of these boxes carries its caption as both accessible name and accessible description.
    for (const char *c : {"客户名称", "借款金额", "借款日期", "息止日期", "会计科目", "身份证号", "其他备注"}) {
        QLineEdit *b = w->box(QString::fromUtf8(c));
        ASSERT_TRUE(b) << c;
        EXPECT_EQ(b->accessibleDescription(), QString::fromUtf8(c));
        EXPECT_EQ(b->accessibleName(), QString::fromUtf8(c));
    }
    EXPECT_EQ(w->list(QStringLiteral("客户性质"))->accessibleDescription(), QStringLiteral("客户性质"));
    EXPECT_EQ(w->button(QStringLiteral("确认添加"))->accessibleName(), QStringLiteral("确认添加"));
    // The buttons that choose the photos and the rate table take a value:
    // they are known by the caption beside them, not by "..".
    for (const char *c : {"客户相片", "担保相片", "利率表"}) {
        QPushButton *b = w->button(QString::fromUtf8(c));
        ASSERT_TRUE(b) << c;
        EXPECT_EQ(b->accessibleName(), QString::fromUtf8(c));
        EXPECT_EQ(b->accessibleDescription(), QString::fromUtf8(c));
    }
    // Add mode hides the modify and lookup buttons.
    EXPECT_FALSE(w->button(QStringLiteral("确认修改"))->isVisible());
    EXPECT_FALSE(w->button(QStringLiteral("查    呀"))->isVisible());

    // Resizing scales the controls and remembers the size under 窗口2.
    const int nameWidth = w->box(QStringLiteral("客户名称"))->width();
    w->resize(w->width() * 2, w->height());
    QApplication::processEvents();
    // After the width is doubled the name box is more than 1.5 times as wide, so controls scale
    // with the window rather than keeping their size.
    EXPECT_GT(w->box(QStringLiteral("客户名称"))->width(), nameWidth * 3 / 2);
    // The frame width is saved in peizi.ini under section 窗口2k, key 窗口2.k.
    IniFile ini(dataPath(tmp.path(), QStringLiteral("peizi.ini")));
    EXPECT_EQ(ini.read(QStringLiteral("窗口2k"), QStringLiteral("窗口2.k"), QString()).toInt(),
              w->frameGeometry().width());
}

// --- adding --------------------------------------------------------------------

TEST_F(Entry, EveryRefusalOfTheAddCommand)
{
    seed({QStringLiteral("甲户")});
    // One blacklist line: a name followed directly by an identity number, ended by CRLF.
    ctx.blacklistText = QStringLiteral("王五320583197001011234\r\n");
    auto w = open(entry::Add);
    dialogs.answers = {false};  // the offer to register the village
    // Each case fills a full loan, changes the identity, name or address, clicks add and expects
    // exactly one message; kept says whether the amount box still holds text afterwards.
    struct Case {
        const char *id;
        const char *name;
        const char *address;
        const char *message;
        bool kept;
    } cases[] = {
        {"", "丙户", "柳溪村", "身份证号是检测黑名单的重要依据,请务必据实填写", true},
        {"320583197001011234", "丙户", "柳溪村", "用户的身份证号已被列入黑名单", true},
        {"320583197001011", "丙户", "柳溪村", "用户的身份证号已被列入黑名单", true},  // a leading part
        {"320583197001011235", "丙户", "东山村", "东山村尚未注册,现在注册吗?", true},  // declined
        {"320583197001011235", "", "柳溪村", "不能没有姓名和金额!", false},
    };
    for (const Case &c : cases) {
        dialogs.shown.clear();
        fill(*w, QString::fromUtf8(c.name), QString::fromUtf8(c.id));
        w->box(QStringLiteral("客户地址"))->setText(QString::fromUtf8(c.address));
        w->button(QStringLiteral("确认添加"))->click();
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.message;
        EXPECT_EQ(dialogs.lastText(), QString::fromUtf8(c.message));
        // Per the kept flags, only the missing-name refusal leaves the amount box empty.
        EXPECT_EQ(!w->box(QStringLiteral("借款金额"))->text().isEmpty(), c.kept) << c.message;
        EXPECT_EQ(w->box(QStringLiteral("贷款方式"))->text(), QStringLiteral("担保"));  // never cleared
    }
    // The last refusal is shown with the title 错误： and the error icon, and it leaves the focus in
    // the name box.
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("错误："));
    EXPECT_EQ(dialogs.shown.back().icon, BoxIcon::Error);
    EXPECT_EQ(focus(), w->box(QStringLiteral("客户名称")));
    // The declined offer never reached the host's registration callback.
    EXPECT_EQ(registrations, 0);
    EXPECT_EQ(store.recordCount(), 2);  // nothing reached the ledger
}

TEST_F(Entry, AnUnregisteredVillageIsOfferedForRegistrationOnTheSpot)
{
    seed({QStringLiteral("甲户")});
    auto w = open(entry::Add);
    fill(*w, QStringLiteral("丙户"), QStringLiteral("320583197001011235"));
    // The address is an unregistered village followed by a group; the question names only 石桥村, not
    // the whole address.
    w->box(QStringLiteral("客户地址"))->setText(QStringLiteral("石桥村五组"));

    // No: nothing is added or registered, the typed values stay, and the focus goes to the address
    // box.
    dialogs.answers = {false};
    w->button(QStringLiteral("确认添加"))->click();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("石桥村尚未注册,现在注册吗?")});
    EXPECT_EQ(store.recordCount(), 2);
    EXPECT_EQ(w->box(QStringLiteral("借款金额"))->text(), QStringLiteral("30000"));  // as typed
    EXPECT_EQ(w->box(QStringLiteral("客户地址"))->text(), QStringLiteral("石桥村五组"));
    EXPECT_EQ(focus(), w->box(QStringLiteral("客户地址")));
    EXPECT_FALSE(IniFile(dataPath(tmp.path(), QStringLiteral("pz.ini"))).sections().contains(QStringLiteral("石桥村")));

    dialogs.shown.clear();
    w->button(QStringLiteral("确认添加"))->click();  // unscripted: 是
    EXPECT_EQ(dialogs.texts(),
              (QStringList{QStringLiteral("石桥村尚未注册,现在注册吗?"), QStringLiteral("添加成功!")}));
    IniFile ini(dataPath(tmp.path(), QStringLiteral("pz.ini")));
    // Yes registers the village in pz.ini as section 石桥村 with yy = 石桥村, then the add goes ahead
    // and the loan becomes record 3.
    EXPECT_EQ(ini.read(QStringLiteral("石桥村"), QStringLiteral("yy")), QStringLiteral("石桥村"));
    ASSERT_EQ(store.recordCount(), 3);
    ASSERT_TRUE(store.go(3));
    EXPECT_EQ(store.readText(lf::Name), QStringLiteral("丙户"));
    EXPECT_EQ(store.readText(lf::Address), QStringLiteral("石桥村五组"));
    EXPECT_EQ(registrations, 0);  // the main window's registration box was not needed
}

// Escape and the close box give up typed content only when the officer
// says so; what the form was given (empty, filled from the record, the
// values kept after an add) is no typed content.
TEST_F(Entry, EscapeOrCloseAsksBeforeDiscardingTypedContent)
{
    seed({QStringLiteral("甲户")});
    const QString ask = QStringLiteral("放弃已填写的内容吗?");
    // Escape is sent to the name box, as a user pressing it there would.
    auto escape = [&](LoanEntryWindow &w) { key(w.box(QStringLiteral("客户名称")), Qt::Key_Escape); };
    {
        auto w = open(entry::Add);
        escape(*w);  // nothing typed
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(dialogs.shown.empty());
    }
    {
        auto w = open(entry::Add);
        type(w->box(QStringLiteral("客户名称")), QStringLiteral("丙户"));
        // No keeps the window open with the typed name in place.
        dialogs.answers = {false};
        escape(*w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(dialogs.texts(), QStringList{ask});
        EXPECT_EQ(w->box(QStringLiteral("客户名称"))->text(), QStringLiteral("丙户"));
        dialogs.answers = {false};
        w->close();  // the close box asks too
        EXPECT_TRUE(w->isVisible());
        escape(*w);  // unscripted: 是
        EXPECT_FALSE(w->isVisible());
        // Each of the three attempts (Escape, close box, Escape) asked once.
        EXPECT_EQ(dialogs.texts(), (QStringList{ask, ask, ask}));
    }
    dialogs.shown.clear();
    {
        // After an add the kept values (方式, 经理, 利率, the lists) are not
        // typed content.
        auto w = open(entry::Add);
        fill(*w, QStringLiteral("丙户"), QStringLiteral("320583197001011235"));
        // After a successful add the form is cleared except for the kept values, which do not
        // count as typed.
        w->button(QStringLiteral("确认添加"))->click();
        ASSERT_EQ(dialogs.lastText(), QStringLiteral("添加成功!"));
        escape(*w);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(dialogs.texts().count(ask), 0);
    }
    {
        ASSERT_TRUE(store.go(2));
        auto w = open(entry::Modify);
        escape(*w);  // shown as stored, nothing changed
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(dialogs.texts().count(ask), 0);
    }
    {
        // Record 2 is still current; a changed phone number is typed content, so Escape asks.
        auto w = open(entry::Modify);
        w->box(QStringLiteral("电话号码"))->setText(QStringLiteral("13900000000"));
        dialogs.answers = {false};
        escape(*w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(dialogs.texts().count(ask), 1);
    }
}

TEST_F(Entry, UnreadableAmountsAndDatesAreRefusedByName)
{
    seed({QStringLiteral("甲户")});
    {
        auto w = open(entry::Add);
        fill(*w, QStringLiteral("丙户"), QStringLiteral("320583197001011235"));
        // A number written with a Chinese unit does not read as a number, so add is refused naming
        // 借款金额, the focus goes to that box, and the other values stay.
        w->box(QStringLiteral("借款金额"))->setText(QStringLiteral("3万"));
        w->button(QStringLiteral("确认添加"))->click();
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("借款金额填写有误,请填入数字"));
        EXPECT_EQ(focus(), w->box(QStringLiteral("借款金额")));
        EXPECT_EQ(w->box(QStringLiteral("客户名称"))->text(), QStringLiteral("丙户"));  // kept
        EXPECT_EQ(store.recordCount(), 2);
    }
    ASSERT_TRUE(store.go(2));
    auto w = open(entry::Modify);
    // An unreadable date refuses the whole modify: the manager typed alongside is not written and
    // ledgerChanged stays false.
    w->box(QStringLiteral("息止日期"))->setText(QStringLiteral("去年年底"));
    w->box(QStringLiteral("客户经理"))->setText(QStringLiteral("李经理"));
    w->button(QStringLiteral("确认修改"))->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("息止日期填写有误,日期请按20260105格式输入"));
    EXPECT_EQ(store.readText(lf::Manager), QString());
    EXPECT_FALSE(state.ledgerChanged);
}

TEST_F(Entry, LongTextsAndNumbersThatAreNotFiniteAreRefusedWithNothingStored)
{
    seed({QStringLiteral("甲户")});
    const QString longName = QStringLiteral("柳溪村农业专业合作社有限公司");  // 28 bytes; 名 holds 20
    // Each case fills a good loan, puts one bad value into one box and clicks add, expecting one
    // message naming the box, the focus in that box and the value kept as typed. Names hold 20
    // bytes (10 Chinese characters), identities 20 characters (21 typed), and notes 60 bytes (31 ×
    // 备 makes 62).
    const struct {
        const char *box;
        QString typed;
        const char *message;
    } cases[] = {
        {"客户名称", longName, "客户名称最多10个汉字(20字节),请缩短"},
        {"身份证号", QStringLiteral("320583197001011234567"), "身份证号最多20个字母或数字,请缩短"},
        {"其他备注", QStringLiteral("备").repeated(31), "其他备注最多30个汉字(60字节),请缩短"},
        {"借款金额", QStringLiteral("inf"), "借款金额填写有误,请填入数字"},
        {"借款金额", QStringLiteral("nan"), "借款金额填写有误,请填入数字"},
        {"借款金额", QStringLiteral("-infinity"), "借款金额填写有误,请填入数字"},
        {"原始利率", QStringLiteral("inf"), "原始利率填写有误,请填入数字"},
    };
    auto w = open(entry::Add);
    for (const auto &c : cases) {
        const QString box = QString::fromUtf8(c.box);
        dialogs.shown.clear();
        fill(*w, QStringLiteral("丙户"), QStringLiteral("320583197001011235"));
        w->box(box)->setText(c.typed);
        w->button(QStringLiteral("确认添加"))->click();
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)}) << c.box;
        EXPECT_EQ(focus(), w->box(box)) << c.box;
        EXPECT_EQ(w->box(box)->text(), c.typed) << c.box;  // kept as typed, to be put right
        // fill does not set 其他备注, so each bad value is cleared to keep it out of the next case.
        w->box(box)->clear();
    }
    EXPECT_EQ(store.recordCount(), 2);  // nothing reached the ledger

    // A name that fits is stored whole, so typing it again is a repeat.
    fill(*w, QStringLiteral("柳溪村农业专业合作社"), QStringLiteral("320583197001011235"));
    w->button(QStringLiteral("确认添加"))->click();
    ASSERT_EQ(dialogs.lastText(), QStringLiteral("添加成功!"));
    ASSERT_TRUE(store.go(3));
    EXPECT_EQ(store.readText(lf::Name), QStringLiteral("柳溪村农业专业合作社"));
    w->box(QStringLiteral("客户名称"))->setText(QStringLiteral("柳溪村农业专业合作社"));
    // Entering and leaving the name box runs the duplicate check against the stored name, which
    // matches only because the name was stored whole.
    w->box(QStringLiteral("客户名称"))->setFocus();
    w->box(QStringLiteral("客户地址"))->setFocus();
    EXPECT_EQ(dialogs.lastText(), duplicateNameMessage(QStringLiteral("柳溪村农业专业合作社")));

    // Modifying refuses the same way and leaves the record as it was.
    w.reset();
    ASSERT_TRUE(store.go(2));
    auto m = open(entry::Modify);
    m->box(QStringLiteral("客户名称"))->setText(longName);
    m->box(QStringLiteral("借款金额"))->setText(QStringLiteral("nan"));
    // With both a long name and nan, the amount is reported first; only once it reads is the
    // name's length refused.
    m->button(QStringLiteral("确认修改"))->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("借款金额填写有误,请填入数字"));
    m->box(QStringLiteral("借款金额"))->setText(QStringLiteral("6000"));
    m->button(QStringLiteral("确认修改"))->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("客户名称最多10个汉字(20字节),请缩短"));
    // The record keeps its name, and its balance stays 5000 although 6000 was typed into the
    // amount box.
    EXPECT_EQ(store.readText(lf::Name), QStringLiteral("甲户"));
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Balance), 5000.0);
    EXPECT_FALSE(state.ledgerChanged);
}

TEST_F(Entry, EveryAcceptedDateFormGivesTheSameStoredDate)
{
    auto w = open(entry::Add);
    auto b = [&](const char *c) { return w->box(QString::fromUtf8(c)); };
    // Six spellings of one date: plain digits, dashes with and without zero padding, dots, slashes
    // and the written form.
    const char *forms[] = {"20260105", "2026-1-5", "2026-01-05", "2026.1.5", "2026/1/5", "2026年1月5日"};
    // Record 1 is the header; each add appends, so the n-th add lands on record n + 1, and the
    // names carry the counter to avoid the duplicate-name check.
    int record = 1;
    for (const char *form : forms) {
        SCOPED_TRACE(form);
        fill(*w, QStringLiteral("丙户%1").arg(record), QStringLiteral("320583197001011235"));
        type(b("借款日期"), QString::fromUtf8(form));
        enter();
        EXPECT_EQ(focus(), b("到期日期"));
        EXPECT_EQ(b("借款日期")->text(), QStringLiteral("2026年1月5日"));
        EXPECT_EQ(b("息止日期")->text(), QStringLiteral("2026年1月4日"));
        w->button(QStringLiteral("确认添加"))->click();
        ASSERT_EQ(dialogs.lastText(), QStringLiteral("添加成功!"));
        ASSERT_TRUE(store.go(++record));
        // Stored as dates rather than text, with 息止 as the day before, 2026-01-04.
        EXPECT_EQ(store.readDate(lf::LoanDate), makeDate(2026, 1, 5));
        EXPECT_EQ(store.readDate(lf::SettledTo), makeDate(2026, 1, 4));
    }
}

TEST_F(Entry, MistypedDateIsRefusedBeforeAnythingIsDerived)
{
    auto w = open(entry::Add);
    auto b = [&](const char *c) { return w->box(QString::fromUtf8(c)); };
    // An impossible day, a space separator, no year, mixed separators and words are all refused
    // the same way.
    for (const char *typed : {"2026-1-32", "2026 1 5", "1.5", "2026-1/5", "明年"}) {
        SCOPED_TRACE(typed);
        dialogs.shown.clear();
        // Enter: the message, and neither the next box nor a derived date.
        type(b("借款日期"), QString::fromUtf8(typed));
        enter();
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("日期请按20260105格式输入")});
        EXPECT_EQ(focus(), b("借款日期"));
        EXPECT_TRUE(b("息止日期")->text().isEmpty());
        b("借款日期")->clear();
        // Enter in the due date, whose release the next box would answer.
        dialogs.shown.clear();
        type(b("到期日期"), QString::fromUtf8(typed));
        enter();
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("日期请按20260105格式输入")});
        EXPECT_EQ(focus(), b("到期日期"));
        EXPECT_TRUE(b("贷款时效")->text().isEmpty());
        EXPECT_TRUE(b("展期日期")->text().isEmpty());
        // Leaving the box for another one: the message, and back.
        dialogs.shown.clear();
        // Moving out with Tab shows the message and brings the focus back; the return is waited
        // for rather than checked at once.
        b("担保时效")->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("日期请按20260105格式输入")});
        HSB_WAIT_EQ(focus(), static_cast<QWidget *>(b("到期日期")));
        b("到期日期")->clear();
    }
    // An empty date box may be left and passed with Enter.
    dialogs.shown.clear();
    b("借款日期")->setFocus();
    enter();
    EXPECT_EQ(focus(), b("到期日期"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Entry, ModifyKeepsAClassTheListDoesNotOffer)
{
    seed({QStringLiteral("甲户"), kLast});
    ASSERT_TRUE(store.go(2));
    // Classes and a nature that are not among the lists' items are written to record 2 before the
    // form opens.
    ASSERT_TRUE(store.writeText(lf::Class5, QStringLiteral("损失")));
    ASSERT_TRUE(store.writeText(lf::Class4, QStringLiteral("不良")));
    ASSERT_TRUE(store.writeText(lf::Nature, QStringLiteral("农户")));
    auto w = open(entry::Modify);
    QComboBox *five = w->list(QStringLiteral("五级"));
    QComboBox *four = w->list(QStringLiteral("四级"));
    QComboBox *nature = w->list(QStringLiteral("客户性质"));
    // The form still shows the stored values, not the lists' first items.
    EXPECT_EQ(five->currentText(), QStringLiteral("损失"));
    EXPECT_EQ(four->currentText(), QStringLiteral("不良"));
    EXPECT_EQ(nature->currentText(), QStringLiteral("农户"));

    // Only the phone number is put right: the classes stay as they were.
    w->box(QStringLiteral("电话号码"))->setText(QStringLiteral("13800000000"));
    w->button(QStringLiteral("确认修改"))->click();
    ASSERT_EQ(dialogs.lastText(), QStringLiteral("修改成功!"));
    EXPECT_EQ(store.readText(lf::Phone), QStringLiteral("13800000000"));
    EXPECT_EQ(store.readText(lf::Class5), QStringLiteral("损失"));
    EXPECT_EQ(store.readText(lf::Class4), QStringLiteral("不良"));
    EXPECT_EQ(store.readText(lf::Nature), QStringLiteral("农户"));

    // Picking another item writes it.
    five->setCurrentIndex(five->findText(QStringLiteral("可疑")));
    w->button(QStringLiteral("确认修改"))->click();
    EXPECT_EQ(store.readText(lf::Class5), QStringLiteral("可疑"));

    // The next borrower's classes are offered ones: no extra item is left.
    w->button(QStringLiteral("后一户"))->click();
    // After moving on, the lists hold only their offered items again: four classes each and two
    // natures. The next borrower has no nature, so none is selected.
    EXPECT_EQ(five->count(), 4);
    EXPECT_EQ(four->count(), 4);
    EXPECT_EQ(nature->count(), 2);
    EXPECT_EQ(five->currentText(), QStringLiteral("关注"));
    EXPECT_EQ(nature->currentIndex(), -1);
}

TEST_F(Entry, AStoreErrorIsShownAndTheLedgerStaysAsItWas)
{
    seed({QStringLiteral("甲户")});
    // Another program holds the ledger's write lock.
    store.closeAll();
    const QString file = dataPath(tmp.path(), QStringLiteral("hszb.kbt"));
    // Both stores open the same file; the second starts a batch and so holds the write lock while
    // the form tries to insert.
    ASSERT_TRUE(store.open(file, QStringLiteral("hszb"), false, ledgerPassword()));
    RecordStore other;
    ASSERT_TRUE(other.open(file, QStringLiteral("hszb"), false, ledgerPassword()));
    ASSERT_TRUE(other.beginBatch());
    ASSERT_TRUE(store.go(2));
    auto w = open(entry::Insert);
    fill(*w, QStringLiteral("丙户"), QStringLiteral("320583197001011235"));
    w->button(QStringLiteral("确认添加"))->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("添加失败，资料库未作改动，请重试"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("错误："));
    // Rolled back and closed so the check reads the ledger as it was: the header and 甲户 only.
    other.rollbackBatch();
    other.closeAll();
    EXPECT_EQ(names(), (QStringList{QString(), QStringLiteral("甲户")}));
}

TEST_F(Entry, AddSavesClearsAndKeepsTheRepeatedValues)
{
    seed({QStringLiteral("甲户")});
    // A unit name is put in front of the window title.
    ctx.unitName = QStringLiteral("柳溪信用社");
    auto w = open(entry::Add);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("柳溪信用社禾穗簿"));
    // A guarantor photo placed in the shared state before the add is stored in Photo2, and the
    // state's photos are emptied afterwards.
    state.photos.guarantor = QByteArray("guarantor picture");
    fill(*w, QStringLiteral("丙户"), QStringLiteral("320583197001011235"));
    w->box(QStringLiteral("借款日期"))->setText(QStringLiteral("20260110"));
    w->button(QStringLiteral("确认添加"))->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("添加成功!"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("恭喜："));
    EXPECT_EQ(names(), (QStringList{QString(), QStringLiteral("甲户"), QStringLiteral("丙户")}));
    ASSERT_TRUE(store.go(3));
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Original), 30000.0);
    EXPECT_EQ(store.readDate(lf::LoanDate), makeDate(2026, 1, 10));
    // The mortgage flag, left alone, is stored as 否.
    EXPECT_EQ(store.readText(lf::Mortgage), QStringLiteral("否"));
    EXPECT_EQ(store.readBytes(lf::Photo2), QByteArray("guarantor picture"));
    EXPECT_TRUE(state.photos.empty());
    ASSERT_TRUE(store.go(1));
    // The add stamps the header record with the fake clock's time.
    EXPECT_EQ(store.readDate(lf::DayInterestAt), makeDateTime(2026, 12, 13, 9, 30, 0));
    for (const char *c : {"客户名称", "借款金额", "借款日期", "身份证号", "借款用途", "会计科目"})
        EXPECT_TRUE(w->box(QString::fromUtf8(c))->text().isEmpty()) << c;
    // Manager, rate and the class list keep their values for the next loan; the window stays open
    // and the host is not asked to refresh.
    EXPECT_EQ(w->box(QStringLiteral("客户经理"))->text(), QStringLiteral("王经理"));
    EXPECT_EQ(w->box(QStringLiteral("原始利率"))->text(), QStringLiteral("6.5"));
    EXPECT_EQ(w->list(QStringLiteral("五级"))->currentText(), QStringLiteral("正常"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(refreshes, 0);
}

TEST_F(Entry, AutomaticPrintingPrintsTheVoucherAndCloses)
{
    // With this flag set, the add prints a voucher and closes instead of reporting success.
    ctx.autoPrintFlag = 3;
    auto w = open(entry::Add);
    fill(*w, QStringLiteral("丙户"), QStringLiteral("320583197001011235"));
    w->button(QStringLiteral("确认添加"))->click();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();  // no "添加成功!"
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_TRUE(printer.jobs[0].painted);
    // The voucher is laid out in the fixture's grid: row 3 holds borrower and purpose, row 1 the
    // clock's date, row 4 amount and rate, row 5 the due date.
    const CellStore &c = grid.cells();
    EXPECT_EQ(c.text(3, 1), QStringLiteral("借款人"));
    EXPECT_EQ(c.text(3, 2), QStringLiteral("丙户"));
    EXPECT_EQ(c.text(3, 6), QStringLiteral("养猪"));
    EXPECT_EQ(c.text(1, 3), QStringLiteral("2026年12月13日"));
    EXPECT_EQ(c.text(4, 2), QStringLiteral("30000"));
    EXPECT_EQ(c.text(4, 6), QStringLiteral("6.5"));
    EXPECT_EQ(c.text(5, 2), QStringLiteral("2027年1月10日"));
    EXPECT_EQ(hsb::test::textsCutOff(grid), QStringList());  // every date prints whole
    // Header plus the new loan: the add still reached the ledger before printing.
    EXPECT_EQ(store.recordCount(), 2);
}

// --- modify, delete, navigation ---------------------------------------------

TEST_F(Entry, NavigationStopsAtTheEnds)
{
    seed({QStringLiteral("甲户"), QStringLiteral("中户"), kLast});
    ASSERT_TRUE(store.go(2));
    auto w = open(entry::Modify);
    // The title names the borrower being modified.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("您将要修改的是“甲户”的信息"));
    EXPECT_EQ(w->accountLabel()->text(), QStringLiteral("科 目 帐 号"));
    // On the first borrower 前一户 is disabled, and 按揭 cannot be changed in modify mode.
    EXPECT_FALSE(w->button(QStringLiteral("前一户"))->isEnabled());
    EXPECT_TRUE(w->button(QStringLiteral("后一户"))->isEnabled());
    EXPECT_FALSE(w->list(QStringLiteral("按揭"))->isEnabled());
    EXPECT_EQ(w->list(QStringLiteral("五级"))->currentText(), QStringLiteral("关注"));
    // The amount box shows the seeded balance, 5000.
    EXPECT_EQ(w->box(QStringLiteral("借款金额"))->text(), QStringLiteral("5000"));
    w->button(QStringLiteral("后一户"))->click();
    w->button(QStringLiteral("后一户"))->click();
    EXPECT_EQ(w->box(QStringLiteral("客户名称"))->text(), kLast);
    // Each move reports the record to the host, so after two moves from record 2 the main window
    // would return to record 4, the last.
    EXPECT_EQ(current, 4);
    EXPECT_FALSE(w->button(QStringLiteral("后一户"))->isEnabled());
    EXPECT_TRUE(w->button(QStringLiteral("前一户"))->isEnabled());
    w->button(QStringLiteral("前一户"))->click();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("您将要修改的是“中户”的信息"));
    EXPECT_TRUE(w->button(QStringLiteral("后一户"))->isEnabled());
}

TEST_F(Entry, ModifyKeepsWhatTheFormDoesNotShow)
{
    seed({QStringLiteral("甲户"), kLast});
    ASSERT_TRUE(store.go(3));
    auto w = open(entry::Modify);
    w->box(QStringLiteral("客户经理"))->setText(QStringLiteral("李经理"));
    w->box(QStringLiteral("到期日期"))->setText(QStringLiteral("20281231"));
    w->box(QStringLiteral("客户地址"))->setText(QStringLiteral("东山村"));
    // An unregistered village refuses the modify with its own message, calls the host's
    // registration once and writes nothing.
    w->button(QStringLiteral("确认修改"))->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("检测到即将修改的用户所在村名没有被注册，请先注册好村名或重新填写地址"));
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(store.readText(lf::Manager), QString());

    w->box(QStringLiteral("客户地址"))->setText(QStringLiteral("柳溪村"));
    w->button(QStringLiteral("确认修改"))->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("修改成功!"));
    // A successful modify sets ledgerChanged and leaves the store on the same record.
    EXPECT_TRUE(state.ledgerChanged);
    EXPECT_EQ(store.recordNumber(), 3);
    EXPECT_EQ(store.readText(lf::Manager), QStringLiteral("李经理"));
    EXPECT_EQ(store.readDate(lf::DueDate), makeDate(2028, 12, 31));
    // Fields the form does not show keep their seeded values.
    EXPECT_EQ(store.readText(lf::RepayMemo), QStringLiteral("还款记录") + kLast);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::YearPrincipal), 300.0);
    EXPECT_EQ(store.readText(lf::Notes), QStringLiteral("调查笔记"));
    EXPECT_EQ(store.readText(lf::Mortgage), QStringLiteral("是"));
    EXPECT_EQ(store.readText(lf::RepayMethod), QStringLiteral("等额本息"));
    EXPECT_EQ(store.readText(lf::InstalmentPaid), QStringLiteral("2026年5月1日"));
    EXPECT_EQ(store.readBytes(lf::Photo1), QByteArray("stored photo"));

    // Back to the main window: the last change is stamped.
    clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 5)));
    // Returning refreshes the host, clears ledgerChanged, hands back record 3 as current and
    // stamps the header with the new clock time, 10:05.
    w->button(QStringLiteral("回主窗口"))->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(state.ledgerChanged);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(store.recordNumber(), 3);
    ASSERT_TRUE(store.go(1));
    EXPECT_EQ(store.readDate(lf::DayInterestAt), makeDateTime(2026, 12, 13, 10, 5, 0));
}

TEST_F(Entry, DeleteAsksThenRemovesAtOnce)
{
    seed({QStringLiteral("甲户"), kLast});
    ASSERT_TRUE(store.go(3));
    {
        auto w = open(entry::Delete);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("您将要删除的是“乙户”的信息"));
        EXPECT_EQ(w->hintLine()->text(), QStringLiteral("         是你要删的贷户吗? "));
        // No brings a warning question, then a reassurance under its own title, and the window
        // closes with a refresh; nothing is removed.
        dialogs.answers = {false};
        w->button(QStringLiteral("确认删除"))->click();
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("真的要删?"));
        EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("警告："));
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("没有删除"));
        EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("请放心："));
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(store.recordCount(), 3);
    }
    dialogs.shown.clear();
    ASSERT_TRUE(store.go(3));
    auto w = open(entry::Delete);
    // The unscripted answer is yes: the borrower is removed at once, the store goes to the header
    // record, which is stamped with the clock time, and the host refreshes again.
    w->button(QStringLiteral("确认删除"))->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("已删除!"));
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("告知："));
    EXPECT_EQ(names(), (QStringList{QString(), QStringLiteral("甲户")}));
    EXPECT_EQ(store.recordNumber(), 1);
    EXPECT_EQ(store.readDate(lf::DayInterestAt), makeDateTime(2026, 12, 13, 9, 30, 0));
    EXPECT_EQ(refreshes, 2);
}

TEST_F(Entry, LookupMaskShowsItsHintOnly)
{
    auto w = open(entry::Lookup);
    EXPECT_EQ(w->hintLine()->text(), QStringLiteral("    一次只能查一项哟＾＿＾日期输入请按20080808格式"));
    EXPECT_GE(w->hintLine()->height(), 240);  // 240 at the design size
    EXPECT_TRUE(w->button(QStringLiteral("查    呀"))->isVisible());
    for (const char *c : {"确认添加", "确认修改", "确认删除", "前一户", "后一户"})
        EXPECT_FALSE(w->button(QString::fromUtf8(c))->isVisible()) << c;
    // The subject box takes four characters in lookup mode.
    EXPECT_EQ(w->box(QStringLiteral("会计科目"))->maxLength(), 4);
    w->box(QStringLiteral("到期日期"))->setText(QStringLiteral("2008"));
    w->box(QStringLiteral("到期日期"))->setFocus();
    w->box(QStringLiteral("客户名称"))->setFocus();
    // A partial date is left as typed when the box is left: lookup mode neither rewrites nor
    // refuses it.
    EXPECT_EQ(w->box(QStringLiteral("到期日期"))->text(), QStringLiteral("2008"));
}

// --- through the main window's menus ------------------------------------------

namespace {

// Adds a real MainWindow on the same context, whose menus open the entry and reclassification
// windows modally.
class Menus : public Entry {
protected:
    std::unique_ptr<MainWindow> main;

    void startMain()
    {
        // The fixture's store is closed before the main window starts on the same context, and
        // starting must succeed.
        store.closeAll();
        main = std::make_unique<MainWindow>(ctx);
        ASSERT_TRUE(main->startedOk());
    }
    // The main window is shut down before it is destroyed.
    void TearDown() override
    {
        if (main)
            main->shutdown();
        main.reset();
    }
    // Runs the menu item; `drive` gets the modal window it opens (or null).
    template <typename W>
    void run(const QString &path, const std::function<void(W *)> &drive)
    {
        // A menu path names the action; it must exist and be enabled before it is triggered.
        QAction *a = main->action(path);
        ASSERT_TRUE(a) << path.toStdString();
        ASSERT_TRUE(a->isEnabled()) << path.toStdString();
        // `drive` gets the window, or nullptr when the command opened none.
        if (!test::runModal<W>([a] { a->trigger(); }, [&](W &w) { drive(&w); }))
            drive(nullptr);
    }
};

}  // namespace

TEST_F(Menus, InsertGoesInFrontOfTheChosenBorrower)
{
    seed({QStringLiteral("甲户"), QStringLiteral("中户"), kLast});
    startMain();
    // The item search is enabled once the main window has started.
    EXPECT_TRUE(main->action(QStringLiteral("&Q.其他功能/&W.项目查找"))->isEnabled());
    ASSERT_TRUE(store.go(3));
    // Record 3 is 中户; the question names it, and No opens no window.
    dialogs.answers = {false};
    run<LoanEntryWindow>(QStringLiteral("右健/插入贷户"), [&](LoanEntryWindow *w) { EXPECT_FALSE(w); });
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("当前客户是 中户 您想在此客户前面插入客户吗?"));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("提醒询问："));

    dialogs.shown.clear();
    ASSERT_TRUE(store.go(3));
    run<LoanEntryWindow>(QStringLiteral("右健/插入贷户"), [&](LoanEntryWindow *w) {
        ASSERT_TRUE(w);
        // Yes opens the form in insert mode; the new loan goes in front of 中户, which moves to
        // record 4 with its fields.
        EXPECT_EQ(w->mode(), entry::Insert);
        fill(*w, QStringLiteral("新户"), QStringLiteral("320583197001011235"));
        w->button(QStringLiteral("确认添加"))->click();
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("添加成功!"));
        w->button(QStringLiteral("回主窗口"))->click();
    });
    EXPECT_EQ(names(), (QStringList{QString(), QStringLiteral("甲户"), QStringLiteral("新户"), QStringLiteral("中户"),
                                    kLast}));
    ASSERT_TRUE(store.go(4));
    EXPECT_EQ(store.readText(lf::RepayMemo), QStringLiteral("还款记录中户"));
    // The store is back on the ledger's alias after the command.
    EXPECT_EQ(store.currentAlias(), QStringLiteral("hszb"));

    // While a list is shown, Yes only returns to the ledger.
    main->view().showing = Showing::List;
    dialogs.shown.clear();
    run<LoanEntryWindow>(QStringLiteral("右健/插入贷户"), [&](LoanEntryWindow *w) { EXPECT_FALSE(w); });
    EXPECT_EQ(main->view().showing, Showing::Ledger);
    EXPECT_EQ(store.recordCount(), 5);
}

TEST_F(Menus, NewLoanModifyAndDeleteOpenTheFormInTheirModes)
{
    seed({QStringLiteral("甲户"), kLast});
    startMain();
    ctx.blacklistText.clear();
    run<LoanEntryWindow>(QStringLiteral("&F.贷款发放/&X.新放贷款"), [&](LoanEntryWindow *w) {
        ASSERT_TRUE(w);
        EXPECT_EQ(w->mode(), entry::Add);
        EXPECT_TRUE(w->button(QStringLiteral("确认添加"))->isVisible());
    });
    // Record 3 is kLast, which the modify form is filled from.
    ASSERT_TRUE(store.go(3));
    run<LoanEntryWindow>(QStringLiteral("右健/修改资料"), [&](LoanEntryWindow *w) {
        ASSERT_TRUE(w);
        EXPECT_EQ(w->mode(), entry::Modify);
        EXPECT_EQ(w->box(QStringLiteral("客户名称"))->text(), kLast);
    });
    ASSERT_TRUE(store.go(2));
    // Deleting record 2 through the menu, with the unscripted yes, removes 甲户.
    run<LoanEntryWindow>(QStringLiteral("&F.贷款发放/&Z.删除贷款"), [&](LoanEntryWindow *w) {
        ASSERT_TRUE(w);
        EXPECT_EQ(w->mode(), entry::Delete);
        w->button(QStringLiteral("确认删除"))->click();
    });
    EXPECT_EQ(names(), (QStringList{QString(), kLast}));
    EXPECT_EQ(store.currentAlias(), QStringLiteral("hszb"));
    // On the header record there is no borrower to modify.
    ASSERT_TRUE(store.go(1));
    dialogs.shown.clear();
    run<LoanEntryWindow>(QStringLiteral("&F.贷款发放/&I.修改贷款/单笔修改"),
                         [&](LoanEntryWindow *w) { EXPECT_FALSE(w); });
    // The single modify opens no window and asks for a borrower to be chosen first.
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("请先选中一户贷户"));
}

TEST_F(Menus, ReclassificationCountsAndReturnsToTheLedger)
{
    seed({QStringLiteral("甲户"), QStringLiteral("中户"), kLast});
    // Record 3 (中户) is moved from 逾期 to 呆滞, so only records 2 and 4 match 逾期 below.
    ASSERT_TRUE(store.go(3));
    store.writeText(lf::Class4, QStringLiteral("呆滞"));
    startMain();
    run<ReclassifyWindow>(QStringLiteral("&F.贷款发放/&I.修改贷款/多笔修改"), [&](ReclassifyWindow *w) {
        ASSERT_TRUE(w);
        w->class4List()->setCurrentIndex(w->class4List()->findText(QStringLiteral("逾期")));
        w->newClass5List()->setCurrentIndex(w->newClass5List()->findText(QStringLiteral("次级")));
        // Class 5 of every 逾期 loan becomes 次级: two records change and 中户 keeps 关注.
        w->class5Button()->click();
    });
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("修改成功2笔"));
    for (int no : {2, 4}) {
        ASSERT_TRUE(store.go(no));
        EXPECT_EQ(store.readText(lf::Class5), QStringLiteral("次级"));
    }
    ASSERT_TRUE(store.go(3));
    EXPECT_EQ(store.readText(lf::Class5), QStringLiteral("关注"));

    run<ReclassifyWindow>(QStringLiteral("&F.贷款发放/&I.修改贷款/多笔修改"), [&](ReclassifyWindow *w) {
        ASSERT_TRUE(w);
        // A manager no record has changes nothing, reported as 0.
        w->managerBox()->setText(QStringLiteral("没有这个人"));
        w->newManagerBox()->setText(QStringLiteral("新人"));
        w->managerButton()->click();
    });
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("修改成功0笔"));

    // A new manager name longer than 管 holds is refused once, before the
    // walk, and the window stays open for it to be shortened.
    run<ReclassifyWindow>(QStringLiteral("&F.贷款发放/&I.修改贷款/多笔修改"), [&](ReclassifyWindow *w) {
        ASSERT_TRUE(w);
        dialogs.shown.clear();
        // Thirteen Chinese characters make 26 bytes, over the 20 the field holds.
        w->newManagerBox()->setText(QStringLiteral("柳溪村信贷组王经理兼任组长"));
        w->managerButton()->click();
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("管户员最多10个汉字(20字节),请缩短")});
        EXPECT_TRUE(w->isVisible());
    });
    ASSERT_TRUE(store.go(2));
    // The refused run wrote nothing to record 2.
    EXPECT_EQ(store.readText(lf::Manager), QString());

    // Emptying the four-level class of every 逾期 loan.
    run<ReclassifyWindow>(QStringLiteral("&F.贷款发放/&I.修改贷款/多笔修改"), [&](ReclassifyWindow *w) {
        ASSERT_TRUE(w);
        // With only the 逾期 selection and no new class 4 chosen, the class-4 button empties class 4
        // of the matching loans.
        w->class4List()->setCurrentIndex(w->class4List()->findText(QStringLiteral("逾期")));
        w->class4Button()->click();
    });
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("修改成功2笔"));
    ASSERT_TRUE(store.go(2));
    EXPECT_EQ(store.readText(lf::Class4), QString());
    EXPECT_EQ(store.currentAlias(), QStringLiteral("hszb"));
}

TEST_F(Menus, BlacklistImportThenAddThenARefusedLoan)
{
    seed({QStringLiteral("甲户"), kLast});
    startMain();
    ASSERT_TRUE(store.go(3));
    // The fake file dialog returns this file for the import.
    const QString list = tmp.filePath(QStringLiteral("黑名单.txt"));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // GB18030, as a text file written on the office's old computer.
        f.write(QByteArray("\xcd\xf5\xce\xe5" "320583197001011234\r\n"
                           "\xc0\xee\xc1\xf9" "320583197001015678\r\n"
                           "ABC12345678-9\r\n"));
    }
    dialogs.files = {list};
    // Import first shows a dialog titled with the instruction, then reports success.
    run<QWidget>(QStringLiteral("&Y.程序运行/&D.加黑名单/&2.导入"), [](QWidget *) {});
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("请先将黑名单写入文本文档"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("导入黑名单成功"));
    // The add command reads one line from the fake input box.
    dialogs.inputs = {QStringLiteral("赵七320583198001010000")};
    run<QWidget>(QStringLiteral("&Y.程序运行/&D.加黑名单/&1.添加"), [](QWidget *) {});
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("赵七320583198001010000添加黑名单成功"));
    // The whole expected text: three lines, an empty line, then the added entry, each ended by
    // CRLF.
    const QString expected = QStringLiteral("王五320583197001011234\r\n李六320583197001015678\r\nABC12345678-9\r\n\r\n"
                                            "赵七320583198001010000\r\n");
    EXPECT_EQ(ctx.blacklistText, expected);
    EXPECT_EQ(store.recordNumber(), 3);
    ASSERT_TRUE(store.go(1));
    // The same text is kept in the header record's notes, and the store returned to record 3 after
    // the commands.
    EXPECT_EQ(store.readText(lf::Notes), expected);

    // A cancelled input box and an empty file change nothing.
    const QString empty = tmp.filePath(QStringLiteral("空.txt"));
    QFile(empty).open(QIODevice::WriteOnly);
    dialogs.shown.clear();
    dialogs.files = {empty};
    run<QWidget>(QStringLiteral("&Y.程序运行/&D.加黑名单/&2.导入"), [](QWidget *) {});
    run<QWidget>(QStringLiteral("&Y.程序运行/&D.加黑名单/&1.添加"), [](QWidget *) {});
    EXPECT_EQ(dialogs.shown.size(), 2u);  // the two dialogs, no message
    EXPECT_EQ(ctx.blacklistText, expected);

    ASSERT_TRUE(store.go(2));
    dialogs.shown.clear();
    run<LoanEntryWindow>(QStringLiteral("&F.贷款发放/&X.新放贷款"), [&](LoanEntryWindow *w) {
        ASSERT_TRUE(w);
        fill(*w, QStringLiteral("丙户"), QStringLiteral("320583198001010000"));
        w->button(QStringLiteral("确认添加"))->click();
        // The identity just added to the blacklist is refused; one that differs only in its last
        // digit is accepted next.
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("用户的身份证号已被列入黑名单"));
        fill(*w, QStringLiteral("丙户"), QStringLiteral("320583198001010001"));
        w->button(QStringLiteral("确认添加"))->click();
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("添加成功!"));
    });
    // Header, two seeded borrowers and the new loan.
    EXPECT_EQ(store.recordCount(), 4);
}
