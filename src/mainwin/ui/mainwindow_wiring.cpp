// Where the subsystems hand the main window their menu commands. Each
// subsystem's ui folder has one wiring function that takes the main window
// as its host (app/ui/host.h) and calls setHandler for its items; a menu
// item nobody wires stays disabled.
#include "mainwin/ui/mainwindow.h"

#include "collect/ui/collect_wiring.h"
#include "find/ui/find_wiring.h"
#include "lists/ui/lists_wiring.h"
#include "records/ui/records_wiring.h"
#include "safety/ui/safety_wiring.h"
#include "tableeditor/ui/tableeditor_wiring.h"

namespace hsb {

void MainWindow::wireSubsystems()
{
    wireTableEditorCommands(*this);
    wireRecordsCommands(*this);
    wireSafetyCommands(*this);
    wireCollectCommands(*this);
    wireListsCommands(*this);
    wireFindCommands(*this);
}

}  // namespace hsb
