// The record store: files of typed fields and numbered records, each file a
// pair (the store, e.g. "hszb.kbt", and its companion "hszb.edt" for memo
// and byte fields), opened under aliases with one store current at a time.
// Record operations act on the current record of the current store.
//
// Every store file is an SQLite database; the companion holds the memo and
// byte values. Each operation is one transaction over both files, so a crash
// leaves the store as it was before or after the operation. Failures are
// reported by results (false, empty values) and lastError(), never thrown.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/datetime.h"

namespace hsb {

class Clock;

enum class FieldType : int {
    Int16 = 2,
    Int32 = 3,
    Int64 = 4,
    Float = 5,
    Double = 6,
    DateTime = 8,
    Text = 10,
    Bytes = 11,
    Memo = 12,
};

// Integers, floats and doubles: the types a list sums and a spreadsheet
// shows as numbers.
inline bool isNumberType(FieldType t)
{
    return t == FieldType::Int16 || t == FieldType::Int32 || t == FieldType::Int64 || t == FieldType::Float
        || t == FieldType::Double;
}

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int length = 0;  // text fields: at most this many GB18030 bytes
};
using FieldList = std::vector<FieldDef>;

// A value with its type tag. Numbers are held in i (integers) or d (float,
// double, date-time); texts and memos in text; bytes in bytes.
struct Value {
    FieldType type = FieldType::Text;
    qint64 i = 0;
    double d = 0.0;
    QString text;
    QByteArray bytes;
    // Texts and memos made by encodeForStore: bytes already hold the text's
    // GB18030 form, which reads back as the text, and is what the store writes.
    bool gbEncoded = false;

    static Value ofInt(qint64 v, FieldType t = FieldType::Int64) { Value x; x.type = t; x.i = v; return x; }
    static Value ofDouble(double v) { Value x; x.type = FieldType::Double; x.d = v; return x; }
    static Value ofFloat(float v) { Value x; x.type = FieldType::Float; x.d = double(v); return x; }
    static Value ofDate(DateTime v) { Value x; x.type = FieldType::DateTime; x.d = v; return x; }
    static Value ofText(const QString &v) { Value x; x.type = FieldType::Text; x.text = v; return x; }
    static Value ofMemo(const QString &v) { Value x; x.type = FieldType::Memo; x.text = v; return x; }
    static Value ofBytes(const QByteArray &v) { Value x; x.type = FieldType::Bytes; x.bytes = v; return x; }

    // Conversions between the kinds: numbers to and from text (number text),
    // date-times to text as date-time text, bytes to text as UTF-8.
    qint64 toInt() const;
    double toDouble() const;
    QString toText() const;
    QByteArray toBytes() const;
};

// The text as a field of type f stores it, encoded to GB18030 once: *fits
// tells whether the bytes read back as the text (if not, the store refuses
// the value); bytes.size() is its stored length. For callers that check
// each value before they write it (the import).
Value encodeForStore(const FieldDef &f, const QString &text, bool *fits);

// A condition on records that the store runs as SQL, inside the statement
// that copies the records it selects. Each test names its field by a list
// of names, the first the store has (so one filter serves the ledger's
// short names and a list's long names); a test on a field the store lacks
// holds for no record. Values compare as the record reads them (an unset
// number reads 0, an unset date is the empty date) with the 1e-7 tolerance
// of all comparisons; typed values are bound to the statement, never
// written into its text. Number tests read number fields, date tests date
// fields, text tests text (and memo) fields; on a field of another type a
// test holds for no record. What SQL cannot say is a test(): C++ over the
// values of just the fields it names, called from inside the statement.
class RecordFilter {
public:
    using Names = QStringList;
    using Test = std::function<bool(const std::vector<Value> &)>;
    struct Node;

