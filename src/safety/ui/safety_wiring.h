// The main window's data-safety commands: backup to the removable drive and
// its restore, restore to a date, the new-year carry-over.
#pragma once

namespace hsb {

class MainWindow;

void wireSafetyCommands(MainWindow &w);

// The commands themselves (the menu items call them).
void backupToDrive(MainWindow &w);
void restoreFromBundle(MainWindow &w);
void restoreToDay(MainWindow &w);
void newYearCarryOver(MainWindow &w);

}  // namespace hsb
