// Record filters and the SQL they become.
//
// Owns: RecordFilter (a tree of tests on named fields), its translation
// into the WHERE clause of the statement that copies the records, and the
// SQL functions that clause calls, registered on every connection when it
// opens: the calendar of stored dates (hsb_year, hsb_month,
// hsb_month_index, hsb_text_date: the program's own date code, so SQL and
// C++ agree on every date), the containment of GB18030 texts by whole
// characters (hsb_gb_contains) and the call into C++ for tests SQL cannot
// say (hsb_test, its callback bound to the statement as a pointer).
// Promises: every typed value reaches SQL as a bound parameter; a clause
// selects exactly the records the C++ predicates of the lists and queries
// select (the tests of the list conditions hold both side by side). Never
// touches a file.
#include <cmath>
#include <cstring>

#include "core/datetime.h"
#include "core/numbers.h"
#include "store/store_internal.h"

namespace hsb {

// Builds record filters as immutable trees of shared, const nodes and turns them into SQL. Factory
// functions make leaf nodes, and the operators join trees by pointer without copying them.
// compileFilter walks the tree with a Compiler. The Compiler appends each value to
// FilterSql::binds in the order it emits it, so the text names them ?1, ?2 and so on, and
// FilterSql::bind must bind them in that same order. For Call nodes, FilterSql also owns the
// FilterCall objects that the bound pointers reach. It must therefore outlive the statement's use,
// and registerFilterFunctions must have run on the connection before the clause is prepared.
struct RecordFilter::Node {
    enum Kind {
        All,
        None,
        And,
        Or,
        Not,
        HasText,
        ContainsAny,
        NumberIn,
        NonZero,
        DateIn,
        DateYearMonth,
        DateOnDay,
        YearAbove,
        DaysIn,
        TextDateMonths,
        NotHeader,
        Call,
    };
    // Which fields a node reads depends on its kind. left/right are used only by And/Or (Not uses
    // just left). lo/hi hold intervals, or the floored day for DateOnDay. year holds today's month
    // index for TextDateMonths, where month holds the month count. flag is byMonth or orMore.
    Kind kind = All;
    std::vector<Names> fields;
    double lo = 0, hi = 0;
    int year = 0, month = 0;
    bool flag = false;
    QStringList parts;
    Test fn;
    std::shared_ptr<const Node> left, right;
};

namespace {

std::shared_ptr<RecordFilter::Node> makeNode(RecordFilter::Node::Kind k, std::vector<RecordFilter::Names> fields = {})
{
    auto n = std::make_shared<RecordFilter::Node>();
    n->kind = k;
    n->fields = std::move(fields);
    return n;
}

RecordFilter of(std::shared_ptr<const RecordFilter::Node> n)
{
    RecordFilter f;
    f.node = std::move(n);
    return f;
}

}  // namespace

// A default-constructed filter selects every record.
RecordFilter::RecordFilter() : node(makeNode(Node::All)) {}

RecordFilter RecordFilter::none() { return of(makeNode(Node::None)); }

RecordFilter RecordFilter::hasText(const Names &field) { return of(makeNode(Node::HasText, {field})); }

RecordFilter RecordFilter::containsAny(const Names &field, const QStringList &parts)
{
    auto n = makeNode(Node::ContainsAny, {field});
    n->parts = parts;
    return of(n);
}

RecordFilter RecordFilter::numberInInterval(const Names &field, double lo, double hi)
{
    auto n = makeNode(Node::NumberIn, {field});
    n->lo = lo;
    n->hi = hi;
    return of(n);
}

RecordFilter RecordFilter::nonZero(const Names &field) { return of(makeNode(Node::NonZero, {field})); }

RecordFilter RecordFilter::dateInInterval(const Names &field, DateTime lo, DateTime hi)
{
    auto n = makeNode(Node::DateIn, {field});
    n->lo = lo;
    n->hi = hi;
    return of(n);
}

RecordFilter RecordFilter::dateInYearMonth(const Names &field, int year, int month, bool byMonth)
{
    auto n = makeNode(Node::DateYearMonth, {field});
    n->year = year;
    n->month = month;
    n->flag = byMonth;
    return of(n);
}

RecordFilter RecordFilter::dateOnDay(const Names &field, DateTime day)
{
    auto n = makeNode(Node::DateOnDay, {field});
    // Only the whole day is kept: a day value of 45000.75 stores 45000, and the clause tests 45000
    // <= v < 45001.
    n->lo = std::floor(day);
    return of(n);
}

RecordFilter RecordFilter::yearAbove(const Names &field, int year)
{
    auto n = makeNode(Node::YearAbove, {field});
    n->year = year;
    return of(n);
}

RecordFilter RecordFilter::daysInInterval(const Names &from, const Names &to, double lo, double hi)
{
    auto n = makeNode(Node::DaysIn, {from, to});
    n->lo = lo;
    n->hi = hi;
    return of(n);
}

RecordFilter RecordFilter::textDateMonthsBefore(const Names &field, DateTime today, int months, bool orMore)
{
    auto n = makeNode(Node::TextDateMonths, {field});
    const DateParts p = splitDateTime(today);
    // Stored as 12 x year + month, to be compared with hsb_month_index of the text's date. Month 1
    // of year Y against month 11 of year Y-1 gives (12Y+1) - (12(Y-1)+11) = 2.
    n->year = 12 * p.year + p.month;
    n->month = months;
    n->flag = orMore;
    return of(n);
}

RecordFilter RecordFilter::notHeader(const Names &nameField) { return of(makeNode(Node::NotHeader, {nameField})); }

RecordFilter RecordFilter::test(const std::vector<Names> &fields, Test fn)
{
    auto n = makeNode(Node::Call, fields);
    n->fn = std::move(fn);
    return of(n);
}

// The operands' nodes are shared, not copied; since nodes are const, sharing them between filters
// is harmless.
RecordFilter RecordFilter::operator&&(const RecordFilter &o) const
{
    auto n = makeNode(Node::And);
    n->left = node;
    n->right = o.node;
    return of(n);
}

RecordFilter RecordFilter::operator||(const RecordFilter &o) const
{
    auto n = makeNode(Node::Or);
    n->left = node;
    n->right = o.node;
    return of(n);
}

RecordFilter RecordFilter::operator!() const
{
    auto n = makeNode(Node::Not);
    n->left = node;
    return of(n);
}

namespace store_detail {

namespace {

// The same tag must be used in sqlite3_bind_pointer and sqlite3_value_pointer. A pointer bound
// under any other tag reads as null in hsb_test.
constexpr const char *kTestPointerType = "hsb_filter_test";


bool isTextType(FieldType t) { return t == FieldType::Text || t == FieldType::Memo; }

double argDouble(sqlite3_value *v)
{
    // NULL becomes 0, the number the date code reads as the empty date.
    return sqlite3_value_type(v) == SQLITE_NULL ? 0.0 : sqlite3_value_double(v);
}

// hsb_year(d), hsb_month(d): the calendar year and month of a stored date
// (NULL is the empty date, 1899-12-30).
void yearFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int(ctx, yearOf(argDouble(argv[0])));
}

void monthFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int(ctx, monthOf(argDouble(argv[0])));
}

// hsb_month_index(d): 12 x year + month, so a difference of two is the
// month difference of the dates.
void monthIndexFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const DateParts p = splitDateTime(argDouble(argv[0]));
    // The year is widened to 64 bits before the multiplication; year 5, month 2 gives 62.
    sqlite3_result_int64(ctx, 12 * qint64(p.year) + p.month);
}