    RecordFilter();  // every record
    static RecordFilter none();
    // A text (or memo) field holds text.
    static RecordFilter hasText(const Names &field);
    // The text contains one of the parts (whole characters, exact).
    static RecordFilter containsAny(const Names &field, const QStringList &parts);
    // lo < v <= hi, each side with the tolerance: v - lo > 1e-7, v - hi <= 1e-7.
    static RecordFilter numberInInterval(const Names &field, double lo, double hi);
    // |v| > 1e-7.
    static RecordFilter nonZero(const Names &field);
    // A date, not the empty date, with lo < v <= hi as for numbers.
    static RecordFilter dateInInterval(const Names &field, DateTime lo, DateTime hi);
    // A date, not the empty date, in the year (and the month).
    static RecordFilter dateInYearMonth(const Names &field, int year, int month, bool byMonth);
    // A date, not the empty date, on the calendar day of `day`.
    static RecordFilter dateOnDay(const Names &field, DateTime day);
    // The year of the date is above `year` (the empty date's year is 1899).
    static RecordFilter yearAbove(const Names &field, int year);
    // Both dates set, and lo < to - from <= hi in days as for numbers.
    static RecordFilter daysInInterval(const Names &from, const Names &to, double lo, double hi);
    // A text field holding text; the date it names (parseDate; no date is
    // the empty date) lies `months` months before today's month, or more
    // than that with orMore: 12 x years + months, days ignored.
    static RecordFilter textDateMonthsBefore(const Names &field, DateTime today, int months, bool orMore);
    // Not the ledger's header record: record 1 with an empty name field. In
    // a store without the name field every record passes.
    static RecordFilter notHeader(const Names &nameField);
    // C++ over the values (in the order named) of the named fields; a field
    // the store lacks fails the test.
    static RecordFilter test(const std::vector<Names> &fields, Test fn);

    RecordFilter operator&&(const RecordFilter &o) const;
    RecordFilter operator||(const RecordFilter &o) const;
    RecordFilter operator!() const;

    std::shared_ptr<const Node> node;
};

enum class StoreError {
    None,
    NotFound,        // no such file
    NotAStore,       // the file is not a record store (or is damaged)
    WrongPassword,   // protected, and no or a wrong password was given
    Locked,          // open elsewhere in a way that excludes this open
    AliasInUse,
    NoCurrentStore,
    NoRecord,        // before the first or after the last record
    BadField,        // field number or name not in the store
    Io,              // the file system or the database refused
};

class RecordStore {
public:
    // The clock stamps creation times; nullptr means the system clock.
    explicit RecordStore(const Clock *clock = nullptr);
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    // The companion of "x.kbt" is "x.edt" (of "ddd.dd", "ddd.edt").
    static QString companionPath(const QString &file);

    // --- files ---
    // Creates (replacing any existing pair) an empty, unprotected store.
    bool create(const QString &file, const FieldList &fields);
    // Opens the store; it becomes current with record 1 current. A
    // protected store needs its password; an unprotected one ignores it.
    // An exclusive open fails while the file is open anywhere else, and any
    // open fails while the file is open exclusively elsewhere (also in other
    // processes).
    bool open(const QString &file, const QString &alias, bool exclusive = false,
              const QString &password = QString());
    // Opens the store for reading only: nothing of the pair or beside it is
    // written, created or renamed, and every write fails.
    bool openReadOnly(const QString &file, const QString &alias, const QString &password = QString());
    // Runs the engine's quick check over both files of the current store and
    // checks the record-number index against the records (numbers 1..count
    // in index order, as many entries as rows); false (NotAStore, "damaged")
    // when anything fails. Cheap enough for every start.
    bool checkIntact();
    // The same check on a connection of its own to the current store's
    // files, as a call that holds nothing of this store: it may run on
    // another thread while this store goes on reading (never writing). The
    // call returns the failure checkIntact would report, empty when the
    // files are intact.
    std::function<QString()> intactCheckApart() const;
    // The engine's full integrity check over both files (every index entry
    // against its row, unique constraints): what a store from outside, or
    // one about to be copied or read in full, must pass. Seconds for a
    // ledger of a million loans.
    bool checkWhole();
    // Closes the current store first, then opens.
    bool openReplacing(const QString &file, const QString &alias, bool exclusive = false,
                       const QString &password = QString());
    bool close(const QString &alias);
    void closeAll();
    bool select(const QString &alias);
    QString currentAlias() const;
    QString currentFile() const;
    bool isOpen(const QString &alias) const;

