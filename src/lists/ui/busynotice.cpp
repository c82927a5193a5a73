#include "lists/ui/busynotice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QWindow>

namespace hsb {

namespace {

// The desktop puts a window on screen within this, or the work goes ahead.
constexpr int kLongestWaitMs = 500;

}  // namespace

BusyNotice::BusyNotice(QWidget *parent, const QString &text)
    : window_(std::make_unique<QProgressDialog>(text, QString(), 0, 0, parent))
{
    window_->setWindowTitle(QStringLiteral("禾穗簿"));
    window_->setWindowModality(Qt::WindowModal);
    window_->setMinimumDuration(0);
    window_->setMinimumWidth(320);
    window_->setAccessibleName(text);
    window_->setAccessibleDescription(text);
    window_->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Until the desktop has put the window on screen it shows nothing (and
    // the menu that started the work stays drawn): let it be shown and
    // painted before the work holds the program.
    // A platform that draws on no screen has nothing to wait for.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QElapsedTimer waited;
    waited.start();
    while (!window_->windowHandle()->isExposed() && waited.elapsed() < kLongestWaitMs)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

BusyNotice::~BusyNotice()
{
    done();
}

void BusyNotice::done()
{
    if (!window_)
        return;
    window_.reset();
    QApplication::restoreOverrideCursor();
}

}  // namespace hsb
