/*
 * Builds a ListSpec from a finding query with the same settings as listDefOf, except that only the
 * condition is kept, without the SQL filter, and the extra column goes through columnOf.
 */
#include "find/listspec.h"

namespace hsb {

namespace {

ExtraColumn columnOf(ListExtra e)
{
    switch (e) {
    case ListExtra::None:
        return ExtraColumn::None;
    case ListExtra::RepaymentMemo:
        return ExtraColumn::RepaymentMemo;
    case ListExtra::GuaranteeDate:
        return ExtraColumn::GuaranteeDate;
    case ListExtra::ExtensionDate:
        return ExtraColumn::ExtensionDate;
    case ListExtra::Remark:
        return ExtraColumn::Remark;
    }
    // Reached only for a value outside the named cases, which then shows no extra column.
    return ExtraColumn::None;
}

}  // namespace

ListSpec listSpecOf(const ListQuery &q, int queryKind)
{
    ListSpec s;
    s.cond = q.condition;
    s.names = defaultLoanFieldNames();
    if (!q.extraField.isEmpty())
        s.names << q.extraField;
    s.extra = columnOf(q.extraColumn);
    s.layout = ListLayout::Standard;
    s.longNames = true;
    s.restore = Restore::Never;
    s.hide = false;
    s.queryKind = q.queryKind.value_or(queryKind);
    return s;
}

}  // namespace hsb