    // --- the current record ---
    // Field numbers are 1-based. A date-time never written reads as the
    // empty date; numbers as 0; texts, memos and bytes as empty. Without a
    // current record read() gives the default value of the field's type.
    Value read(int field) const;
    QString readText(int field) const;
    double readDouble(int field) const;
    qint64 readInt(int field) const;
    DateTime readDate(int field) const;
    QByteArray readBytes(int field) const;
    // Writes one field of the current record (converted to the field's
    // type; a text longer than its field, or with a character GB18030
    // cannot hold, is refused: false, BadField, nothing written). 16- and
    // 32-bit integers are clamped to their range; floats keep single
    // precision; a text written to a date-time field is read as a date.
    bool write(int field, const Value &value);
    bool writeText(int field, const QString &v);
    bool writeDouble(int field, double v);
    bool writeInt(int field, qint64 v);
    bool writeDate(int field, DateTime v);
    bool writeBytes(int field, const QByteArray &v);
    // Values in field order; an absent value leaves its field alone. One
    // transaction.
    bool modify(const std::vector<std::optional<Value>> &values);
    // Adds a blank record at the end; it becomes current.
    bool addBlank();
    // Adds a record at the end holding the values (in field order; an absent
    // value leaves its field empty); it becomes current. One prepared
    // statement per record: the way to add many records inside a batch.
    bool appendRecord(const std::vector<std::optional<Value>> &values);
    // Puts a record holding the values (as appendRecord) at record number
    // `at` (1..count+1); the records from `at` on move one number on, with
    // their memo and byte values. The new record becomes current. One
    // transaction (a savepoint inside a batch): on failure the store is as it
    // was and the current record stays where it was.
    bool insertRecord(int at, const std::vector<std::optional<Value>> &values);
    // Adds the concatenated texts to the end of a memo field.
    bool appendMemo(int field, const QStringList &texts);

    // Reads the given fields (no memo or byte fields) of every record of the
    // current store in record order with one query, calling row(record
    // number, values in the order of `fields`). The current record stays
    // where it was. For lists over the whole store (the quick-search boxes).
    bool scanFields(const std::vector<int> &fields,
                    const std::function<void(int, const std::vector<Value> &)> &row) const;
    // Reads the given fields (memo and byte fields too) of the records
    // numbered first..last of the current store (cut to the store) in record
    // order with one query, calling row(record number, values in the order
    // of `fields`). On a store opened shared the read ends with the call, so
    // a reader that pages through a store in windows holds nothing between
    // them. The current record stays where it was.
    bool scanFieldRange(const std::vector<int> &fields, int first, int last,
                        const std::function<void(int, const std::vector<Value> &)> &row) const;
    // As scanFields, but the records come in the order the store keeps
    // them, which is not always record order (records inserted in front of
    // others come later): twice as quick over a whole store. Every record
    // comes once; row gets its number.
    bool scanFieldsAsStored(const std::vector<int> &fields,
                            const std::function<void(int, const std::vector<Value> &)> &row) const;
    // The sums over every record of the numbers the fields show: each value
    // as its text (Value::toText: money to the fen, floats to six digits)
    // read back as a number, a text that is no number counting 0. One query;
    // sums[i] belongs to fields[i].
    bool sumShownNumbers(const std::vector<int> &fields, std::vector<double> &sums) const;

    // Reads every record of the current store in record order within one
    // read transaction, calling row(record number, deletion mark, values of
    // all fields in field order) until it returns false. A read error ends
    // the scan with false (NotAStore); nothing is passed on as a value that
    // was not read. The current record stays where it was.
    bool scanRecords(const std::function<bool(int, bool, const std::vector<Value> &)> &row);

    // --- moving ---
    // Positions: 1..count is a record; 0 is before the first record (after a
    // skip before record 1), count+1 after the last (after a skip past it).
    // An empty store stands at 1 (= count+1): before-first and after-last
    // are both true. open() and purge() go to record 1.
    // go(n) outside 1..count fails (NoRecord) and leaves the position as it
    // was. skip() moves at most to 0 or count+1 and returns whether a record
    // is current afterwards (false with NoRecord off either end).
    // goFirst()/goLast() fail on an empty store.
    bool go(int n);
    bool skip(int n = 1);
    bool goFirst();
    bool goLast();
    bool isBeforeFirst() const;
    bool isAfterLast() const;
    int recordNumber() const;
    int recordCount() const;

    // --- deleting ---
    bool deleteRecord();             // marks the current record
    bool isDeleted() const;
    bool purge();                    // removes marked records; record 1 becomes current

