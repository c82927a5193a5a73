// The table editor's command in the main window's menu.
#pragma once

namespace hsb {

class LedgerHost;

// "&Y.程序运行/&L.打开表格" opens the table editor.
void wireTableEditorCommands(LedgerHost &window);

}  // namespace hsb
