// A new ledger in a temporary data folder, with scripted dialogs, printer
// and clock: the base of the window tests that open a command's window on
// their own, without starting the whole program.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/context.h"
#include "fakeprinter.h"
#include "fakes.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb::test {

class LedgerWindows : public ::testing::Test {
protected:
    explicit LedgerWindows(const QDateTime &now) : clock(now) {}

    QTemporaryDir tmp;
    FakeDialogs dialogs;
    FakePrinter printer;
    FakeClock clock;
    RecordStore store{&clock};
    AppContext ctx;

    void SetUp() override
    {
        ctx.dataDir = tmp.path();
        ctx.store = &store;
        ctx.dialogs = &dialogs;
        ctx.clock = &clock;
        ctx.printer = &printer;
        ASSERT_EQ(ensureLedgerCurrent(store, tmp.path(), LedgerOpen::NotFound), LedgerReady::Ready);
    }
};

}  // namespace hsb::test
