// Copies of a whole store pair taken while the store may be in use.
//
// A store is two SQLite files (the main file and its companion) that commit
// together. A byte copy taken while a transaction is being written, or after
// a program stopped half-way through one, holds pages no commit ever made
// and none of the journal that would undo them. A copy made here holds the
// pair as its last committed transaction left it: both files are read inside
// one read transaction through SQLite's online backup, after any journal
// left by an interrupted write has been rolled back.
#pragma once

#include <QString>

namespace hsb {

// Copies `source` and its companion (when there is one) to `target` and the
// target's companion, replacing them. A source that is not an SQLite file
// (an enciphered store, say) is copied byte for byte. On failure nothing is
// left at the target names and false is returned.
bool copyCommittedStore(const QString &source, const QString &target);

// Whether a write to the pair was cut short: a rollback journal beside the
// main file or its companion (the engine finishes it at the next open for
// writing).
bool hasUnfinishedWrite(const QString &source);

// For readers that must not write what they read: copies the pair and its
// journals into the folder `dir` (private to the caller) under their own
// names and lets the engine roll the interrupted write back there, so the
// copy holds the last committed state. Nothing of the source is written.
// Returns the copy's main file, or an empty text when that cannot be done
// (the copy is then removed).
QString recoverIntoCopy(const QString &source, const QString &dir);

}  // namespace hsb
