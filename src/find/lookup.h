// The field lookup of the entry form: the user fills one box of the form
// and every record whose field matches it is listed. The lookups run in a
// fixed order; each builds the list anew, so when several boxes are filled
// the last filled one in that order decides the list. Over a shown list
// (search within results) the remark and guarantee boxes cannot be searched.
#pragma once

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "core/datetime.h"
#include "find/listquery.h"

namespace hsb {

// The boxes in the order the lookups run.
enum class LookupBox : int {
    Name = 1,     // 客户名称 -> 名, contains
    Purpose,      // 借款用途 -> 用途, contains
    Amount,       // 借款金额 -> 金, equal number
    LoanDate,     // 借款日期 -> 借, same day
    TimeLimit,    // 贷款时效 -> 时, same day
    DueDate,      // 到期日期 -> 到, same day
    Address,      // 客户地址 -> 址, contains
    Account,      // 会计科目 -> 科 as text, contains
    Class5,       // 五级 list -> 类, equal text
    Class4,       // 四级 list -> 旧类, equal text
    Remark,       // 其他备注 -> 备2, contains; ledger only
    Method,       // 贷款方式 -> 式, contains
    Guarantee,    // 担保时效 -> 保/式/金, guarantee check; ledger only
    Manager,      // 客户经理 -> 管, contains
    Industry,     // 所属行业 -> 行, contains
    Kind,         // 贷款种类 -> 种, contains
    Nature,       // 客户性质 list -> 性, contains
    Assets,       // 抵债资产 -> 产, contains
};

enum class Matcher { Contains, SameDay, EqualNumber, EqualText, GuaranteeRunOut };

struct LookupDef {
    LookupBox box;
    const char *caption;  // the box's caption without spaces
    const char *field;    // ledger name of the field compared
    Matcher matcher;
    bool ledgerOnly;
};

const std::vector<LookupDef> &lookupDefs();
const LookupDef &lookupDef(LookupBox box);

// The account box takes at most this many characters in lookup mode.
constexpr int kLookupAccountLength = 4;

// The matchers.
bool sameDay(DateTime fieldDate, DateTime typed);
bool equalNumber(double a, double b);
// A guaranteed loan with a balance whose guarantee ended on or before
// `byDate`: 保 on or before the day, 式 without "信用" (ignoring Latin
// case), 金 not zero. A guarantee date never written has not ended.
bool guaranteeRunOut(DateTime guaranteeDate, const QString &method, double balance, DateTime byDate);

// The filled boxes with their texts (for a drop-down list: the text of the
// selected item). A box that is absent was not filled.
using LookupInput = std::map<LookupBox, QString>;

// What one press of the lookup button does.
struct LookupPlan {
    // The list to build: the last filled box's lookup among those that run.
    // Nothing when no box that runs was filled.
    std::optional<ListQuery> list;
    std::optional<LookupBox> decidingBox;
    // Within a shown list, a filled remark or guarantee box stops the
    // command: the box is emptied, the form stays open and no list opens.
    std::optional<LookupBox> refusedBox;
    // A filled date or amount box whose text is no date or number: the
    // message to show; nothing is built and the form stays open.
    QString error;
};

// Plans the lookup over `source` (the ledger, or the records of a shown
// list when withinResults).
LookupPlan planLookup(const LookupInput &input, const RecordStore &source, bool withinResults);

}  // namespace hsb
