// A run of the program over a temporary data folder, with scripted dialogs
// and a fixed clock: the base of the window tests that start the program.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "app/context.h"
#include "app/ui/loginwindow.h"
#include "fakeprinter.h"
#include "fakes.h"
#include "mainwin/ui/mainwindow.h"
#include "store/recordstore.h"

namespace hsb::test {

class ProgramRun : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    FakeDialogs dialogs;
    FakePrinter printer;
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    std::unique_ptr<RecordStore> store;
    AppContext ctx;
    std::unique_ptr<MainWindow> main;

    void TearDown() override
    {
        main.reset();
        if (store)
            store->closeAll();
    }

    // A new run of the program over the same folder.
    void fresh()
    {
        main.reset();
        if (store)
            store->closeAll();
        store = std::make_unique<RecordStore>(&clock);
        ctx = AppContext();
        ctx.dataDir = tmp.path();
        ctx.store = store.get();
        ctx.dialogs = &dialogs;
        ctx.clock = &clock;
        ctx.printer = &printer;
        dialogs.shown.clear();
    }

    // Logs in through the login window with the answers queued so far; the
    // main window it opens becomes `main`.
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
        // The main window hands the login window to deleteLater; it must go
        // while this run's store still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        ASSERT_TRUE(in);
        ASSERT_TRUE(main->startedOk());
    }
};

}  // namespace hsb::test
