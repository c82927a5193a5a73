// The finding queries as options of the admin tool's list command:
//   --year-month KIND --year Y [--month M]
//       KIND 借款年月, 到期年月, 还款年月, 诉讼时效 or 担保时效; by month
//       when --month is given.
//   --interval KIND --from A --to B [--and-from C --and-to D]
//       KIND 借款余额, 借款日期, 借款期限, 到期日期, 余额日期 or 诉讼时效; dates
//       as eight digits; the second pair (amounts) for 余额日期.
// Bounds keep the program's rule: above A, up to and including B.
#pragma once

#include <QTextStream>
#include <optional>

#include "core/admincommand.h"
#include "find/listquery.h"
#include "lists/standardlists.h"

namespace hsb::admin {

// Whether the options ask for one of these queries.
bool wantsFindQuery(const Args &a);

// The query the options describe over `source` (the ledger). A bad kind,
// number or date gives nothing and a one-line message on err.
// `queryKind` gets the year/month kind's code (0 for the intervals).
std::optional<ListQuery> findQueryFromArgs(const Args &a, const RecordStore &source, QTextStream &err,
                                           int *queryKind = nullptr);

// The list the list command builds for these options over the ledger.
std::optional<ListDef> findListDef(const Args &a, const RecordStore &ledger, QTextStream &err);

// hesuibu-admin list --year-month … | --interval …: the query's list, built
// and printed as the list command prints a list (with --xls and --pdf).
int cmdQueryList(const Args &a, QTextStream &out, QTextStream &err);

// hesuibu-admin list: a query's list when the options ask for one (and no
// --sort), else the named list or sort order (cmdList).
int cmdListOrQuery(const Args &a, QTextStream &out, QTextStream &err);

}  // namespace hsb::admin
