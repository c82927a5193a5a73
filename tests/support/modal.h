// Waiting in window tests: for a condition, and for a modal window to act
// on. A modal window opens inside its opener's exec(), so what acts on it is
// queued before the call that opens it.
//
// QtTest's QTRY_ macros report a failure only inside a QtTest run; under
// GoogleTest they return quietly. The waits here fail the GoogleTest test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace hsb::test {

// How long a wait goes on before it counts as failed: far above what any
// window, timer or window manager here takes, even on a loaded machine.
inline constexpr int kWaitMs = 10000;

}  // namespace hsb::test

// Processes events until `cond` holds; a fatal failure of the test (the
// function returns) when it still does not after kWaitMs.
#define HSB_WAIT_TRUE(cond) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, hsb::test::kWaitMs)) << "never true: " #cond

// Processes events until `a == b`; then compares them, so a failure shows
// both values.
#define HSB_WAIT_EQ(a, b)                                                       \
    do {                                                                        \
        (void)QTest::qWaitFor([&] { return (a) == (b); }, hsb::test::kWaitMs);  \
        ASSERT_EQ(a, b);                                                        \
    } while (0)

namespace hsb::test {

// Runs `act` on the modal window of type W once one is active, looking
// every 10 ms. A window of that type that is not open after kWaitMs is a
// test failure: then whatever modal window is open instead is closed, so
// the test goes on and ends.
template <class W>
void whenModal(std::function<void(W &)> act, int waitedMs = 0)
{
    QTimer::singleShot(waitedMs == 0 ? 0 : 10, [act, waitedMs] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
            act(*w);
            return;
        }
        if (waitedMs < kWaitMs) {
            whenModal<W>(act, waitedMs + 10);
            return;
        }
        ADD_FAILURE() << "no modal " << W::staticMetaObject.className() << " opened";
        if (QWidget *other = QApplication::activeModalWidget())
            other->close();
    });
}

// Runs `command`, which may open a modal window of type W, and runs `act`
// on that window inside its exec(). False (and `act` not run) when the
// command opened no such window; a window `act` left open is closed.
template <class W>
bool runModal(const std::function<void()> &command, const std::function<void(W &)> &act)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
            seen = true;
            act(*w);
            if (w->isVisible())
                w->close();
        }
    });
    command();
    QCoreApplication::processEvents();  // the check runs even when no window opened
    return seen;
}

}  // namespace hsb::test
