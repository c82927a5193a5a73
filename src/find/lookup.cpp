/*
 * Plans the entry form's field lookup. A table ties each box to a ledger field and a matcher, and
 * planLookup walks it in box order: it refuses ledger-only boxes within results, reads every
 * filled box's text and builds the query of the last filled box. Each query carries an in-memory
 * condition over resolved field numbers and a RecordFilter doing the same test over field names
 * for the copying statement. Both use the same matcher functions, so they agree.
 */
#include "find/lookup.h"

#include "core/numbers.h"
#include "find/queries.h"

namespace hsb {

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

const QString kCredit = QStringLiteral("信用");

}  // namespace

const std::vector<LookupDef> &lookupDefs()
{
    // Entries must stay in LookupBox order, one per box, because lookupDef indexes by box minus
    // one and planLookup runs in this order. Only the remark and guarantee entries are
    // ledger-only.
    static const std::vector<LookupDef> defs = {
        {LookupBox::Name, "客户名称", "名", Matcher::Contains, false},
        {LookupBox::Purpose, "借款用途", "用途", Matcher::Contains, false},
        {LookupBox::Amount, "借款金额", "金", Matcher::EqualNumber, false},
        {LookupBox::LoanDate, "借款日期", "借", Matcher::SameDay, false},
        {LookupBox::TimeLimit, "贷款时效", "时", Matcher::SameDay, false},
        {LookupBox::DueDate, "到期日期", "到", Matcher::SameDay, false},
        {LookupBox::Address, "客户地址", "址", Matcher::Contains, false},
        {LookupBox::Account, "会计科目", "科", Matcher::Contains, false},
        {LookupBox::Class5, "五级", "类", Matcher::EqualText, false},
        {LookupBox::Class4, "四级", "旧类", Matcher::EqualText, false},
        {LookupBox::Remark, "其他备注", "备2", Matcher::Contains, true},
        {LookupBox::Method, "贷款方式", "式", Matcher::Contains, false},
        {LookupBox::Guarantee, "担保时效", "保", Matcher::GuaranteeRunOut, true},
        {LookupBox::Manager, "客户经理", "管", Matcher::Contains, false},
        {LookupBox::Industry, "所属行业", "行", Matcher::Contains, false},
        {LookupBox::Kind, "贷款种类", "种", Matcher::Contains, false},
        {LookupBox::Nature, "客户性质", "性", Matcher::Contains, false},
        {LookupBox::Assets, "抵债资产", "产", Matcher::Contains, false},
    };
    return defs;
}

// Name (1) gives index 0 and Assets (18) gives index 17.
const LookupDef &lookupDef(LookupBox box) { return lookupDefs()[size_t(int(box) - 1)]; }

bool sameDay(DateTime fieldDate, DateTime typed) { return isZero(diffDays(fieldDate, typed)); }

bool equalNumber(double a, double b) { return isZero(a - b); }

bool guaranteeRunOut(DateTime guaranteeDate, const QString &method, double balance, DateTime byDate)
{
    // An unwritten guarantee date has not run out, and neither has a date later than byDate by
    // more than kTolerance days. A method containing 信用 is excluded, and so is a zero balance.
    return !isEmptyDate(guaranteeDate) && !(diffDays(guaranteeDate, byDate) > kTolerance)
           && !containsIgnoringLatinCase(method, kCredit) && !isZero(balance);
}

