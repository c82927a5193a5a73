/*
 * Registers the menu handler that runs the table editor modally, using the host's context and its
 * widget as parent.
 */
#include "tableeditor/ui/tableeditor_wiring.h"

#include "app/ui/host.h"
#include "tableeditor/ui/tableeditorwindow.h"

namespace hsb {

void wireTableEditorCommands(LedgerHost &window)
{
    LedgerHost *w = &window;
    window.setHandler(QStringLiteral("&Y.程序运行/&L.打开表格"),
                      [w] { TableEditorWindow::run(w->context(), w->hostWidget()); });
}

}  // namespace hsb