    // --- whole-store operations ---
    using Condition = std::function<bool(RecordStore &)>;  // evaluated with the record current
    // (Re)creates target with the named fields of the current store (names it
    // lacks are skipped; if none is found, all fields) and the same password
    // protection, then copies every record meeting the condition (all when
    // empty), in record order. The current store and record stay as they were.
    // The fields take the order in which they are named (a repeated name
    // counts once). A protected store's copy takes `password` when given, else the
    // store's own password. Deletion marks are copied with the records.
    // A target that is open anywhere is not replaced (Locked).
    bool copyRecords(const QString &target, const Condition &cond, const QStringList &fieldNames,
                     const QString &password = QString());
    // Adds to the current store, field by field by name, every record of the
    // source alias that meets the condition (evaluated with the source
    // current and the record current). Values convert to the target field's
    // type; target fields the source lacks stay empty. The last record added
    // becomes current; the source keeps its position.
    bool append(const QString &sourceAlias, const Condition &cond = {});
    // A new empty store with the same fields and password protection.
    bool copyStructure(const QString &target);
    // A new store with the records meeting the condition, in ascending order
    // of the field (texts by their GB18030 bytes, empty dates first, ties in
    // record order). Same password protection as the current store.
    // Deletion marks are copied with the records.
    bool sort(const QString &target, const QString &fieldName, const Condition &cond = {});
    // The same work as SQL: (re)creates target as copyRecords does and fills
    // it with one INSERT .. SELECT of the records meeting the filter, in
    // ascending order of `orderField` as sort() orders (empty: record
    // order). Reads the current store in one read transaction.
    bool copyWhere(const QString &target, const RecordFilter &filter, const QStringList &fieldNames,
                   const QString &orderField = QString(), const QString &password = QString());
    bool renameField(const QString &oldName, const QString &newName);
    int fieldCount() const;
    FieldList fields() const;
    int fieldNumber(const QString &name) const;  // 0 when absent
    DateTime creationTime() const;
    // Sets the password of the current store; an empty text removes it.
    bool setPassword(const QString &password);
    bool isProtected() const;
    static bool isPasswordProtected(const QString &file);
    static bool isStoreFile(const QString &file);

    // Groups many record operations into one transaction (bulk imports and
    // copies); nothing of the batch is visible on disk until commit. The
    // batch belongs to the store current at beginBatch(); closing that store
    // rolls it back. A failed operation inside the batch is undone alone.
    bool beginBatch();
    bool commitBatch();
    void rollbackBatch();

    // A batch as an object, for a change that must be whole:
    //     RecordStore::Batch batch(store);
    //     if (!batch.ok() || !write() || !batch.commit()) return false;
    // It begins on the current store when constructed and is rolled back
    // when it goes out of scope unless commit() succeeded. It stays with the
    // store it began on: another store may be made current and written
    // meanwhile (those writes are not part of it), and commit() or the
    // rollback still act on the batch's own store. Closing that store rolls
    // the batch back; the object then does nothing more (it never touches a
    // batch begun later).
    class Batch {
    public:
        explicit Batch(RecordStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        // Begun and neither committed, rolled back nor closed since.
        bool ok() const;
        // False when the batch is not open or its commit failed (then it is
        // rolled back: nothing of it stays).
        bool commit();
        void rollback();

    private:
        RecordStore &store_;
        quint64 serial_ = 0;  // which batch of the store this is; 0: none
    };

    // A number that changes whenever the records of the current store may
    // have changed (a write, a commit elsewhere, another open); equal stamps
    // mean nothing changed in between. 0 without a current store.
    quint64 changeStamp() const;
    // The same for readers of a few fields: changes whenever records may have
    // been added or removed (or changed elsewhere) and whenever one of these
    // fields (numbers) was written; a write to other fields leaves it.
    quint64 changeStamp(const std::vector<int> &fields) const;

    // What changed in the current store since `since` (a stamp that
    // changeStamp(fields) gave for it), in the order it happened: a record
    // whose given fields were written, a record added at a number (the later
    // records moved one on), a record removed (the later ones moved back).
    // Record numbers are those at the time of the change. False when the
    // changes cannot be told (made elsewhere, a batch rolled back, whole-store
    // work, too many of them): read everything again then.
    struct RecordChange {
        enum Kind { Written, Inserted, Removed };
        Kind kind = Written;
        int record = 0;
    };
    bool changesSince(quint64 since, const std::vector<int> &fields, std::vector<RecordChange> *changes) const;

    StoreError lastError() const;
    QString lastErrorText() const;

    struct Table;
private:
    bool scanRows(const std::vector<int> &fields, int first, int last, bool inRecordOrder,
                  const std::function<void(int, const std::vector<Value> &)> &row) const;

    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace hsb