namespace {

// The condition of one lookup; empty text in `error` when the typed value reads.
RecordStore::Condition conditionFor(const LookupDef &def, const QString &text, const RecordStore &src,
                                    QString &error)
{
    // Resolved once against src; a 0 here is handled by each matcher below.
    const int f = fieldIn(src, u8(def.field));
    switch (def.matcher) {
    case Matcher::Contains:
        if (!f)
            return noRecord();
        return [f, text](RecordStore &s) { return containsIgnoringLatinCase(s.readText(f), text); };
    case Matcher::EqualText:
        if (!f)
            return noRecord();
        return [f, text](RecordStore &s) { return s.readText(f) == text; };
    case Matcher::EqualNumber: {
        // Amount and date texts are read before the field check, so a bad text reports its error
        // even over a store that lacks the field. planLookup stops on that error, so the empty
        // condition is never run.
        const auto v = readBound(text, false, &error);
        if (!v)
            return {};
        if (!f)
            return noRecord();
        const double want = *v;
        return [f, want](RecordStore &s) { return equalNumber(s.readDouble(f), want); };
    }
    case Matcher::SameDay: {
        DateTime day = kEmptyDate;
        // A text that parses to the empty date is rejected like an unparsable one.
        if (!tryParseDate(text, day) || isEmptyDate(day)) {
            error = kDateFormatHint;
            return {};
        }
        if (!f)
            return noRecord();
        return [f, day](RecordStore &s) { return sameDay(s.readDate(f), day); };
    }
    case Matcher::GuaranteeRunOut: {
        DateTime day = kEmptyDate;
        if (!tryParseDate(text, day) || isEmptyDate(day)) {
            error = kDateFormatHint;
            return {};
        }
        // The guarantee check also reads the method and amount fields; if any of the three is
        // missing, no record matches.
        const int fm = fieldIn(src, QStringLiteral("式"));
        const int fb = fieldIn(src, QStringLiteral("金"));
        if (!f || !fm || !fb)
            return noRecord();
        return [f, fm, fb, day](RecordStore &s) {
            return guaranteeRunOut(s.readDate(f), s.readText(fm), s.readDouble(fb), day);
        };
    }
    }
    return noRecord();
}

// A date value as readDate gives it (a text names its date).
DateTime dateOf(const Value &v)
{
    // Text or memo values hold date text and are parsed; any other type is taken as the date
    // number itself.
    return v.type == FieldType::Text || v.type == FieldType::Memo ? parseDate(v.text) : v.toDouble();
}

// The same condition for the copy: a test over just the field(s) it reads,
// run inside the copying statement (the Latin case rule has no SQL).
RecordFilter filterFor(const LookupDef &def, const QString &text)
{
    const RecordFilter::Names names = fieldNamesOf(u8(def.field));
    using V = std::vector<Value>;
    switch (def.matcher) {
    case Matcher::Contains:
        // v[0] is the value read under the first name list, the field's own name or its long name,
        // so the filter works over ledger and shown-list records alike.
        return RecordFilter::test({names}, [text](const V &v) { return containsIgnoringLatinCase(v[0].toText(), text); });
    case Matcher::EqualText:
        return RecordFilter::test({names}, [text](const V &v) { return v[0].toText() == text; });
    case Matcher::EqualNumber: {
        // planLookup builds this filter only after conditionFor has read the same text without
        // error, so the number and date read here succeed.
        const double want = readBound(text, false).value_or(0);
        return RecordFilter::test({names}, [want](const V &v) { return equalNumber(v[0].toDouble(), want); });
    }
    case Matcher::SameDay: {
        DateTime day = kEmptyDate;
        tryParseDate(text, day);
        return RecordFilter::test({names}, [day](const V &v) { return sameDay(dateOf(v[0]), day); });
    }
    case Matcher::GuaranteeRunOut: {
        DateTime day = kEmptyDate;
        tryParseDate(text, day);
        return RecordFilter::test({names, fieldNamesOf(QStringLiteral("式")), fieldNamesOf(QStringLiteral("金"))},
                                  [day](const V &v) {
                                      return guaranteeRunOut(dateOf(v[0]), v[1].toText(), v[2].toDouble(), day);
                                  });
    }
    }
    return RecordFilter::none();
}

}  // namespace

LookupPlan planLookup(const LookupInput &input, const RecordStore &source, bool withinResults)
{
    LookupPlan plan;
    const LookupDef *last = nullptr;
    // First pass: finds the last filled box. Any filled ledger-only box searched within results
    // refuses the command before any text is read.
    for (const LookupDef &def : lookupDefs()) {
        if (!input.count(def.box))
            continue;
        if (withinResults && def.ledgerOnly) {
            plan.refusedBox = def.box;
            return plan;
        }
        // The table is static, so the second pass can compare addresses with this pointer.
        last = &def;
    }
    // Every filled box that runs must read, even those a later one overrides.
    for (const LookupDef &def : lookupDefs()) {
        if (!input.count(def.box))
            continue;
        QString error;
        // Example: Amount is filled with "abc" and Address is also filled. Address would decide
        // the list, but the Amount text is read first and its error ends the plan with no list.
        auto cond = conditionFor(def, input.at(def.box), source, error);
        if (!error.isEmpty()) {
            plan.error = error;
            return plan;
        }
        // Earlier boxes are only checked, since each lookup would replace the list; only the last
        // one's query is built.
        if (&def != last)
            continue;
        ListQuery q;
        q.condition = std::move(cond);
        q.filter = filterFor(def, input.at(def.box));
        // The remark and guarantee lookups add their field as the extra column and fix the kind
        // the list is shown under. Other boxes leave queryKind unset, so the caller's kind
        // applies.
        if (def.box == LookupBox::Remark) {
            q.extraField = QStringLiteral("备2");
            q.extraColumn = ExtraColumn::Remark;
            q.queryKind = 0;
        } else if (def.box == LookupBox::Guarantee) {
            q.extraField = QStringLiteral("保");
            q.extraColumn = ExtraColumn::GuaranteeDate;
            q.queryKind = 1178;
        }
        plan.list = std::move(q);
        plan.decidingBox = def.box;
        break;
    }
    // With no filled box the plan is empty: no list, no refusal and no error.
    return plan;
}

}  // namespace hsb