// hsb_text_date(t): the date a stored text names (as parseDate reads it).
void textDateFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The stored text is read as its raw GB18030 bytes. A NULL value gives a null pointer and so
    // parses an empty QString.
    const char *p = static_cast<const char *>(sqlite3_value_blob(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    sqlite3_result_double(ctx, parseDate(p ? decodeGb(p, n) : QString()));
}

// hsb_gb_contains(text, part): the GB18030 text contains the part at a
// character boundary (a byte below 0x80 is one character, a lead byte and
// a digit start a four-byte one, any other lead byte a two-byte one), which
// is containment of the texts themselves.
void gbContainsFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *h = static_cast<const uchar *>(sqlite3_value_blob(argv[0]));
    // A NULL text counts as zero bytes long.
    const int hn = h ? sqlite3_value_bytes(argv[0]) : 0;
    const auto *p = static_cast<const uchar *>(sqlite3_value_blob(argv[1]));
    const int pn = p ? sqlite3_value_bytes(argv[1]) : 0;
    // An empty part matches every text, even a NULL one.
    if (pn == 0) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    // i only ever stands at the start of a character. A match beginning at the second byte of a
    // two-byte character is never tried: in bytes 0xB0 0xA1 0x41, i goes 0 then 2, so the part
    // 0xA1 0x41 is not found.
    for (int i = 0; i + pn <= hn;) {
        if (h[i] == p[0] && std::memcmp(h + i, p, size_t(pn)) == 0) {
            sqlite3_result_int(ctx, 1);
            return;
        }
        int len = 1;
        if (h[i] >= 0x80)
            len = (i + 1 < hn && h[i + 1] >= 0x30 && h[i + 1] <= 0x39) ? 4 : 2;
        i += len;
    }
    sqlite3_result_int(ctx, 0);
}

