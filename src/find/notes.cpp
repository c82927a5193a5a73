/*
 * Writes survey notes and the follow-up date to the current ledger record in one batch. Also
 * builds the notes search as a condition plus an equivalent name-based filter.
 */
#include "find/notes.h"

#include "store/ledger.h"

namespace hsb {

QString noteEntry(const QString &text, DateTime today)
{
    // Example: text "seen" on a day whose date text is D gives "seen   D\r\n", appended after the
    // earlier entries.
    return text + QStringLiteral("   ") + dateText(today) + QStringLiteral("\r\n");
}

bool writeNotes(RecordStore &st, const QString &note, const QString &reminder, DateTime now, bool *failed)
{
    if (failed)
        *failed = false;
    if (note.isEmpty() && reminder.isEmpty())
        return false;
    const int record = st.recordNumber();
    bool ok = false;
    // A current record outside 1..recordCount writes nothing and is reported as a failure.
    if (record >= 1 && record <= st.recordCount()) {
        RecordStore::Batch batch(st);  // not committed: rolled back at the brace
        ok = batch.ok();
        if (ok && !note.isEmpty())
            ok = st.appendMemo(lf::Notes, {noteEntry(note, datePart(now))});
        if (ok && !reminder.isEmpty())
            ok = st.writeDate(lf::FollowUp, parseDate(reminder));
        // Stamping the last change must leave the borrower's record current. Any false step leaves
        // the batch uncommitted, so it is rolled back.
        if (ok)
            ok = stampLastChange(st, now) && st.recordNumber() == record;
        ok = ok && batch.commit();
    }
    // Made current again after the batch ends, whether it committed or rolled back.
    if (record >= 1 && record <= st.recordCount())
        st.go(record);
    if (failed)
        *failed = !ok;
    return ok;
}

ListQuery notesSearchQuery(const QString &text, const RecordStore &source)
{
    ListQuery q;
    const int f = fieldIn(source, QStringLiteral("笔记"));
    if (!f) {
        q.condition = noRecord();
        q.filter = RecordFilter::none();
        return q;
    }
    q.condition = [f, text](RecordStore &s) { return containsIgnoringLatinCase(s.readText(f), text); };
    // No SQL for the Latin case rule: a test over the notes alone.
    q.filter = RecordFilter::test({fieldNamesOf(QStringLiteral("笔记"))}, [text](const std::vector<Value> &v) {
        return containsIgnoringLatinCase(v[0].text, text);
    });
    return q;
}

}  // namespace hsb
