// A small modal window with a bar that shows how far a backup or restore
// is; it has no cancel button, as the work is not to be cut short.
#pragma once

#include <QProgressDialog>

#include "safety/backup.h"

namespace hsb {

class ProgressWindow : public QProgressDialog {
    Q_OBJECT
public:
    ProgressWindow(const QString &title, QWidget *parent);
    // The callback the logic reports to; it repaints the window at once.
    Progress callback();
    // Every stage text shown, in order (each once).
    QStringList stages() const { return stages_; }

private:
    void step(int percent, const QString &stage);
    QStringList stages_;
};

}  // namespace hsb
