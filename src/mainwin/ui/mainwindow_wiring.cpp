// Where the subsystems hand the main window their menu commands. Each
// subsystem's ui folder has one wiring function that calls
// MainWindow::setHandler for its items; a menu item nobody wires stays
// disabled.
#include "mainwin/ui/mainwindow.h"

#include "lists/ui/lists_wiring.h"

namespace hsb {

void MainWindow::wireSubsystems()
{
    wireListsCommands(*this);
}

}  // namespace hsb