// TEXT is taken as its bytes, just like BLOB, so valueOf receives the stored encoding. NULL and
// any other type give an empty Cell.
Cell cellOfValue(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Cell::ofInt(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return Cell::ofReal(sqlite3_value_double(v));
    case SQLITE_BLOB:
    case SQLITE_TEXT: {
        const void *p = sqlite3_value_blob(v);
        return Cell::ofBlob(QByteArray(static_cast<const char *>(p), sqlite3_value_bytes(v)));
    }
    default:
        return Cell();
    }
}

// hsb_test(callback, values...): the C++ test of a filter over the values.
void testFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const auto *call = static_cast<const FilterCall *>(sqlite3_value_pointer(argv[0], kTestPointerType));
    // A missing or wrong-tagged pointer, or an argument count that differs from the fields
    // recorded at compile time, raises an SQL error, which fails the statement's step.
    if (!call || size_t(argc - 1) != call->fields.size()) {
        sqlite3_result_error(ctx, "hsb_test without its test", -1);
        return;
    }
    std::vector<Value> values;
    values.reserve(call->fields.size());
    // argv[0] is the pointer. The values follow in the same order as the fields that Compiler
    // appended to call->fields.
    for (int i = 1; i < argc; ++i)
        values.push_back(valueOf(call->fields[size_t(i - 1)], cellOfValue(argv[i])));
    sqlite3_result_int(ctx, call->fn(values) ? 1 : 0);
}

// Builds the clause of one filter over one store.
struct Compiler {
    const RecordStore::Table &t;
    FilterSql &out;

    std::string param(FilterSql::Bind b)
    {
        out.binds.push_back(std::move(b));
        // The index is the size after the push, so the third value bound is written "?3".
        return "?" + std::to_string(out.binds.size());
    }
    std::string real(double v)
    {
        FilterSql::Bind b;
        b.kind = FilterSql::Bind::Real;
        b.d = v;
        return param(std::move(b));
    }
    std::string integer(qint64 v)
    {
        FilterSql::Bind b;
        b.kind = FilterSql::Bind::Int;
        b.i = v;
        return param(std::move(b));
    }
    std::string blob(const QByteArray &v)
    {
        FilterSql::Bind b;
        b.kind = FilterSql::Bind::Blob;
        b.b = v;
        return param(std::move(b));
    }
    // Every call adds a new parameter, so each use of the tolerance binds its own copy.
    std::string tolerance() { return real(kTolerance); }

    // The field number the names resolve to: the first the store has; 0 for none.
    int field(const RecordFilter::Names &names) const
    {
        // The names are alternatives, tried in order. A name the store lacks maps to 0, and field
        // numbers start at 1.
        for (const QString &n : names)
            if (const int f = t.numbers.value(n, 0))
                return f;
        return 0;
    }
    // f must be a resolved field, 1 or above.
    FieldType type(int f) const { return t.fields[size_t(f - 1)].type; }
    std::string value(int f) const
    {
        // Memo and byte values live in the companion table. A value with no row there reads as
        // NULL.
        if (t.isCompanionField(f))
            return "(SELECT value FROM edt.hsb_values WHERE id = r.id AND field = " + std::to_string(f) + ")";
        return "r." + t.columnNames[size_t(f - 1)];
    }
    // The value as a number: NULL reads 0.
    std::string number(int f) const { return "coalesce(" + value(f) + ", 0)"; }
    std::string notEmptyDate(int f) const { return "NOT hsb_empty_date(" + value(f) + ")"; }
    // lo < x <= hi with the tolerance.
    std::string within(const std::string &x, double lo, double hi)
    {
        const std::string tol = tolerance();
        // x - lo must exceed the tolerance, and x - hi must not. With lo 0 and hi 10, x = 10
        // passes and x = 0 fails; x may exceed hi by up to the tolerance, but must exceed lo by
        // more than it.
        return "(" + x + " - " + real(lo) + " > " + tol + " AND NOT (" + x + " - " + real(hi) + " > " + tol + "))";
    }

