// What the subsystems' menu commands need of the window that hosts them.
// The main window implements it; each subsystem's wiring takes a host, so
// no subsystem includes the main window and a wiring can be tested with a
// fake host. It offers what the commands really use and nothing more: the
// menu items' handlers, the refresh back to the ledger, the text view, the
// ledger summary's table, the paging button, the village tree and the grid
// documents are printed from.
#pragma once

#include <QString>
#include <functional>

#include "app/ledgerview.h"

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace hsb {

struct AppContext;
class GridView;

class LedgerHost {
public:
    virtual ~LedgerHost() = default;

    virtual AppContext &context() const = 0;
    // What is shown: the ledger or a list; refresh() brings the ledger back.
    virtual LedgerView &view() = 0;
    // The parent of the windows the commands open; hidden while the
    // new-year carry-over runs.
    virtual QWidget *hostWidget() = 0;

    // Gives the menu item at `path` (its captions joined with "/") its
    // command and enables it.
    virtual void setHandler(const QString &path, std::function<void()> handler) = 0;
    // Asked before the program closes; false keeps it running.
    virtual void setCloseCheck(std::function<bool()> check) = 0;

    // Back to the ledger with the current record shown; may end the
    // program (context().ended) when the ledger cannot be opened again.
    virtual void refresh() = 0;
    // The text area in place of the borrower's details.
    virtual void textView() = 0;
    virtual QPlainTextEdit *textArea() const = 0;
    // Hides the name box, the name line and the village tree (a report on
    // one borrower fills the window).
    virtual void hideBorrowerFinder() = 0;
    // The ledger summary's table of subjects.
    virtual QTreeWidget *summaryList() const = 0;
    // A button of the main window by its caption ("下 一 页").
    virtual QPushButton *button(const QString &caption) const = 0;

    virtual void closeTree() = 0;
    // Adds the current borrower's village to the village groups.
    virtual void registerVillage() = 0;
    virtual GridView *printGrid() const = 0;
};

}  // namespace hsb
