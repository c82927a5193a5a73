// The main window's data-safety commands: backup to the removable drive and
// its restore, restore to a date, the new-year carry-over.
#pragma once

namespace hsb {

class LedgerHost;

void wireSafetyCommands(LedgerHost &w);

// How a backup ended: not written, written but only into the data folder
// (no drive, and no folder chosen or the copy failed), or copied to the
// drive or the chosen folder and read back.
enum class BackupDone { Failed, InDataFolder, CopiedAway };

// The commands themselves (the menu items call them). The backup goes to
// the last removable drive; without one the officer may choose a folder
// (another disk, a network share). Every outcome says where the bundle is.
BackupDone backupToDrive(LedgerHost &w);
// Closing the main window: on a day without a backup that left the data
// folder, asks "现在备份" / "直接退出" / "取消"; true when the program may
// end (a backup was made or declined), false to stay open.
bool mayCloseProgram(LedgerHost &w);
void restoreFromBundle(LedgerHost &w);
void restoreToDay(LedgerHost &w);
void newYearCarryOver(LedgerHost &w);

}  // namespace hsb
