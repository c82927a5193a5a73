// What every finding command hands the list machinery: the condition a
// record must meet (evaluated with the candidate record current), the extra
// 21st column and the notice shown before the list is built. Conditions read
// fields by name, resolved once against the store they run over, so they
// work alike over the ledger (short names) and over the records of a shown
// list (long names). Typed values are compared in memory, or bound to the
// statement of a filter; never written into SQL text.
#pragma once

#include <QString>
#include <optional>

#include "lists/listfile.h"
#include "store/recordstore.h"

namespace hsb {

struct ListQuery {
    RecordStore::Condition condition;  // never empty; a query that copies nothing says false
    // The same condition as SQL, when the query has it: the list is then
    // copied by one statement.
    std::optional<RecordFilter> filter;
    QString extraField;                // ledger name of the extra field; empty for none
    ExtraColumn extraColumn = ExtraColumn::None;
    QString notice;                    // an information message shown before the list is built
    std::optional<int> queryKind;      // the kind the list is shown under, when the query sets it
};

// The number of the field that holds the ledger field `ledgerName` in the
// given store: the field of that name, else the field of its long list name
// (客户名称 for 名 and so on); 0 when the store has neither.
int fieldIn(const RecordStore &store, const QString &ledgerName);
// The names a filter gives the ledger field: the field's own name, then its
// long list name, the same order as fieldIn resolves them.
RecordFilter::Names fieldNamesOf(const QString &ledgerName);

// Substring test ignoring the case of Latin letters A-Z only; every other
// character compares exactly. An empty needle is contained in every text.
bool containsIgnoringLatinCase(const QString &haystack, const QString &needle);

// The condition that holds for no record.
RecordStore::Condition noRecord();

}  // namespace hsb
