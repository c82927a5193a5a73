// A small window saying the program is at work, with the wait cursor, for
// work that runs seconds on a large ledger without steps to count (building
// a list, sorting, the summary). Shown when made, gone when destroyed.
#pragma once

#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace hsb {

class BusyNotice {
public:
    BusyNotice(QWidget *parent, const QString &text);
    ~BusyNotice();
    BusyNotice(const BusyNotice &) = delete;
    BusyNotice &operator=(const BusyNotice &) = delete;

    // Takes the window and the wait cursor away before the object ends.
    void done();

private:
    std::unique_ptr<QProgressDialog> window_;
};

}  // namespace hsb
