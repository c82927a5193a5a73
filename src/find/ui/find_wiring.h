// The main window's commands for finding loans and for the survey notes.
#pragma once

namespace hsb {

class MainWindow;

void wireFindCommands(MainWindow &w);

// The notes commands, as the menu runs them.
void writeNotesCommand(MainWindow &w);
void readNotesCommand(MainWindow &w);

}  // namespace hsb
