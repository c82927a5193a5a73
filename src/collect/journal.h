// The money journal liushui.txt: one line per posting that moves money,
// each line beginning with "\r\n", in GB18030, appended and never rewritten.
//
// A posting changes the ledger and the journal together. The store and the
// file cannot share a transaction, so the line travels with the ledger: the
// posting writes it, with the journal's length at that moment, into the
// pending slot (field 备 of the header record, which holds nothing else)
// inside the same store transaction as the record change. After the commit
// the line is appended to the file (flushed and synced) and the slot is
// emptied. A crash before the commit leaves neither; a crash after it
// leaves the line in the slot, and finishPendingJournal() (run at start-up
// and before every posting) appends it unless the file already holds it at
// the recorded length, cutting a half-written tail first. So every posting
// in the ledger gets its line once, and no line is written for a posting
// the ledger does not hold.
#pragma once

#include <QString>

namespace hsb {

class RecordStore;

// The journal line of a posting: "\r\n" + date text + name + verb + the
// amounts exactly as typed (interest first, "; 还本金" when both).
QString journalLine(const QString &dateText, const QString &name, const QString &principalText,
                    const QString &interestText);

class Journal {
public:
    explicit Journal(const QString &path) : path_(path) {}
    QString path() const { return path_; }

    // Length of the file in bytes (0 when missing).
    qint64 size() const;
    // Appends the GB18030 bytes of `line`, flushed to disk; false on failure.
    bool append(const QString &line) const;
    // Cuts the file to `length` bytes when it is longer.
    bool truncateTo(qint64 length) const;
    // The whole file as text.
    QString readAll() const;

    // The pending slot of the ledger (current store): the encoded slot text
    // for a line to be appended at `offset`, and its reading.
    static QString pendingText(qint64 offset, const QString &line);
    static bool parsePending(const QString &text, qint64 &offset, QString &line);

    // Appends the line left in the ledger's pending slot, if any, and empties
    // the slot. The ledger must be the current store; its current record is
    // kept. False when the slot could not be finished (it stays for the next
    // try).
    bool finishPending(RecordStore &ledger) const;

private:
    QString path_;
};

}  // namespace hsb