    std::string compile(const RecordFilter::Node &n)
    {
        using N = RecordFilter::Node;
        switch (n.kind) {
        // In SQLite, "1" and "0" serve as true and false.
        case N::All: return "1";
        case N::None: return "0";
        case N::And: return "(" + compile(*n.left) + " AND " + compile(*n.right) + ")";
        case N::Or: return "(" + compile(*n.left) + " OR " + compile(*n.right) + ")";
        case N::Not: return "(NOT " + compile(*n.left) + ")";
        case N::NotHeader: {
            const int f = field(n.fields[0]);
            if (!f)
                return "1";
            // Only record number 1 can be excluded, and only when its name value is empty or NULL.
            return "(r.no <> 1 OR coalesce(length(" + value(f) + "), 0) > 0)";
        }
        case N::Call: {
            // out.calls keeps the FilterCall at a fixed address through vector growth, because the
            // unique_ptr moves and the object does not. The bound pointer stays valid while out
            // lives.
            auto call = std::make_unique<FilterCall>();
            call->fn = n.fn;
            std::string args;
            for (const auto &names : n.fields) {
                const int f = field(names);
                if (!f)
                    return "0";
                call->fields.push_back(t.fields[size_t(f - 1)]);
                args += ", " + value(f);
            }
            FilterSql::Bind b;
            b.kind = FilterSql::Bind::Pointer;
            b.p = call.get();
            out.calls.push_back(std::move(call));
            return "hsb_test(" + param(std::move(b)) + args + ")";
        }
        default: break;
        }
        // Every remaining kind reads its first field. An unknown field, or a field of the wrong
        // type below, selects nothing.
        const int f = field(n.fields[0]);
        if (!f)
            return "0";
        const FieldType ty = type(f);
        switch (n.kind) {
        case N::HasText:
            // A NULL value has no length; coalesce makes it 0, so it counts as empty.
            return isTextType(ty) ? "(coalesce(length(" + value(f) + "), 0) > 0)" : "0";
        case N::ContainsAny: {
            // An empty list of parts selects nothing.
            if (!isTextType(ty) || n.parts.isEmpty())
                return "0";
            std::string any;
            for (const QString &part : n.parts)
                any += (any.empty() ? "" : " OR ") + std::string("hsb_gb_contains(") + value(f) + ", " +
                       blob(encodeGb(part)) + ")";
            return "(" + any + ")";
        }
        case N::NumberIn:
            return isNumberType(ty) ? within(number(f), n.lo, n.hi) : "0";
        case N::NonZero: {
            if (!isNumberType(ty))
                return "0";
            const std::string tol = tolerance();
            // A value within the tolerance of zero, on either side, counts as zero.
            return "(" + number(f) + " > " + tol + " OR " + number(f) + " < -" + tol + ")";
        }
        case N::DateIn:
            if (ty != FieldType::DateTime)
                return "0";
            // The empty date reads 0 through coalesce; it is excluded even when 0 lies inside the
            // interval.
            return "(" + within(number(f), n.lo, n.hi) + " AND " + notEmptyDate(f) + ")";
        case N::DateYearMonth: {
            if (ty != FieldType::DateTime)
                return "0";
            std::string s = "(hsb_year(" + value(f) + ") = " + integer(n.year);
            // Without flag, only the year is compared and n.month is ignored.
            if (n.flag)
                s += " AND hsb_month(" + value(f) + ") = " + integer(n.month);
            return s + " AND " + notEmptyDate(f) + ")";
        }
        case N::DateOnDay:
            // floor(v) = floor(day) is floor(day) <= v < floor(day) + 1.
            if (ty != FieldType::DateTime)
                return "0";
            return "(" + number(f) + " >= " + real(n.lo) + " AND " + number(f) + " < " + real(n.lo + 1) + " AND " +
                   notEmptyDate(f) + ")";
        case N::YearAbove:
            // Selects years strictly above n.year.
            return ty == FieldType::DateTime ? "(hsb_year(" + value(f) + ") > " + integer(n.year) + ")" : "0";
        case N::DaysIn: {
            // The second field is resolved separately, and both fields must be dates.
            const int to = field(n.fields[1]);
            if (!to || ty != FieldType::DateTime || type(to) != FieldType::DateTime)
                return "0";
            // Tests to - from in days against (lo, hi], and both dates must be set.
            return "(" + within("(" + number(to) + " - " + number(f) + ")", n.lo, n.hi) + " AND " + notEmptyDate(f) +
                   " AND " + notEmptyDate(to) + ")";
        }
        case N::TextDateMonths: {
            if (ty != FieldType::Text)
                return "0";
            // The number of months from the text's date to today's month, worked out in SQL
            // through the same date code as C++.
            const std::string months =
                "(" + integer(n.year) + " - hsb_month_index(hsb_text_date(" + value(f) + ")))";
            // Empty texts are excluded first. With flag the month difference must exceed n.month;
            // without it, it must equal n.month.
            return "(coalesce(length(" + value(f) + "), 0) > 0 AND " + months + (n.flag ? " > " : " = ") +
                   integer(n.month) + ")";
        }
        default: break;
        }
        return "0";
    }
};

}  // namespace

