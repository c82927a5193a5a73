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
#include <QTimer>
#include <functional>

#include "app/context.h"
#include "app/ui/loginwindow.h"
#include "find/ui/noteswindow.h"
#include "mainwin/ui/mainwindow.h"
#include "programrun.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

class FindWindows : public hsb::test::ProgramRun {
protected:
    FindWindows() { clock.set(QDateTime(QDate(2026, 12, 13), QTime(15, 0))); }

    void login()
    {
        auto *w = new LoginWindow(ctx);
        bool in = false;
        w->onLoggedIn = [&] {
            in = true;
            main = std::make_unique<MainWindow>(ctx, w);
        };
        w->okButton()->click();
        if (!in)
            delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        ASSERT_TRUE(in);
        ASSERT_TRUE(main->startedOk());
    }

    // Starts the program over a ledger holding these loans (records 2 on).
    void start(const std::vector<std::function<void(RecordStore &)>> &loans)
    {
        fresh();
        login();
        for (const auto &fill : loans) {
            ASSERT_TRUE(store->addBlank());
            fill(*store);
        }
        main->close();
        main.reset();
        fresh();
        login();
    }

    static std::function<void(RecordStore &)> loan(const char *name, const char *address, const char *notes = "")
    {
        return [=](RecordStore &s) {
            s.writeText(lf::Name, u(name));
            s.writeText(lf::Address, u(address));
            s.writeDouble(lf::Balance, 5000);
            s.writeText(lf::Notes, u(notes));
        };
    }

    void pickBorrower(int index)
    {
        main->nameBox()->setCurrentIndex(index);
        emit main->nameBox()->activated(index);
    }

    // Runs the menu item; `inside` acts on the modal window it opens.
    template <class W>
    bool runModal(const QString &path, const std::function<void(W &)> &inside)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
                seen = true;
                inside(*w);
                if (w->isVisible())
                    w->reject();
            }
        });
        main->action(path)->trigger();
        return seen;
    }

    DateTime lastChange()
    {
        const int back = store->recordNumber();
        store->go(1);
        const DateTime t = store->readDate(lf::DayInterestAt);
        store->go(back);
        return t;
    }
};

const QString kWrite = QStringLiteral("&Q.其他功能/&U.贷款笔记/&1.写备忘录");
const QString kRead = QStringLiteral("&Q.其他功能/&U.贷款笔记/&2.读备忘录");

}  // namespace

TEST_F(FindWindows, WrittenNoteAndFollowUpDateReachTheReminderList)
{
    start({loan("张三", "柳溪村", "第一次走访   2026年11月1日\r\n"), loan("李四", "东山村")});
    pickBorrower(0);
    ASSERT_EQ(ctx.currentRecordNumber, 2);
    EXPECT_TRUE(main->action(kWrite)->isEnabled());
    const bool opened = runModal<NotesWindow>(kWrite, [&](NotesWindow &w) {
        EXPECT_EQ(w.windowTitle(), u("你写的是关于贷户“张三”的调查资料"));
        EXPECT_EQ(w.doneButton()->text(), u("写好了"));
        EXPECT_EQ(w.storedBox()->toPlainText(), u("第一次走访   2026年11月1日\n"));
        // The stored notes above, the new note below.
        EXPECT_LT(w.storedBox()->geometry().bottom(), w.newNoteBox()->geometry().top());
        EXPECT_TRUE(w.newNoteBox()->isVisible());
        EXPECT_TRUE(w.reminderCheck()->isVisible());
        EXPECT_EQ(w.promptLabel()->text(), u("是否要提醒"));
        // The check box only changes the prompt.
        w.reminderCheck()->click();
        EXPECT_EQ(w.promptLabel()->text(), u("请按20080808格式输入提醒日期"));
        EXPECT_EQ(w.focusWidget(), w.reminderBox());
        w.reminderCheck()->click();
        EXPECT_EQ(w.promptLabel()->text(), u("是否要提醒?"));
        EXPECT_EQ(w.checkClicks(), 2);
        w.newNoteBox()->setPlainText(u("养猪二十头，收入稳定"));
        w.reminderBox()->setText(u("20261213"));
        w.doneButton()->click();
        EXPECT_FALSE(w.isVisible());
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(store->recordNumber(), 2);
    EXPECT_EQ(store->readText(lf::Notes),
              u("第一次走访   2026年11月1日\r\n养猪二十头，收入稳定   2026年12月13日\r\n"));
    EXPECT_DOUBLE_EQ(store->readDate(lf::FollowUp), makeDate(2026, 12, 13));
    EXPECT_DOUBLE_EQ(lastChange(), clock.nowValue());
    EXPECT_TRUE(main->windowTitle().contains(u("2026年12月13日15时"))) << qPrintable(main->windowTitle());

    // The next start-up lists the borrower among the follow-ups due.
    main->startStep3();
    EXPECT_EQ(main->textArea()->toPlainText(), u("张三  柳溪村  约定2026年12月13日\n"));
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
    EXPECT_TRUE(isEmptyDate(lastChange()));
}

TEST_F(FindWindows, EmptyNoteWritesNothingAndTheHeaderIsNeverWritten)
{
    start({loan("张三", "柳溪村")});
    pickBorrower(0);
    ASSERT_TRUE(runModal<NotesWindow>(kWrite, [](NotesWindow &w) {
        w.doneButton()->click();
        EXPECT_FALSE(w.wroteSomething());
    }));
    EXPECT_TRUE(store->readText(lf::Notes).isEmpty());
    EXPECT_TRUE(isEmptyDate(lastChange()));

    // With no borrower chosen the header record is current: its notes are
    // the blacklist and take no survey note.
    store->go(1);
    dialogs.shown.clear();
    EXPECT_FALSE(runModal<NotesWindow>(kWrite, [](NotesWindow &) {}));
    EXPECT_EQ(dialogs.lastText(), u("请先选定贷户"));
}
