// The names of the files this program keeps in the data folder, in one
// place: every reader and writer of a data file takes its name from here.
// Names are plain file names (isPlainFileName), never paths; a store's
// companion ".edt" file sits beside it under the same base name.
#pragma once

namespace hsb {

// The loan ledger: a record store opened as "hszb", with its companion.
inline const char *kLedgerFile = "hszb.kbt";
inline const char *kLedgerCompanion = "hszb.edt";
inline const char *kLedgerAlias = "hszb";
// The unprotected working copy a backup makes of the ledger.
inline const char *kWorkingCopy = "hszb1.kbt";
// The ledger rebuilt with the current field list before it replaces hszb.
inline const char *kRebuiltLedgerFile = "hszb2.kbt";

// The settings file (password, unit name, automatic printing).
inline const char *kSettingsFile = "daik.kbt";
inline const char *kSettingsCompanion = "daik.edt";
inline const char *kSettingsAlias = "daik";

// The money journal (GB18030 text, one line per posting).
inline const char *kJournalFile = "liushui.txt";
// The layout of the ledger view and the group settings.
inline const char *kLayoutIni = "peizi.ini";
inline const char *kGroupIni = "pz.ini";
// The day of the last backup that left the data folder.
inline constexpr char kLastBackupIni[] = "beifen.ini";

// The backup bundle (UTF-8 name) and the files it carries, in bundle order
// (pieces 3 and 4 come from and go back to the ledger pair).
inline const char *kBundleName = "U盘备份.bf";
inline constexpr int kBundlePieces = 6;
inline const char *const kBundleFiles[kBundlePieces] = {"daik.kbt", "daik.edt", "hszb.kbt",
                                                         "hszb.edt", "pz.ini",   "peizi.ini"};

// The working stores of the lists, made and removed while a list is shown:
// the list file, the records of the list shown last (for a search within
// them), the sorted copy of the ledger and the subject table of the summary.
inline const char *kListFile = "xdqd.kbt";
inline const char *kListAlias = "xdqd";
inline const char *kResultStoreFile = "lsk.kbt";
inline const char *kResultStoreAlias = "lsk";
inline const char *kSortedCopyFile = "ddd.dd";
inline const char *kSortedCopyAlias = "ddd";
inline const char *kSubjectFile = "xdkm.kbt";

}  // namespace hsb