bool registerFilterFunctions(sqlite3 *db)
{
    // hsb_test is registered without SQLITE_DETERMINISTIC and with -1 arguments, so it takes any
    // number of field values.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // The && chain stops at the first failure and returns false; functions already registered stay
    // registered.
    return sqlite3_create_function(db, "hsb_year", 1, det, nullptr, yearFunction, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function(db, "hsb_month", 1, det, nullptr, monthFunction, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function(db, "hsb_month_index", 1, det, nullptr, monthIndexFunction, nullptr, nullptr)
               == SQLITE_OK
        && sqlite3_create_function(db, "hsb_text_date", 1, det, nullptr, textDateFunction, nullptr, nullptr)
               == SQLITE_OK
        && sqlite3_create_function(db, "hsb_gb_contains", 2, det, nullptr, gbContainsFunction, nullptr, nullptr)
               == SQLITE_OK
        && sqlite3_create_function(db, "hsb_test", -1, SQLITE_UTF8, nullptr, testFunction, nullptr, nullptr)
               == SQLITE_OK;
}

FilterSql compileFilter(const RecordStore::Table &t, const RecordFilter &filter)
{
    FilterSql out;
    Compiler c{t, out};
    // A filter with no node selects every record.
    out.where = filter.node ? c.compile(*filter.node) : "1";
    return out;
}

bool FilterSql::bind(sqlite3_stmt *s) const
{
    for (size_t k = 0; k < binds.size(); ++k) {
        const Bind &b = binds[k];
        // The index is k + 1, the number param() wrote into the clause for that value.
        const int idx = int(k) + 1;
        int rc = SQLITE_OK;
        switch (b.kind) {
        case Bind::Real: rc = sqlite3_bind_double(s, idx, b.d); break;
        case Bind::Int: rc = sqlite3_bind_int64(s, idx, b.i); break;
        case Bind::Blob:
            // An empty value is bound with a non-null pointer so that it stays a zero-length blob,
            // not NULL. SQLITE_TRANSIENT makes SQLite take its own copy.
            rc = sqlite3_bind_blob(s, idx, b.b.isEmpty() ? "" : b.b.constData(), int(b.b.size()), SQLITE_TRANSIENT);
            break;
        case Bind::Pointer:
            // No destructor is passed: the pointee stays owned by calls, so this FilterSql must
            // outlive every step of the statement.
            rc = sqlite3_bind_pointer(s, idx, const_cast<void *>(b.p), kTestPointerType, nullptr);
            break;
        }
        // Stops at the first failure, leaving later parameters unbound.
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

}  // namespace store_detail

}  // namespace hsb
