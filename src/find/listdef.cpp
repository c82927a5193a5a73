/*
 * Turns a finding query into a list def: the default loan fields plus its extra field, long names
 * and no restore. The query's own kind takes precedence over queryKind.
 */
#include "find/listdef.h"

namespace hsb {

ListDef listDefOf(const ListQuery &q, int queryKind)
{
    ListDef s;
    s.cond = ListCondition(q.condition, q.filter);
    s.names = defaultLoanFieldNames();
    if (!q.extraField.isEmpty())
        s.names << q.extraField;
    s.extra = q.extraColumn;
    s.layout = ListLayout::Standard;
    s.longNames = true;
    s.restore = Restore::Never;
    s.hide = false;
    s.queryKind = q.queryKind.value_or(queryKind);
    return s;
}

}  // namespace hsb
