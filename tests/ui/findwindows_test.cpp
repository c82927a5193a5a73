// The survey-notes window and the query windows, driven through their
// widgets over a small ledger, from the main window's menu where the
// command is wired.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/context.h"
#include "app/ui/loginwindow.h"
#include "find/ui/noteswindow.h"
#include "core/keys.h"
#include "find/ui/find_wiring.h"
#include "find/ui/lookupform.h"
#include "find/ui/querywindows.h"
#include "grid/ui/gridview.h"
#include "lists/ui/listwindow.h"
#include "records/ui/loanentrywindow.h"
#include "find/queries.h"
#include "mainwin/ui/mainwindow.h"
#include "programrun.h"
#include "store/ledger.h"
#include "modal.h"

using namespace hsb;
using hsb::test::whenModal;

namespace {

// Reads a literal as UTF-8, so the Chinese texts written in these tests compare equal to the
// QStrings the windows show and the store returns.
QString u(const char *s) { return QString::fromUtf8(s); }

// Runs the whole program through ProgramRun with the clock moved to 15:00 on its fixed day, so
// notes get that day's date and the main window's title shows that hour.
class FindWindows : public hsb::test::ProgramRun {
protected:
    // Set in the constructor so that every run of a test, and every note it writes, sees 15:00;
    // the title check in the first test expects "15时".
    FindWindows() { clock.set(QDateTime(QDate(2026, 12, 13), QTime(15, 0))); }

    // Starts the program over a ledger holding these loans (records 2 on).
    void start(const std::vector<std::function<void(RecordStore &)>> &loans)
    {
        // The first run's login creates the ledger in the temporary folder. Each fill then writes
        // into a record added after the header record 1, so the first loan becomes record 2.
        fresh();
        login();
        for (const auto &fill : loans) {
            // The fill writes through the store without moving, so addBlank must leave the new
            // record current.
            ASSERT_TRUE(store->addBlank());
            fill(*store);
        }
        // The main window is closed and a second run is started over the same folder. The
        // logged-in window then sees the loans as stored data, for example in the name box that
        // pickBorrower uses.
        main->close();
        main.reset();
        fresh();
        login();
    }

    // Copies the literal pointers into the filler. The balance is always 5000, and notes default
    // to empty, so an empty note text is written too.
    static std::function<void(RecordStore &)> loan(const char *name, const char *address, const char *notes = "")
    {
        return [=](RecordStore &s) {
            s.writeText(lf::Name, u(name));
            s.writeText(lf::Address, u(address));
            s.writeDouble(lf::Balance, 5000);
            s.writeText(lf::Notes, u(notes));
        };
    }

    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is emitted by hand to make the main window move to that borrower.
    void pickBorrower(int index)
    {
        main->nameBox()->setCurrentIndex(index);
        emit main->nameBox()->activated(index);
    }

    // Runs the menu item; `inside` acts on the modal window it opens.
    template <class W>
    bool runModal(const QString &path, const std::function<void(W &)> &inside)
    {
        // Hides the generic helper for a menu path: the action is triggered inside the helper, and
        // the result tells whether a modal W opened.
        return test::runModal<W>([&] { main->action(path)->trigger(); }, inside);
    }

    // Reads the change time kept in the header record, then goes back to the record that was
    // current. Without that, the tests' next reads of lf::Notes would hit the header.
    DateTime lastChange()
    {
        const int back = store->recordNumber();
        store->go(1);
        const DateTime t = store->readDate(lf::DayInterestAt);
        store->go(back);
        return t;
    }
};

// Menu paths as action() takes them: menu texts joined by '/', with their '&' markers.
const QString kWrite = QStringLiteral("&Q.其他功能/&U.贷款笔记/&1.写备忘录");
const QString kRead = QStringLiteral("&Q.其他功能/&U.贷款笔记/&2.读备忘录");

}  // namespace

