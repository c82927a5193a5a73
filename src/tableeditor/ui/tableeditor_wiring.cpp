#include "tableeditor/ui/tableeditor_wiring.h"

#include "mainwin/ui/mainwindow.h"
#include "tableeditor/ui/tableeditorwindow.h"

namespace hsb {

void wireTableEditorCommands(MainWindow &window)
{
    MainWindow *w = &window;
    window.setHandler(QStringLiteral("&Y.程序运行/&L.打开表格"),
                      [w] { TableEditorWindow::run(w->context(), w); });
}

}  // namespace hsb
