// Survey notes: each borrower's notes (笔记) only grow, one entry per note
// (text, three spaces, the date text of the day of writing, CR LF); the
// follow-up date (约) is set beside them and read by the start-up reminder
// list. The notes search lists every record whose notes hold a text.
#pragma once

#include <QString>

#include "core/datetime.h"
#include "find/listquery.h"

namespace hsb {

inline const QString kNotesSearchPrompt = QStringLiteral("请输入欲查内容,尽量简练一点");

// The entry one note adds to 笔记.
QString noteEntry(const QString &text, DateTime today);

// Writes what the notes window collected to the current record of the
// ledger: appends the note when it is not empty, writes the reminder date
// when its text is not empty (text that is no date stores the empty date).
// When either was written, the header record's last-change time becomes
// `now` and the borrower's record is current again. One transaction: on
// failure nothing is written. Returns whether anything was written;
// `failed` tells a store failure from "nothing to write".
bool writeNotes(RecordStore &ledger, const QString &note, const QString &reminder, DateTime now,
                bool *failed = nullptr);

// Every record whose notes contain `text`, ignoring the case of Latin
// letters; never the header record (its notes hold the blacklist).
ListQuery notesSearchQuery(const QString &text, const RecordStore &source);

}  // namespace hsb
