/*
 * Keeps the money journal file and the ledger's pending slot in step. journalLine builds a
 * posting's line, and append writes its GB18030 bytes to the end of the file, flushed and synced.
 * size and truncateTo measure the file and cut it back. pendingText and parsePending store a line
 * in the slot as "offset|line", where offset is the file length the line is due at. finishPending
 * reads that slot from record 1, appends the line unless the file already holds it at that offset,
 * cuts a half-written tail first, then empties the slot and returns the ledger to its earlier
 * record.
 */
#include "collect/journal.h"

#include <QFile>
#include <QFileInfo>


#include "core/gbtext.h"
#include "core/platform.h"
#include "store/ledger.h"

namespace hsb {

namespace {

constexpr QChar kSeparator = QLatin1Char('|');

}  // namespace

QString journalLine(const QString &dateText, const QString &name, const QString &principalText,
                    const QString &interestText)
{
    // Every line starts with the break, so lines appended one after another never run together;
    // the date and the name follow with no space between them.
    const QString head = QStringLiteral("\r\n") + dateText + name;
    if (!interestText.isEmpty()) {
        QString line = head + QStringLiteral("还利息") + interestText + QStringLiteral("元");
        if (!principalText.isEmpty())
            line += QStringLiteral("; 还本金") + principalText + QStringLiteral("元");
        return line;
    }
    // With neither amount typed the result is the empty string, which postRepayment takes as no
    // line at all.
    if (!principalText.isEmpty())
        return head + QStringLiteral("还本金") + principalText + QStringLiteral("元");
    return QString();
}

qint64 Journal::size() const
{
    const QFileInfo fi(path_);
    // A missing file counts as length 0, so the first posting's pending offset is 0.
    return fi.exists() ? fi.size() : 0;
}

bool Journal::append(const QString &line) const
{
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = toGb(line);
    if (f.write(bytes) != bytes.size())
        return false;
    if (!f.flush())
        return false;
    // flush only empties Qt's buffer; the sync on the descriptor comes before the caller empties
    // the slot.
    platform::syncDescriptor(f.handle());
    f.close();
    return true;
}

bool Journal::truncateTo(qint64 length) const
{
    QFile f(path_);
    // A file already at or under the length needs no cut, and that counts as success.
    if (f.size() <= length)
        return true;
    return f.resize(length);
}

QString Journal::readAll() const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return fromGb(f.readAll());
}

QString Journal::pendingText(qint64 offset, const QString &line)
{
    return QString::number(offset) + kSeparator + line;
}

bool Journal::parsePending(const QString &text, qint64 &offset, QString &line)
{
    const qsizetype bar = text.indexOf(kSeparator);
    // A bar at position 0 or no bar at all (-1) is refused, so "|abc" and "abc" both read as no
    // pending line.
    if (bar <= 0)
        return false;
    bool ok = false;
    offset = text.left(bar).toLongLong(&ok);
    if (!ok || offset < 0)
        return false;
    line = text.mid(bar + 1);
    // "12|" is refused as well, because its line is empty.
    return !line.isEmpty();
}

bool Journal::finishPending(RecordStore &ledger) const
{
    // goBack copes with a saved position before the first or after the last record by going to
    // that end and stepping off it.
    const int back = ledger.recordNumber();
    auto goBack = [&] {
        if (back >= 1 && back <= ledger.recordCount()) {
            ledger.go(back);
        } else if (back > ledger.recordCount() && ledger.goLast()) {
            ledger.skip(1);
        } else if (back <= 0 && ledger.goFirst()) {
            ledger.skip(-1);
        }
    };
    if (!ledger.go(1))
        return false;
    const QString slot = ledger.readText(lf::RepayMemo);
    if (slot.isEmpty()) {
        goBack();
        return true;
    }
    qint64 offset = 0;
    QString line;
    bool ok = true;
    // Example: offset 100, line of 30 bytes. A 130-byte file holding those bytes at 100 is done. A
    // 112-byte file whose 12 tail bytes begin the line is cut to 100 and written again. A file of
    // 100 bytes or less gets the append, and other bytes after 100 stay with the line appended
    // after them.
    if (parsePending(slot, offset, line)) {
        const QByteArray want = toGb(line);
        const qint64 have = size();
        bool done = false;
        if (have > offset) {
            QFile f(path_);
            QByteArray tail;
            if (f.open(QIODevice::ReadOnly) && f.seek(offset))
                tail = f.read(want.size());
            if (tail == want) {
                done = true;  // appended before the crash
            } else if (have < offset + want.size() && want.startsWith(tail)) {
                ok = truncateTo(offset);  // half written: write it again whole
            }
        }
        // After a failed cut nothing is appended, and a failed append leaves ok false, so the slot
        // is not emptied and waits for the next call.
        if (ok && !done)
            ok = append(line);
    }
    // An unreadable slot holds nothing that could be written; empty it.
    if (ok)
        ok = ledger.writeText(lf::RepayMemo, QString());
    // Runs on every path once the slot has been read, so the caller's record is restored even when
    // the result is false.
    goBack();
    return ok;
}

}  // namespace hsb