TEST_F(FindWindows, WrittenNoteAndFollowUpDateReachTheReminderList)
{
    start({loan("张三", "柳溪村", "第一次走访   2026年11月1日\r\n"), loan("李四", "东山村")});
    pickBorrower(0);
    // Index 0 of the name box is the first loan, record 2.
    ASSERT_EQ(main->view().currentRecord, 2);
    EXPECT_TRUE(main->action(kWrite)->isEnabled());
    const bool opened = runModal<NotesWindow>(kWrite, [&](NotesWindow &w) {
        EXPECT_EQ(w.windowTitle(), u("你写的是关于贷户“张三”的调查资料"));
        EXPECT_EQ(w.doneButton()->text(), u("写好了"));
        // The stored CRLF shows as a single newline in the box.
        EXPECT_EQ(w.storedBox()->toPlainText(), u("第一次走访   2026年11月1日\n"));
        // The stored notes above, the new note below.
        EXPECT_LT(w.storedBox()->geometry().bottom(), w.newNoteBox()->geometry().top());
        EXPECT_TRUE(w.newNoteBox()->isVisible());
        EXPECT_TRUE(w.reminderCheck()->isVisible());
        EXPECT_EQ(w.promptLabel()->text(), u("是否要提醒"));
        // The check box only changes the prompt.
        w.reminderCheck()->click();
        // Checked, the prompt asks for a date in the eight-digit form, and the focus goes to the
        // date box.
        EXPECT_EQ(w.promptLabel()->text(), u("请按20080808格式输入提醒日期"));
        EXPECT_EQ(w.focusWidget(), w.reminderBox());
        w.reminderCheck()->click();
        // Unchecked again, the prompt ends in "?", unlike the prompt first shown; the test pins
        // both texts.
        EXPECT_EQ(w.promptLabel()->text(), u("是否要提醒?"));
        EXPECT_EQ(w.checkClicks(), 2);
        w.newNoteBox()->setPlainText(u("养猪二十头，收入稳定"));
        // The reminder is the clock's own day, so the start-up list below counts it as due.
        w.reminderBox()->setText(u("20261213"));
        w.doneButton()->click();
        EXPECT_FALSE(w.isVisible());
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(store->recordNumber(), 2);
    // The new note is appended after the stored one, followed by three spaces and today's date
    // from the clock, and ended with CRLF.
    EXPECT_EQ(store->readText(lf::Notes),
              u("第一次走访   2026年11月1日\r\n养猪二十头，收入稳定   2026年12月13日\r\n"));
    EXPECT_DOUBLE_EQ(store->readDate(lf::FollowUp), makeDate(2026, 12, 13));
    // Writing a note stamps the header record with the clock's time.
    EXPECT_DOUBLE_EQ(lastChange(), clock.nowValue());
    EXPECT_TRUE(main->windowTitle().contains(u("2026年12月13日15时"))) << qPrintable(main->windowTitle());

    // The next start-up lists the borrower among the follow-ups due.
    main->startStep3();
    // One line per due borrower: name, address and the agreed date, two spaces apart.
    EXPECT_EQ(main->textArea()->toPlainText(), u("张三  柳溪村  约定2026年12月13日\n"));
}

TEST_F(FindWindows, MistypedReminderDateIsRefusedNeverStoredEmpty)
{
    start({loan("张三", "柳溪村")});
    pickBorrower(0);
    const bool opened = runModal<NotesWindow>(kWrite, [&](NotesWindow &w) {
        w.newNoteBox()->setPlainText(u("再访"));
        // Not digits: refused with a message, and the window stays open with the focus on the date
        // box.
        w.reminderBox()->setText(u("下月初"));
        w.doneButton()->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(dialogs.lastText(), u("日期请按20260105格式输入"));
        EXPECT_EQ(w.focusWidget(), w.reminderBox());
        // A dashed date with one-digit month and day is taken as well as the eight-digit form.
        w.reminderBox()->setText(u("2027-1-5"));
        w.doneButton()->click();
        EXPECT_FALSE(w.isVisible());
    });
    ASSERT_TRUE(opened);
    EXPECT_DOUBLE_EQ(store->readDate(lf::FollowUp), makeDate(2027, 1, 5));
    // The note carries the day it was written, not the reminder date.
    EXPECT_EQ(store->readText(lf::Notes), u("再访   2026年12月13日\r\n"));
}

TEST_F(FindWindows, ReadingChangesNothing)
{
    start({loan("张三", "柳溪村", "第一次走访   2026年11月1日\r\n")});
    pickBorrower(0);
    const bool opened = runModal<NotesWindow>(kRead, [&](NotesWindow &w) {
        EXPECT_EQ(w.windowTitle(), u("你看的是关于贷户“张三”的调查资料"));
        EXPECT_EQ(w.doneButton()->text(), u("不看了"));
        // The stored notes take the place of the new note too.
        EXPECT_NEAR(w.storedBox()->geometry().bottom(), w.newNoteBox()->geometry().bottom(), 2);
        EXPECT_TRUE(w.storedBox()->isReadOnly());
        for (QWidget *hidden : {static_cast<QWidget *>(w.newNoteBox()), static_cast<QWidget *>(w.reminderCheck()),
                                static_cast<QWidget *>(w.promptLabel()), static_cast<QWidget *>(w.newLabel())})
            EXPECT_FALSE(hidden->isVisible());
        w.doneButton()->click();
        EXPECT_FALSE(w.isVisible());
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(store->readText(lf::Notes), u("第一次走访   2026年11月1日\r\n"));
    // Only reading: the header's change time stays as the new ledger left it, empty.
    EXPECT_TRUE(isEmptyDate(lastChange()));
}

TEST_F(FindWindows, EmptyNoteWritesNothingAndTheHeaderIsNeverWritten)
{
    start({loan("张三", "柳溪村")});
    pickBorrower(0);
    ASSERT_TRUE(runModal<NotesWindow>(kWrite, [](NotesWindow &w) {
        // Done with an empty new note closes without writing anything.
        w.doneButton()->click();
        EXPECT_FALSE(w.wroteSomething());
    }));
    EXPECT_TRUE(store->readText(lf::Notes).isEmpty());
    EXPECT_TRUE(isEmptyDate(lastChange()));

    // With no borrower chosen the header record is current: its notes are
    // the blacklist and take no survey note.
    store->go(1);
    // Cleared so that lastText is the refusal shown by the command.
    dialogs.shown.clear();
    // False: the command shows a message instead of opening the notes window.
    EXPECT_FALSE(runModal<NotesWindow>(kWrite, [](NotesWindow &) {}));
    EXPECT_EQ(dialogs.lastText(), u("请先选定贷户"));
}

// ---- the query windows ----

namespace {

// Sends Return straight to the widget with sendEvent, press then release as a real key would, so
// that widget's own key handling runs whichever widget has the focus.
void enter(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &release);
}

// Builds query windows on their own over a new ledger, without the main window or a printer. The
// three loans become records 2 to 4 after the header.
class QueryWindows : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    hsb::test::FakeDialogs dialogs;
    hsb::test::FakeClock clock;
    RecordStore store{&clock};
    AppContext ctx;

    void SetUp() override
    {
        ctx.dataDir = tmp.path();
        ctx.store = &store;
        ctx.dialogs = &dialogs;
        ctx.clock = &clock;
        // NotFound makes a new ledger in the folder; it must be ready before add writes records.
        ASSERT_EQ(ensureLedgerCurrent(store, tmp.path(), LedgerOpen::NotFound), LedgerReady::Ready);
        add("甲", 1000, makeDate(2014, 1, 1), makeDate(2014, 11, 5));
        add("乙", 2000, makeDate(2014, 5, 31), makeDate(2015, 1, 5));
        add("丙", 3000, makeDate(2015, 5, 1), makeDate(2015, 11, 5));
    }
    // The extension date is set equal to the due date, so kinds that go by the extension see the
    // same day.
    void add(const char *name, double balance, DateTime granted, DateTime due)
    {
        ASSERT_TRUE(store.addBlank());
        store.writeText(lf::Name, u(name));
        store.writeDouble(lf::Balance, balance);
        store.writeDate(lf::LoanDate, granted);
        store.writeDate(lf::DueDate, due);
        store.writeDate(lf::Extension, due);
    }
    // The names of the records the query holds for, in ledger order.
    QStringList selected(const ListQuery &q)
    {
        QStringList out;
        // Walks every record, the header included, testing the condition on the current record. A
        // failing go ends the walk.
        for (int r = 1; r <= store.recordCount() && store.go(r); ++r)
            if (q.condition(store))
                out << store.readText(lf::Name);
        return out;
    }
};

}  // namespace

TEST_F(QueryWindows, YearMonthWindowByKind)
{
    // The code picks the query kind; month says whether the month box shows for it.
    struct Case {
        int code;
        const char *prompt;
        bool month;
    } cases[] = {
        {123, "请输入贷款发生年份(四位)", false},   {456, "请输入贷款发生年份和月份", true},
        {234, "请输入贷款到期年份(四位)", false},   {345, "请输入贷款到期年份和月份", true},
        {6407, "请输入还款年份(四位)", false},      {6409, "请输还款日期(年四位月两位)", true},
        {567, "请输入欲查时效年份(四位)", false},   {678, "请输入欲查时效年份和月份", true},
        {1178, "请输入欲查时效年份", false},        {1278, "请输入欲查时效年份和月份", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        YearMonthQueryWindow w(ctx, c.code);
        // Shown so that isVisible reflects the window's own choice for each kind.
        w.show();
        EXPECT_EQ(w.promptLabel()->text(), u(c.prompt));
        EXPECT_EQ(w.monthLabel()->isVisible(), c.month);
        // Enter in the year box: on to the month box, or to "确定".
        w.yearBox()->setFocus();
        enter(w.yearBox());
        // Enter from the year box moves the focus to the month box for month kinds, otherwise
        // straight to OK.
        EXPECT_EQ(w.focusWidget(), c.month ? static_cast<QWidget *>(w.monthBox()) : w.okButton());
        if (c.month) {
            enter(w.monthBox());
            EXPECT_EQ(w.focusWidget(), w.okButton());
        }
        EXPECT_TRUE(w.okButton()->isDefault());
    }
}

TEST_F(QueryWindows, YearMonthWindowSelects)
{
    YearMonthQueryWindow w(ctx, 345);
    w.show();
    QTest::keyClicks(w.yearBox(), QStringLiteral("20a15"));  // the box takes digits only
    EXPECT_EQ(w.yearBox()->text(), u("2015"));
    // A single digit is taken as the month: code 345 with 2015 and 1 selects 乙, due 2015-01-05.
    QTest::keyClicks(w.monthBox(), QStringLiteral("1"));
    w.okButton()->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_TRUE(w.query());
    EXPECT_EQ(selected(*w.query()), QStringList{u("乙")});

    // An empty year box is year 0: no date matches.
    YearMonthQueryWindow empty(ctx, 123);
    // The window is never shown, yet OK still builds a query.
    empty.okButton()->click();
    EXPECT_EQ(empty.year(), 0);
    EXPECT_EQ(selected(*empty.query()), QStringList());
}

TEST_F(QueryWindows, IntervalWindowByKind)
{
    {
        // Code 88 is one amount interval: the second pair of boxes and the hint stay hidden.
        IntervalQueryWindow w(ctx, 88);
        w.show();
        EXPECT_EQ(w.promptLabel()->text(), u("请输入欲查贷款金额区间数"));
        EXPECT_FALSE(w.hintLabel()->isVisible());
        EXPECT_FALSE(w.box(3)->isVisible());
        EXPECT_EQ(w.fromLabel()->text(), u("起"));
        EXPECT_EQ(w.toLabel()->text(), u("止(含)"));
        QTest::keyClicks(w.box(1), QStringLiteral("1x000"));  // amounts only
        EXPECT_EQ(w.box(1)->text(), u("1000"));
        // Enter moves on only from a box that is filled.
        w.box(1)->setFocus();
        enter(w.box(1));
        EXPECT_EQ(w.focusWidget(), w.box(2));
        enter(w.box(2));
        // Box 2 is still empty, so Enter keeps the focus there.
        EXPECT_EQ(w.focusWidget(), w.box(2));
        QTest::keyClicks(w.box(2), QStringLiteral("3000"));
        enter(w.box(2));
        EXPECT_EQ(w.focusWidget(), w.okButton());
        w.okButton()->click();
        // The lower bound is excluded and the upper included: 甲 at 1000 is out, while 乙 at 2000
        // and 丙 at 3000 are in.
        EXPECT_EQ(selected(*w.query()), (QStringList{u("乙"), u("丙")}));
    }
    {
        // Code 66 takes two intervals at once: a date interval, then an amount interval in boxes 3
        // and 4.
        IntervalQueryWindow w(ctx, 66);
        w.show();
        EXPECT_EQ(w.secondPromptLabel()->text(), u("并且请输入欲查贷款金额区间数"));
        EXPECT_TRUE(w.box(3)->isVisible());
        EXPECT_TRUE(w.box(4)->isVisible());
        EXPECT_TRUE(w.hintLabel()->isVisible());
        // With the hint showing, the captions sit lower in the window.
        EXPECT_EQ(w.fromLabel()->y(), 65);
        w.box(1)->setText(u("20131231"));
        // Both the eight-digit form and the written-out date are taken.
        w.box(2)->setText(u("2014年12月31日"));
        w.box(3)->setText(u("1000"));
        w.box(4)->setText(u("5000"));
        w.box(2)->setFocus();
        enter(w.box(2));
        EXPECT_EQ(w.focusWidget(), w.box(3));
        enter(w.box(3));
        EXPECT_EQ(w.focusWidget(), w.box(4));
        enter(w.box(4));
        EXPECT_EQ(w.focusWidget(), w.okButton());
        w.okButton()->click();
        // 丙's 2015 dates fall outside the date interval, and 甲's 1000 sits on the excluded amount
        // bound, which leaves 乙.
        EXPECT_EQ(selected(*w.query()), QStringList{u("乙")});
    }
    {
        IntervalQueryWindow w(ctx, 1999);
        EXPECT_EQ(w.fromLabel()->text(), u("下限天数"));
        EXPECT_EQ(w.toLabel()->text(), u("上限天数(含)"));
        // Terms: 甲 308 days, 乙 219, 丙 188; 乙 sits on the lower bound, 甲 on the upper.
        w.box(1)->setText(u("219"));
        w.box(2)->setText(u("308"));
        w.okButton()->click();
        // With the lower bound excluded, 乙's 219 days drop out, while 甲's 308 on the included
        // upper bound stay in.
        EXPECT_EQ(selected(*w.query()), QStringList{u("甲")});
    }
}

// Every caption of every interval window shows whole: as wide as its text
// and inside the window ("上限天数(含)" of the term window was cut).
TEST_F(QueryWindows, IntervalCaptionsAreNotClipped)
{
    // Each interval kind in turn, so a caption cut in any one layout is caught.
    for (int code : {88, 99, 1999, 199, 66, 1799}) {
        IntervalQueryWindow w(ctx, code);
        w.show();
        for (QLabel *l : {w.fromLabel(), w.toLabel(), w.promptLabel()}) {
            // A label narrower than its size hint would cut its text.
            EXPECT_GE(l->width(), l->sizeHint().width()) << code << " " << l->text().toStdString();
            EXPECT_LE(l->geometry().right(), w.width()) << code << " " << l->text().toStdString();
        }
    }
}

TEST_F(QueryWindows, MalformedDateKeepsTheWindowOpen)
{
    IntervalQueryWindow w(ctx, 199);
    w.show();
    EXPECT_EQ(w.promptLabel()->text(), u("请输入欲查到期(展期)日期区间"));
    w.box(1)->setText(u("2014-11"));
    w.box(2)->setText(u("20151231"));
    // Enter in the date box: it says so and keeps the focus.
    w.box(1)->setFocus();
    // Enter checks a date box at once rather than waiting for OK.
    enter(w.box(1));
    EXPECT_EQ(dialogs.texts(), QStringList{u("日期请按20260105格式输入")});
    EXPECT_EQ(w.focusWidget(), w.box(1));
    dialogs.shown.clear();
    // OK with the bad date shows a different text, with a warning icon. No query is built and the
    // window stays open.
    w.okButton()->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.query());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, u("日期格式请按20080808"));
    EXPECT_EQ(dialogs.shown[0].icon, BoxIcon::Warning);

    w.box(1)->setText(u("20141105"));
    w.okButton()->click();
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(w.query());
    // Kind 199 carries a notice that the extension date decides.
    EXPECT_EQ(w.query()->notice, u("本次查找以展期日为准,特此说明"));
    // The lower date bound is excluded: 甲's extension 2014-11-05 sits on it, while 乙 and 丙 fall
    // within the range up to 2015-12-31.
    EXPECT_EQ(selected(*w.query()), (QStringList{u("乙"), u("丙")}));
}

// ---- the entry form as a lookup mask ----

TEST_F(QueryWindows, LookupReadsTheFilledBoxesOfTheForm)
{
    EntryState state;
    // The entry form in lookup mode, with an empty host, so runLookup can be driven directly.
    LoanEntryWindow form(ctx, entry::Lookup, state, EntryHost{});
    form.show();
    std::optional<ListQuery> shown;
    int shows = 0;
    auto show = [&](const std::optional<ListQuery> &q) {
        shown = q;
        ++shows;
    };

    // Nothing filled: the form closes onto an empty list.
    EXPECT_TRUE(lookupInputOf(form).empty());
    // With no box filled, show still runs once, with no query, and the form closes.
    runLookup(ctx, form, show);
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(form.isVisible());

    // Name and amount: the amount lookup runs later and decides.
    form.show();
    form.box(u("客户名称"))->setText(u("甲"));
    form.box(u("借款金额"))->setText(u("3000"));
    // Emptied so the class list does not count as a filled box.
    form.list(u("五级"))->setCurrentIndex(-1);
    const LookupInput in = lookupInputOf(form);
    EXPECT_EQ(in.size(), 2u);
    EXPECT_FALSE(in.count(LookupBox::Class5));
    EXPECT_FALSE(in.count(LookupBox::Nature));
    runLookup(ctx, form, show);
    ASSERT_TRUE(shown);
    // The name alone would select 甲, yet only 丙 is listed, whose balance is 3000.
    EXPECT_EQ(selected(*shown), QStringList{u("丙")});

    // A date box holding no date: a message, the form stays open.
    form.show();
    form.box(u("借款金额"))->clear();
    form.box(u("到期日期"))->setText(u("2014"));
    dialogs.shown.clear();
    runLookup(ctx, form, show);
    EXPECT_TRUE(form.isVisible());
    // The date failed, so show was not called again.
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(dialogs.lastText(), u("日期格式请按20080808"));
    form.box(u("到期日期"))->setText(u("20150105"));
    form.list(u("客户性质"))->setCurrentIndex(-1);
    runLookup(ctx, form, show);
    // The name box still holds 甲 from before, yet the result is 乙, whose due date is 2015-01-05.
    EXPECT_EQ(selected(*shown), QStringList{u("乙")});
    EXPECT_EQ(shows, 3);

    // Within a shown list the remark box is emptied and nothing is built.
    const QString lsk = tmp.filePath(QStringLiteral("lsk.kbt"));
    // An empty store with the ledger's fields, opened under the alias "lsk". With it open,
    // searchesWithinResults holds.
    ASSERT_TRUE(store.copyStructure(lsk));
    ASSERT_TRUE(store.open(lsk, QStringLiteral("lsk"), false, ledgerPassword()));
    ASSERT_TRUE(searchesWithinResults(ctx));
    form.show();
    form.box(u("其他备注"))->setText(u("拖拉机"));
    runLookup(ctx, form, show);
    EXPECT_TRUE(form.isVisible());
    // Inside results the remark box is not searchable: it is emptied, the form stays open and show
    // is not called.
    EXPECT_TRUE(form.box(u("其他备注"))->text().isEmpty());
    EXPECT_EQ(shows, 3);
    // Closed so the fixture's store ends with only the ledger open.
    store.close(QStringLiteral("lsk"));
}

// ---- through the main window's menus into the list window ----

namespace {

// The names (column 2) of a list window's records.
QStringList listedNames(ListWindow &l)
{
    // Row 1 is the heading and the last row is skipped; the rows in between are records.
    QStringList out;
    const CellStore &c = l.grid()->cells();
    for (int r = 2; r < c.rowCount(); ++r)
        out << c.text(r, 2);
    return out;
}

// Adds three loans through the menus: 甲 and 丙 have guarantee dates in 2016, and 乙 has none.
class FindMenus : public FindWindows {
protected:
    void SetUp() override
    {
        start({[](RecordStore &s) {
                   s.writeText(lf::Name, u("甲"));
                   s.writeText(lf::Address, u("柳溪村"));
                   s.writeDouble(lf::Balance, 1000);
                   s.writeDate(lf::LoanDate, makeDate(2014, 1, 1));
                   s.writeDate(lf::Guarantee, makeDate(2016, 3, 1));
                   s.writeText(lf::Method, u("保证"));
                   s.writeText(lf::Notes, u("养鸡   2014年1月5日\r\n"));
               },
               [](RecordStore &s) {
                   s.writeText(lf::Name, u("乙"));
                   s.writeText(lf::Address, u("东山村"));
                   s.writeDouble(lf::Balance, 2000);
                   s.writeDate(lf::LoanDate, makeDate(2014, 6, 1));
                   s.writeText(lf::Method, u("信用"));
                   s.writeText(lf::Notes, u("养鸭 ABC   2014年6月5日\r\n"));
               },
               [](RecordStore &s) {
                   s.writeText(lf::Name, u("丙"));
                   s.writeText(lf::Address, u("柳溪镇"));
                   s.writeDouble(lf::Balance, 3000);
                   s.writeDate(lf::LoanDate, makeDate(2015, 2, 1));
                   s.writeDate(lf::Guarantee, makeDate(2016, 8, 1));
               }});
    }
    const QString other = QStringLiteral("&Q.其他功能/");
};

}  // namespace

TEST_F(FindMenus, IntervalThenLookupWithinTheResults)
{
    for (const char *item : {"&C.区间查找/&1.借款余额", "&T.年月查找/&O.担保时效/&9.按年查找", "&U.贷款笔记/&3.笔记搜索",
                             "&W.项目查找"})
        EXPECT_TRUE(main->action(other + u(item))->isEnabled()) << item;
    QStringList first, second;
    bool formOpened = false;
    // Each nested whenModal is queued before the click that opens the next window, because that
    // click blocks inside the window's exec().
    whenModal<IntervalQueryWindow>([&](IntervalQueryWindow &w) {
        w.box(1)->setText(u("1000"));  // above 1000, up to 3000
        w.box(2)->setText(u("3000"));
        whenModal<ListWindow>([&](ListWindow &l) {
            first = listedNames(l);
            ASSERT_TRUE(l.searchButton()->isEnabled());
            whenModal<LoanEntryWindow>([&](LoanEntryWindow &form) {
                formOpened = true;
                EXPECT_EQ(form.mode(), 9999);
                EXPECT_TRUE(searchesWithinResults(ctx));
                form.box(u("客户地址"))->setText(u("柳溪"));
                whenModal<ListWindow>([&](ListWindow &l2) {
                    second = listedNames(l2);
                    l2.close();
                });
                form.button(u("查    呀"))->click();
            });
            l.searchButton()->click();
        });
        w.okButton()->click();
    });
    // The trigger opens the whole chain; it returns only once every window in it has closed.
    main->action(other + u("&C.区间查找/&1.借款余额"))->trigger();
    EXPECT_EQ(first, (QStringList{u("乙"), u("丙")}));
    EXPECT_TRUE(formOpened);
    // 柳溪 also matches 甲, who is not among the shown records.
    EXPECT_EQ(second, QStringList{u("丙")});
    // The main window keeps showing a list, while the current store is back on the ledger.
    EXPECT_EQ(main->view().showing, Showing::List);
    EXPECT_EQ(store->currentAlias(), u("hszb"));
}

TEST_F(FindMenus, YearMonthWithinResultsAndTheGuaranteeKindOverTheLedger)
{
    // A list of 2014's loans, then "在结果中查" and the form closed by its
    // close box: the shown records stay current.
    QStringList shown, within, guarantee;
    whenModal<YearMonthQueryWindow>([&](YearMonthQueryWindow &w) {
        w.yearBox()->setText(u("2014"));
        whenModal<ListWindow>([&](ListWindow &l) {
            shown = listedNames(l);
            // The close box: rejecting the form leaves the shown list as the base of the next
            // search.
            whenModal<LoanEntryWindow>([](LoanEntryWindow &form) { form.reject(); });
            l.searchButton()->click();
        });
        w.okButton()->click();
    });
    main->action(other + u("&T.年月查找/&A.借款年月/&1.按年查找"))->trigger();
    EXPECT_EQ(shown, (QStringList{u("甲"), u("乙")}));
    ASSERT_TRUE(searchesWithinResults(ctx));

    // An amount interval selects among them only.
    whenModal<IntervalQueryWindow>([&](IntervalQueryWindow &w) {
        w.box(1)->setText(u("0"));
        w.box(2)->setText(u("5000"));
        whenModal<ListWindow>([&](ListWindow &l) {
            within = listedNames(l);
            l.close();
        });
        w.okButton()->click();
    });
    main->action(other + u("&C.区间查找/&1.借款余额"))->trigger();
    // 丙's 3000 is inside the interval but was not among the shown records, so it is not listed.
    EXPECT_EQ(within, (QStringList{u("甲"), u("乙")}));
    // The search within results ends once it has produced its list.
    EXPECT_FALSE(searchesWithinResults(ctx));

    // The guarantee kind always runs over the whole ledger, with its column.
    QString heading;
    whenModal<YearMonthQueryWindow>([&](YearMonthQueryWindow &w) {
        w.yearBox()->setText(u("2016"));
        whenModal<ListWindow>([&](ListWindow &l) {
            guarantee = listedNames(l);
            // Column 21 is where the guarantee kind adds its heading.
            heading = l.grid()->cells().text(1, 21);
            l.close();
        });
        w.okButton()->click();
    });
    main->action(other + u("&T.年月查找/&O.担保时效/&9.按年查找"))->trigger();
    EXPECT_EQ(guarantee, (QStringList{u("甲"), u("丙")}));
    EXPECT_EQ(heading, u("担  保  时  效"));
}

TEST_F(FindMenus, NotesSearchAndLedgerLookup)
{
    // The header's notes hold the blacklist, which is no loan's note.
    store->go(1);
    // The header's notes hold "abc", which the search must not count as a loan's note.
    store->writeText(lf::Notes, u("坏人abc\r\n"));
    QStringList found;
    whenModal<ListWindow>([&](ListWindow &l) {
        found = listedNames(l);
        l.close();
    });
    // The queued answer is in another case than 乙's "ABC", so the match ignores case.
    dialogs.inputs.push_back(u("Abc"));
    main->action(other + u("&U.贷款笔记/&3.笔记搜索"))->trigger();
    EXPECT_EQ(dialogs.shown.back().text, u("请输入欲查内容,尽量简练一点"));
    EXPECT_EQ(found, QStringList{u("乙")});  // never the header

    // Cancelling the input box builds nothing.
    found.clear();
    // No input is queued, so the fake input box cancels.
    main->action(other + u("&U.贷款笔记/&3.笔记搜索"))->trigger();
    // Gives any list window a chance to open; none does, so found stays empty.
    QApplication::processEvents();
    EXPECT_TRUE(found.isEmpty());

    // The lookup over the ledger: the guarantee check adds its column.
    QString heading;
    whenModal<LoanEntryWindow>([&](LoanEntryWindow &form) {
        form.box(u("担保时效"))->setText(u("20160801"));
        whenModal<ListWindow>([&](ListWindow &l) {
            found = listedNames(l);
            // The guarantee box being filled adds the guarantee column here too.
            heading = l.grid()->cells().text(1, 21);
            l.close();
        });
        form.button(u("查    呀"))->click();
    });
    main->action(other + u("&W.项目查找"))->trigger();
    EXPECT_EQ(found, (QStringList{u("甲"), u("丙")}));
    EXPECT_EQ(heading, u("担  保  时  效"));
}

TEST_F(FindMenus, RepaymentKindsAndNotesReturnToTheLedgerFirst)
{
    // Records 2 to 4 hold 甲, 乙 and 丙, so record 4 is 丙.
    ASSERT_TRUE(store->go(4));  // 丙, granted in 2015
    // The repayment text holds "11月", which the month search below matches with "1".
    store->appendMemo(lf::RepayMemo, {u("2016年11月2日还本500元\r\n")});
    // Loans granted in 2014 (甲, 乙), then "在结果中查", the form closed by its close box.
    whenModal<YearMonthQueryWindow>([&](YearMonthQueryWindow &w) {
        w.yearBox()->setText(u("2014"));
        whenModal<ListWindow>([&](ListWindow &l) {
            whenModal<LoanEntryWindow>([](LoanEntryWindow &form) { form.reject(); });
            l.searchButton()->click();
        });
        w.okButton()->click();
    });
    main->action(other + u("&T.年月查找/&A.借款年月/&1.按年查找"))->trigger();
    ASSERT_TRUE(searchesWithinResults(ctx));

    // The repayment history is the ledger's: 丙 is found though not shown before.
    QStringList found;
    QString heading;
    whenModal<YearMonthQueryWindow>([&](YearMonthQueryWindow &w) {
        EXPECT_EQ(w.promptLabel()->text(), u("请输还款日期(年四位月两位)"));
        w.yearBox()->setText(u("2016"));
        w.monthBox()->setText(u("1"));  // "1月" is part of "11月"
        whenModal<ListWindow>([&](ListWindow &l) {
            found = listedNames(l);
            heading = l.grid()->cells().text(1, 21);
            l.close();
        });
        w.okButton()->click();
    });
    main->action(other + u("&T.年月查找/&[.还款年月/&6.按月查找"))->trigger();
    EXPECT_EQ(found, QStringList{u("丙")});
    EXPECT_EQ(heading, u("还  款  记  录"));

    // After a list, "&1.写备忘录" only returns to the ledger.
    ASSERT_EQ(main->view().showing, Showing::List);
    // Over a list, the write command opens no window: it only switches back to the ledger.
    EXPECT_FALSE(runModal<NotesWindow>(kWrite, [](NotesWindow &) {}));
    EXPECT_EQ(main->view().showing, Showing::Ledger);
    EXPECT_EQ(store->currentAlias(), u("hszb"));
}
