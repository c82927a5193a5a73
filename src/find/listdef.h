// A finding query as a list of the list machinery: the twenty list fields
// and the query's extra field, its extra column, the long names.
#pragma once

#include "find/listquery.h"
#include "lists/standardlists.h"

namespace hsb {

// The list def of a query whose refresh has already run (it restores
// nothing itself). `queryKind` is the kind the list is shown under (the
// year/month kinds; 0 for none).
ListDef listDefOf(const ListQuery &q, int queryKind);

}  // namespace hsb
