/*
 * Shows a modal dialog driven through the callback handed to backup or restore. Each report shows
 * the window, changes the label when the stage text changes, and sets the bar.
 */
#include "safety/ui/progresswindow.h"

#include <QCoreApplication>

namespace hsb {

ProgressWindow::ProgressWindow(const QString &title, QWidget *parent) : QProgressDialog(parent)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setCancelButton(nullptr);
    setRange(0, 100);
    setMinimumDuration(0);
    // The window stays up and keeps its value at 100 until it is destroyed.
    setAutoClose(false);
    setAutoReset(false);
    setMinimumWidth(360);
    setAccessibleName(title);
    setAccessibleDescription(title);
}

Progress ProgressWindow::callback()
{
    return [this](int percent, const QString &stage) { step(percent, stage); };
}

void ProgressWindow::step(int percent, const QString &stage)
{
    if (!isVisible())
        show();
    if (stages_.isEmpty() || stages_.last() != stage) {
        stages_ << stage;
        setLabelText(stage);
    }
    setValue(qBound(0, percent, 100));
    // Repaints at once while the work holds the thread, but user input waits, so nothing can be
    // started meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace hsb
