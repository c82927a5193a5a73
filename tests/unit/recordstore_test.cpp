/*
 * Unit tests for RecordStore, which keeps each store as a main file plus a companion file found
 * through companionPath. The fixture gives each test a fresh temporary directory, a fake clock
 * fixed at one moment, and a store built on that clock. Helpers build a four-field people store,
 * read files byte for byte, and list names or name/memo pairs through a separate RecordStore, so
 * checks see what reached the files rather than the fixture store's state. The tests cover typed
 * values and their limits, positions, batches and the Batch guard, insertion, purging, copying,
 * appending, sorting, passwords, locking between opens and refusal of foreign files. The last two
 * tests fork children that are killed mid-write or at chosen steps of the file switch, and the
 * parent then reopens the files.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/numbers.h"

#include <chrono>
#include <functional>
#include <csignal>
#include <random>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "core/datetime.h"
#include "core/fileswitch.h"
#include "core/gbtext.h"
#include "fakes.h"
#include "store/recordstore.h"
#include "store/storefiles.h"
#include "store/store_internal.h"

using namespace hsb;

namespace {

// Builds a FieldDef from a UTF-8 literal. The length defaults to 0 and only the text fields here
// pass one, which is their GB18030 byte limit.
FieldDef fd(const char *name, FieldType type, int length = 0)
{
    return FieldDef{QString::fromUtf8(name), type, length};
}

// Returns the whole content, or an empty array when the file cannot be opened, so a missing file
// and an empty file compare equal.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// ASSERT_TRUE in a void helper returns only from this helper on failure, so the calling test goes
// on. The write itself is not checked.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class RecordStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared before store on purpose: members are built in declaration order, so the pointer
    // handed to store refers to a clock that already exists.
    test::FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30))};
    RecordStore store{&clock};

    // Every file a test makes lives in the temporary directory and is removed with the fixture.
    QString path(const QString &name) const { return dir.filePath(name); }

    // A store "people.kbt": 名 text 20, 金 double, 借 date-time, 备 memo,
    // with one record per entry of rows (name, amount, date, memo).
    struct Row {
        const char *name;
        double amount;
        // A date of 0 means no date: makePeople then passes an empty optional and the field stays
        // empty.
        DateTime date;
        const char *memo;
    };
    // Creates the file, opens it under alias mk, fills it in one batch and closes it, so the
    // caller gets a finished pair on disk and no alias left open. EXPECT rather than ASSERT lets
    // the helper still return the path after a failure.
    QString makePeople(const std::vector<Row> &rows, const QString &name = QStringLiteral("people.kbt"))
    {
        const QString p = path(name);
        EXPECT_TRUE(store.create(p, {fd("名", FieldType::Text, 20), fd("金", FieldType::Double),
                                     fd("借", FieldType::DateTime), fd("备", FieldType::Memo)}));
        EXPECT_TRUE(store.open(p, QStringLiteral("mk")));
        EXPECT_TRUE(store.beginBatch());
        for (const Row &r : rows) {
            EXPECT_TRUE(store.addBlank());
            // Values go in field order: name, amount, date, memo. An absent date leaves the date
            // of the new blank record empty.
            EXPECT_TRUE(store.modify({Value::ofText(QString::fromUtf8(r.name)), Value::ofDouble(r.amount),
                                      r.date == 0 ? std::optional<Value>() : Value::ofDate(r.date),
                                      Value::ofMemo(QString::fromUtf8(r.memo))}));
        }
        EXPECT_TRUE(store.commitBatch());
        EXPECT_TRUE(store.close(QStringLiteral("mk")));
        return p;
    }

    // Reads with a separate RecordStore that has no fake clock, so only what reached the files is
    // seen. The name field is found by name, not number, and a password can be passed for
    // protected files.
    QStringList namesOf(const QString &file, const QString &password = QString())
    {
        RecordStore r;
        QStringList out;
        // On a failed open, the store's error text is streamed into the failure message.
        EXPECT_TRUE(r.open(file, QStringLiteral("names"), false, password)) << r.lastErrorText().toStdString();
        const int f = r.fieldNumber(QStringLiteral("名"));
        // On an empty store goFirst leaves the position after the last record, so the loop adds
        // nothing and returns an empty list.
        for (r.goFirst(); !r.isAfterLast(); r.skip())
            out << r.readText(f);
        return out;
    }
};

// The extension is replaced by edt whatever it was. A dot in a directory name is not taken for an
// extension, so a bare name gains .edt.
TEST_F(RecordStoreTest, CompanionPathReplacesOrAddsTheExtension)
{
    EXPECT_EQ(RecordStore::companionPath(QStringLiteral("/d/hszb.kbt")), QStringLiteral("/d/hszb.edt"));
    EXPECT_EQ(RecordStore::companionPath(QStringLiteral("/d/ddd.dd")), QStringLiteral("/d/ddd.edt"));
    EXPECT_EQ(RecordStore::companionPath(QStringLiteral("/d.x/noext")), QStringLiteral("/d.x/noext.edt"));
}

TEST_F(RecordStoreTest, TypedFieldsRoundTripThroughTheFiles)
{
    const QString p = path(QStringLiteral("typed.kbt"));
    // One field of each type. t4 and t5 differ by one byte so the length table below can test the
    // edge between them.
    ASSERT_TRUE(store.create(p, {fd("i16", FieldType::Int16), fd("i32", FieldType::Int32),
                                 fd("i64", FieldType::Int64), fd("fl", FieldType::Float),
                                 fd("db", FieldType::Double), fd("dt", FieldType::DateTime),
                                 fd("t4", FieldType::Text, 4), fd("t5", FieldType::Text, 5),
                                 fd("memo", FieldType::Memo), fd("pic", FieldType::Bytes)}));
    ASSERT_TRUE(store.open(p, QStringLiteral("t")));
    // The creation time comes from the injected clock, so it equals the fake's fixed now converted
    // to a DateTime.
    EXPECT_DOUBLE_EQ(store.creationTime(), fromQDateTime(clock.now()));
    const DateTime when = makeDateTime(2008, 8, 8, 10, 30, 0);
    const QString memo = QString::fromUtf8("调查笔记：").repeated(500);
    // The explicit size 7 keeps the embedded zero byte and the bytes after it in the array.
    const QByteArray pic("\x89PNG\0\x01\xff", 7);
    ASSERT_TRUE(store.addBlank());
    // 40000 is beyond the 16-bit field and -3000000000 beyond the 32-bit one. The reads below show
    // each is clamped to the nearest bound, not wrapped.
    ASSERT_TRUE(store.modify({Value::ofInt(40000), Value::ofInt(-3000000000LL), Value::ofInt(1234567890123LL),
                              Value::ofDouble(7.35), Value::ofDouble(1234.56), Value::ofDate(when),
                              Value::ofText(QString::fromUtf8("正常")), Value::ofText(QString::fromUtf8("ab正")),
                              Value::ofMemo(memo), Value::ofBytes(pic)}));
    ASSERT_TRUE(store.addBlank());  // record 2 is never written
    ASSERT_TRUE(store.addBlank());
    // Record 3 is current after the second addBlank. -40000 clamps to the low 16-bit bound, as
    // read back below.
    ASSERT_TRUE(store.writeInt(1, -40000));
    ASSERT_TRUE(store.writeText(7, QString::fromUtf8("正常")));
    // Texts written to the date and double fields are parsed into those types: an eight-digit text
    // becomes a date and 12.5 becomes the number.
    ASSERT_TRUE(store.writeText(6, QStringLiteral("20080808")));
    ASSERT_TRUE(store.writeText(5, QStringLiteral("12.5")));
    // Everything is closed so the second store below reads only what was written to the files.
    store.closeAll();

    RecordStore again;
    ASSERT_TRUE(again.open(p, QStringLiteral("t")));
    ASSERT_EQ(again.recordCount(), 3);
    EXPECT_EQ(again.readInt(1), 32767);  // clamped to the 16-bit range
    EXPECT_EQ(again.readInt(2), -2147483648LL);
    EXPECT_EQ(again.readInt(3), 1234567890123LL);
    EXPECT_EQ(again.read(4).type, FieldType::Float);
    // The float field keeps single precision, so the read equals 7.35 rounded to float. readText
    // still prints the short form 7.35.
    EXPECT_EQ(again.readDouble(4), double(7.35f));
    EXPECT_EQ(again.readText(4), QStringLiteral("7.35"));
    EXPECT_EQ(again.readDouble(5), 1234.56);
    EXPECT_EQ(again.readDate(6), when);
    EXPECT_EQ(again.readText(6), QString::fromUtf8("2008年8月8日10时30分"));
    EXPECT_EQ(again.readText(7), QString::fromUtf8("正常"));
    EXPECT_EQ(again.readText(8), QString::fromUtf8("ab正"));
    EXPECT_EQ(again.readText(9), memo);
    EXPECT_EQ(again.read(9).type, FieldType::Memo);
    EXPECT_EQ(again.readBytes(10), pic);

    // Record 2 was added but never written. Every numeric field reads 0, the date reads kEmptyDate
    // with the text shown below, and text, memo and bytes read empty.
    ASSERT_TRUE(again.go(2));
    for (int f = 1; f <= 5; ++f)
        EXPECT_EQ(again.readDouble(f), 0.0) << f;
    EXPECT_EQ(again.readDate(6), kEmptyDate);
    EXPECT_EQ(again.readText(6), QString::fromUtf8("1899年12月30日"));
    EXPECT_TRUE(again.readText(7).isEmpty());
    EXPECT_TRUE(again.readText(9).isEmpty());
    EXPECT_TRUE(again.readBytes(10).isEmpty());

    ASSERT_TRUE(again.go(3));
    EXPECT_EQ(again.readInt(1), -32768);
    EXPECT_EQ(again.readText(7), QString::fromUtf8("正常"));
    EXPECT_EQ(again.readDate(6), makeDate(2008, 8, 8));
    EXPECT_EQ(again.readDouble(5), 12.5);

    // A text longer than its field's GB18030 byte length is refused whole:
    // the field keeps what it held, never a cut-off piece of the new text.
    const struct {
        // Field 7 is t4 and field 8 is t5. Each Chinese character here takes two bytes, so a正常
        // (five bytes) fits t5 but not t4, and abcde (five single bytes) is refused by t4.
        int field;
        const char *in;
        bool fits;
    } lengths[] = {{7, "正常", true},  {7, "正常值", false}, {7, "a正常", false}, {7, "abcde", false},
                   {7, "abcd", true},  {8, "a正常", true},   {8, "a正常值", false}, {8, "ab正常", false}};
    for (const auto &c : lengths) {
        // Every case starts from ab, so a refused write can be seen to leave the old text in
        // place.
        ASSERT_TRUE(again.writeText(c.field, QStringLiteral("ab")));
        EXPECT_EQ(again.writeText(c.field, QString::fromUtf8(c.in)), c.fits) << c.in;
        // A successful write resets lastError to None, so the previous case's BadField does not
        // carry over.
        EXPECT_EQ(again.lastError(), c.fits ? StoreError::None : StoreError::BadField) << c.in;
        EXPECT_EQ(again.readText(c.field), c.fits ? QString::fromUtf8(c.in) : QStringLiteral("ab")) << c.in;
        if (!c.fits) {
            // The same oversized text must also be refused by appendMemo, appendRecord and
            // insertRecord. The vector is sized to the field number, so its last slot is the field
            // under test.
            EXPECT_FALSE(again.appendMemo(c.field, {QString::fromUtf8(c.in)})) << c.in;
            std::vector<std::optional<Value>> record(size_t(c.field));
            record.back() = Value::ofText(QString::fromUtf8(c.in));
            EXPECT_FALSE(again.appendRecord(record)) << c.in;
            EXPECT_FALSE(again.insertRecord(1, record)) << c.in;
        }
    }
    // None of the refused appends or inserts added a record.
    EXPECT_EQ(again.recordCount(), 3);
    ASSERT_TRUE(again.writeText(7, QStringLiteral("ab")));
    EXPECT_FALSE(again.appendMemo(7, {QStringLiteral("cde")}));  // adding to a text field counts the whole
    EXPECT_EQ(again.readText(7), QStringLiteral("ab"));

    // Field 11 is one past the ten defined and field 0 is below the 1-based range. Both fail with
    // BadField, and the read gives a null string.
    EXPECT_EQ(again.readText(11), QString());
    EXPECT_EQ(again.lastError(), StoreError::BadField);
    EXPECT_FALSE(again.writeInt(0, 1));
    EXPECT_EQ(again.lastError(), StoreError::BadField);
}

TEST_F(RecordStoreTest, AppendRecordAddsAWholeRecordAtTheEnd)
{
    const QString p = makePeople({{"甲", 1, 0, "m1"}});
    // The third argument true opens the file exclusively, as the locking test shows.
    ASSERT_TRUE(store.open(p, QStringLiteral("p"), true));
    ASSERT_TRUE(store.beginBatch());
    ASSERT_TRUE(store.appendRecord({Value::ofText(QStringLiteral("乙")), Value::ofText(QStringLiteral("2.5")),
                                    std::nullopt, Value::ofMemo(QStringLiteral("备注"))}));
    // The appended record becomes current: number 2 after the one record made by makePeople.
    EXPECT_EQ(store.recordNumber(), 2);
    EXPECT_EQ(store.readDouble(2), 2.5);  // converted to the field's type
    ASSERT_TRUE(store.appendRecord({Value::ofText(QStringLiteral("丙"))}));  // the rest left empty
    // Five values for four fields is refused whole with BadField. Fewer values than fields are
    // allowed, as the record above shows.
    EXPECT_FALSE(store.appendRecord(std::vector<std::optional<Value>>(5, Value::ofText(QStringLiteral("x")))));
    EXPECT_EQ(store.lastError(), StoreError::BadField);
    ASSERT_TRUE(store.commitBatch());
    store.closeAll();

    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    EXPECT_EQ(store.recordCount(), 3);
    ASSERT_TRUE(store.go(2));
    EXPECT_EQ(store.readText(1), QStringLiteral("乙"));
    EXPECT_EQ(store.readDate(3), kEmptyDate);
    EXPECT_EQ(store.readText(4), QStringLiteral("备注"));
    ASSERT_TRUE(store.skip());
    EXPECT_EQ(store.readText(1), QStringLiteral("丙"));
    EXPECT_EQ(store.readDouble(2), 0.0);
    EXPECT_TRUE(store.readText(4).isEmpty());
    // Outside a batch it is a transaction of its own.
    ASSERT_TRUE(store.appendRecord({Value::ofText(QStringLiteral("丁"))}));
    store.closeAll();
    // A fresh read shows all four records, including the one appended outside a batch after the
    // commit.
    EXPECT_EQ(namesOf(p), QStringList({"甲", "乙", "丙", "丁"}));
}

// Names and memos of every record in order, read by a fresh connection.
static QStringList namesAndMemos(const QString &file)
{
    RecordStore r;
    QStringList out;
    EXPECT_TRUE(r.open(file, QStringLiteral("check")));
    // Fields are taken by number: 1 is the name and 4 the memo in the people layout.
    for (r.goFirst(); !r.isAfterLast(); r.skip())
        out << r.readText(1) + QLatin1Char('/') + r.readText(4);
    return out;
}

TEST_F(RecordStoreTest, InsertRecordPutsARecordAtANumberAndMovesTheRestOn)
{
    const QString p = makePeople({{"甲", 1, 0, "m1"}, {"乙", 2, 0, "m2"}, {"丙", 3, 0, "m3"}});
    // The same steps run on an exclusive and a shared open, each on its own copy. Both files are
    // copied because the main file and its companion only work as a pair.
    for (bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        const QString file = path(exclusive ? QStringLiteral("x.kbt") : QStringLiteral("s.kbt"));
        ASSERT_TRUE(QFile::copy(p, file));
        ASSERT_TRUE(QFile::copy(RecordStore::companionPath(p), RecordStore::companionPath(file)));
        ASSERT_TRUE(store.open(file, QStringLiteral("p"), exclusive));
        ASSERT_TRUE(store.go(2));
        EXPECT_EQ(store.readText(4), QStringLiteral("m2"));  // a cached row to be replaced
        // Inserting at 2 moves old record 2 and everything after it up by one, memos included.
        ASSERT_TRUE(store.insertRecord(2, {Value::ofText(QStringLiteral("新")), Value::ofDouble(9),
                                           Value::ofDate(makeDate(2026, 1, 2)), Value::ofMemo(QStringLiteral("n"))}));
        // The new record is current straight away, with every value.
        EXPECT_EQ(store.recordNumber(), 2);
        EXPECT_EQ(store.recordCount(), 4);
        EXPECT_EQ(store.readText(1), QStringLiteral("新"));
        EXPECT_EQ(store.readDouble(2), 9.0);
        EXPECT_EQ(store.readDate(3), makeDate(2026, 1, 2));
        EXPECT_EQ(store.readText(4), QStringLiteral("n"));
        // A walk on from it meets the moved records with their memos.
        ASSERT_TRUE(store.skip());
        EXPECT_EQ(store.readText(1) + store.readText(4), QStringLiteral("乙m2"));
        ASSERT_TRUE(store.skip());
        EXPECT_EQ(store.readText(1) + store.readText(4), QStringLiteral("丙m3"));
        // At the front and at count + 1 (the end); nowhere else.
        ASSERT_TRUE(store.insertRecord(1, {Value::ofText(QStringLiteral("首"))}));
        // After the front insert there are five records, so 6 is count + 1 and the record goes at
        // the end.
        ASSERT_TRUE(store.insertRecord(6, {Value::ofText(QStringLiteral("尾")), std::nullopt, std::nullopt,
                                           Value::ofMemo(QStringLiteral("t"))}));
        EXPECT_EQ(store.recordNumber(), 6);
        // 0 and -1 are below the range and 8 is two past the end of six records. Each fails with
        // NoRecord and leaves the position on 6.
        for (int at : {0, 8, -1}) {
            EXPECT_FALSE(store.insertRecord(at, {Value::ofText(QStringLiteral("错"))}));
            EXPECT_EQ(store.lastError(), StoreError::NoRecord);
        }
        EXPECT_EQ(store.recordNumber(), 6);
        EXPECT_EQ(store.recordCount(), 6);
        ASSERT_TRUE(store.go(1));
        EXPECT_EQ(store.readText(1), QStringLiteral("首"));
        EXPECT_EQ(store.readDouble(2), 0.0);
        EXPECT_EQ(store.readDate(3), kEmptyDate);
        store.closeAll();
        // A fresh connection reads the renumbered records, showing every memo moved with its
        // record on disk.
        EXPECT_EQ(namesAndMemos(file), QStringList({"首/", "甲/m1", "新/n", "乙/m2", "丙/m3", "尾/t"}));
    }
}

TEST_F(RecordStoreTest, InsertRecordThatFailsLeavesTheStoreAsItWas)
{
    const QString p = makePeople({{"甲", 1, 0, "m1"}, {"乙", 2, 0, "m2"}, {"丙", 3, 0, "m3"}});
    // Taken before the companion is altered and checked at the end, to show the starting data was
    // as expected.
    const QStringList before = namesAndMemos(p);
    {
        // The companion refuses every new memo, so the insert fails after
        // the records were moved and the row was written.
        sqlite3 *db = nullptr;
        // The companion is opened directly with SQLite, since it is an SQLite database with a
        // hsb_values table.
        ASSERT_EQ(sqlite3_open(RecordStore::companionPath(p).toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER refuse BEFORE INSERT ON hsb_values "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The memo forces the insert to write to the companion, where the trigger aborts it.
    const std::vector<std::optional<Value>> values{Value::ofText(QStringLiteral("新")), std::nullopt, std::nullopt,
                                                   Value::ofMemo(QStringLiteral("n"))};
    ASSERT_TRUE(store.open(p, QStringLiteral("p"), true));
    ASSERT_TRUE(store.go(3));
    EXPECT_FALSE(store.insertRecord(2, values));
    // The trigger's abort is reported as Io. Count, position and the record that was to be moved
    // are as before, so the moves were undone.
    EXPECT_EQ(store.lastError(), StoreError::Io);
    EXPECT_EQ(store.recordCount(), 3);
    EXPECT_EQ(store.recordNumber(), 3);
    EXPECT_EQ(store.readText(1) + store.readText(4), QStringLiteral("丙m3"));
    ASSERT_TRUE(store.go(2));
    EXPECT_EQ(store.readText(1) + store.readText(4), QStringLiteral("乙m2"));

    // Inside a batch only the insert is undone; the batch goes on.
    ASSERT_TRUE(store.beginBatch());
    ASSERT_TRUE(store.writeText(1, QStringLiteral("乙乙")));
    // The failed insert inside the batch keeps the earlier write of 乙乙 and leaves record 2
    // current.
    EXPECT_FALSE(store.insertRecord(1, values));
    EXPECT_EQ(store.recordNumber(), 2);
    EXPECT_EQ(store.readText(1), QStringLiteral("乙乙"));
    ASSERT_TRUE(store.insertRecord(4, {Value::ofText(QStringLiteral("丁"))}));  // no memo: allowed
    ASSERT_TRUE(store.commitBatch());
    store.closeAll();
    EXPECT_EQ(namesAndMemos(p), QStringList({"甲/m1", "乙乙/m2", "丙/m3", "丁/"}));
    EXPECT_EQ(before, QStringList({"甲/m1", "乙/m2", "丙/m3"}));
}

TEST_F(RecordStoreTest, TextsGb18030CannotCarryAreRefusedNotDropped)
{
    const QString p = makePeople({{"甲", 1, 0, "m1"}});
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    ASSERT_TRUE(store.go(1));
    // Each text holds a character whose GB18030 bytes do not read back as the same text, so every
    // write path must refuse it rather than store a changed text.
    const QString cases[] = {QString(QChar(0xE78D)), QString(QChar(0xFEFF)) + QStringLiteral("张")};
    for (const QString &text : cases) {
        EXPECT_FALSE(store.writeText(1, text));
        EXPECT_EQ(store.lastError(), StoreError::BadField);
        EXPECT_FALSE(store.appendMemo(4, {text}));
        EXPECT_FALSE(store.appendRecord({Value::ofText(text)}));
        // Encoded ahead (as the import does): the check is the same, and the
        // store still refuses the value.
        bool fits = true;
        // encodeForStore reports through fits whether the bytes read back as the text. The Value
        // it returns is still refused by appendRecord.
        const Value pre = encodeForStore(store.fields()[0], text, &fits);
        EXPECT_FALSE(fits);
        EXPECT_FALSE(store.appendRecord({pre}));
    }
    EXPECT_EQ(store.recordCount(), 1);
    EXPECT_EQ(store.readText(1), QStringLiteral("甲"));
    EXPECT_EQ(store.readText(4), QStringLiteral("m1"));
    // A character outside the basic plane takes four GB18030 bytes and must come back as one whole
    // character.
    EXPECT_TRUE(store.writeText(1, QStringLiteral("𠀀乙")));  // four-byte GB18030 comes back whole
    EXPECT_EQ(store.readText(1), QStringLiteral("𠀀乙"));
    bool fits = false;
    const Value pre = encodeForStore(store.fields()[0], QStringLiteral("𠀀乙a"), &fits);
    EXPECT_TRUE(fits);
    EXPECT_EQ(pre.bytes.size(), 7);  // four, two and one bytes
    // A pre-encoded value that passed the check is stored and reads back whole, all seven bytes.
    ASSERT_TRUE(store.appendRecord({pre}));
    EXPECT_EQ(store.readText(1), QStringLiteral("𠀀乙a"));
}

// The store's quick reading of two-byte GB18030 characters agrees with the
// converter for every two-byte code, and mixed texts read the same.
TEST(StoreCells, GbDecodingAgreesWithTheConverter)
{
    // Each byte pair follows an ASCII a. Every lead from 0x81 to 0xFE and trail from 0x40 to 0xFE
    // is tried, including pairs that are no character, where both decoders must still agree.
    int differ = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[3] = {'a', char(lead), char(trail)};
            const QByteArray bytes(pair, 3);
            if (store_detail::decodeGb(bytes) != fromGb(bytes))
                ++differ;
        }
    }
    EXPECT_EQ(differ, 0);
    // Short and long texts, ASCII runs of eight and more before, between and
    // after other characters.
    for (const QString &text :
         {QStringLiteral("柳溪村3组"), QStringLiteral("𠀀乙€"), QStringLiteral("ab"), QString(),
          QStringLiteral("32058319751212001X"), QStringLiteral("abcdefg柳12345678溪"),
          QStringLiteral("柳溪村13900001111组abcdefgh"), QStringLiteral("12345678𠀀")}) {
        // Each text is also decoded with an invalid trailing byte. The quick path must match the
        // converter there too, not only on well-formed input.
        const QByteArray bytes = toGb(text);
        EXPECT_EQ(store_detail::decodeGb(bytes), text);
        EXPECT_EQ(store_detail::decodeGb(bytes + QByteArray("\xff", 1)), fromGb(bytes + QByteArray("\xff", 1)));
    }
    // Decoding into a string another one shares leaves the other as it was.
    QString into = QStringLiteral("旧的文字很长很长");
    // kept shares into's data through Qt's implicit sharing. decodeGbInto must detach before
    // writing, so kept still holds the long text.
    const QString kept = into;
    const QByteArray bytes = toGb(QStringLiteral("新"));
    store_detail::decodeGbInto(into, bytes.constData(), bytes.size());
    EXPECT_EQ(into, QStringLiteral("新"));
    EXPECT_EQ(kept, QStringLiteral("旧的文字很长很长"));
}

// The store's quick writing of texts gives the converter's bytes for every
// character of the basic plane, alone and among others, and refuses exactly
// the texts whose bytes do not read back as themselves.
TEST(StoreCells, GbEncodingAgreesWithTheConverter)
{
    // Every basic-plane code unit from 0x80 up, lone surrogates included, sits between an ASCII
    // letter and a Chinese character. Both quick encoders must give toGb's bytes, and fits must be
    // true exactly when those bytes decode back to the text.
    int differ = 0, fitsDiffer = 0;
    for (int u = 0x80; u <= 0xFFFF; ++u) {
        const QString text = QStringLiteral("a") + QChar(char16_t(u)) + QStringLiteral("乙");
        const QByteArray general = toGb(text);
        if (store_detail::encodeGb(text) != general)
            ++differ;
        bool fits = false;
        if (store_detail::encodeGbChecked(text, &fits) != general)
            ++differ;
        if (fits != (fromGb(general) == text))
            ++fitsDiffer;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(fitsDiffer, 0);
    // Expected byte count and fits flag for a few texts chosen to reach edge cases.
    struct Case {
        QString text;
        int bytes;
        bool fits;
    };
    const Case cases[] = {
        {QStringLiteral("柳溪村3组"), 9, true},
        {QStringLiteral("𠀀乙a"), 7, true},           // a four-byte character among two-byte ones
        {QStringLiteral("€"), 2, true},
        {QString(QChar(0xE78D)), 0, false},          // a character GB18030 drops
        {QString(QChar(0xD840)) + QStringLiteral("乙"), 3, false},  // a lone surrogate (written as "?")
        {QString(), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // fits starts as the opposite of the expected value, so the test sees that encodeGbChecked
        // sets it in every case.
        bool fits = !c.fits;
        const QByteArray bytes = store_detail::encodeGbChecked(c.text, &fits);
        EXPECT_EQ(bytes, toGb(c.text));
        EXPECT_EQ(bytes.size(), c.bytes);
        EXPECT_EQ(fits, c.fits);
    }
}

// Records added one after another that fill different fields each hold
// what they were given, the fields left out empty, read back from the file
// as they were written in place.
TEST_F(RecordStoreTest, AppendedRecordsFillingDifferentFieldsKeepTheirValues)
{
    const QString p = makePeople({});
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    using V = std::optional<Value>;
    // Each record leaves out different fields. One vector has only two values, and one gives an
    // empty memo string instead of no memo.
    const std::vector<std::vector<V>> adds = {
        {Value::ofText(QStringLiteral("甲")), Value::ofDouble(1.5), V(), Value::ofMemo(QStringLiteral("m1"))},
        {Value::ofText(QStringLiteral("乙")), V(), Value::ofDate(39668), V()},
        {V(), Value::ofDouble(3)},
        {Value::ofText(QStringLiteral("丁")), Value::ofDouble(4), V(), Value::ofMemo(QString())},
        {Value::ofText(QStringLiteral("戊")), V(), Value::ofDate(39669), V()},
    };
    ASSERT_TRUE(store.beginBatch());
    for (const auto &values : adds)
        ASSERT_TRUE(store.appendRecord(values));
    ASSERT_TRUE(store.commitBatch());
    store.closeAll();
    RecordStore back;
    ASSERT_TRUE(back.open(p, QStringLiteral("back")));
    QStringList got;
    for (back.goFirst(); !back.isAfterLast(); back.skip())
        got << QStringLiteral("%1|%2|%3|%4").arg(back.readText(1)).arg(back.readDouble(2)).arg(back.readDouble(3)).arg(back.readText(4));
    EXPECT_EQ(got, QStringList({"甲|1.5|0|m1", "乙|0|39668|", "|3|0|", "丁|4|0|", "戊|0|39669|"}));
}

TEST_F(RecordStoreTest, ChangeStampsFollowTheFieldsAskedFor)
{
    const QString p = makePeople({{"甲", 1, 0, "m1"}, {"乙", 2, 0, "m2"}});
    ASSERT_TRUE(store.open(p, QStringLiteral("p"), true));
    // The stamp over field 1 alone must not move for writes to other fields, memos included, while
    // the stamp over all fields must.
    const std::vector<int> names{1};
    quint64 all = store.changeStamp(), some = store.changeStamp(names);
    ASSERT_TRUE(store.go(2));
    ASSERT_TRUE(store.writeDouble(2, 5));  // another field
    EXPECT_NE(store.changeStamp(), all);
    EXPECT_EQ(store.changeStamp(names), some);
    ASSERT_TRUE(store.appendMemo(4, {QStringLiteral("x")}));
    EXPECT_EQ(store.changeStamp(names), some);
    struct Step {
        const char *what;
        std::function<bool()> change;
    };
    // Each step must move the field-1 stamp. The stamp is re-read after each step, so each one is
    // judged on its own.
    const Step steps[] = {
        {"the field written", [&] { return store.writeText(1, QStringLiteral("丙")); }},
        {"a record added", [&] { return store.addBlank(); }},
        {"a record marked", [&] { return store.deleteRecord(); }},
        {"marked records purged", [&] { return store.purge(); }},
        {"a batch rolled back", [&] {
             // The rolled-back batch touched only field 2, yet the stamp over field 1 must still
             // move.
             store.beginBatch();
             store.go(1);
             store.writeDouble(2, 9);
             store.rollbackBatch();
             return true;
         }},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(s.change());
        EXPECT_NE(store.changeStamp(names), some);
        some = store.changeStamp(names);
    }
    // Another open of the file starts from a stamp of its own.
    store.closeAll();
    ASSERT_TRUE(store.open(p, QStringLiteral("p"), true));
    // A stamp equal to one from an earlier open would hide changes made between opens, so a reopen
    // must differ.
    EXPECT_NE(store.changeStamp(names), some);
}

TEST_F(RecordStoreTest, MemoAppendAddsToTheEndAndPersists)
{
    const QString p = makePeople({{"甲", 1, 0, "起"}});
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    // The pieces are added in list order, so the line break follows the amount text and precedes
    // the next append.
    ASSERT_TRUE(store.appendMemo(4, {QString::fromUtf8("还本100元"), QStringLiteral("\r\n")}));
    ASSERT_TRUE(store.appendMemo(4, {QStringLiteral("x")}));
    EXPECT_EQ(store.readText(4), QString::fromUtf8("起还本100元\r\nx"));
    EXPECT_FALSE(store.appendMemo(2, {QStringLiteral("1")}));  // a double holds no text
    EXPECT_EQ(store.lastError(), StoreError::BadField);
    store.closeAll();
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    EXPECT_EQ(store.readText(4), QString::fromUtf8("起还本100元\r\nx"));
}

TEST_F(RecordStoreTest, PositionsRunFromBeforeFirstToAfterLast)
{
    const QString p = makePeople({{"a", 1, 0, ""}, {"b", 2, 0, ""}, {"c", 3, 0, ""}});
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    // A fresh open of a non-empty store starts on record 1.
    EXPECT_EQ(store.recordNumber(), 1);
    EXPECT_FALSE(store.isBeforeFirst());
    EXPECT_FALSE(store.isAfterLast());
    EXPECT_TRUE(store.skip());
    EXPECT_EQ(store.readText(1), QStringLiteral("b"));

    // skip(5) from record 2 would reach 7. It stops after the last record at number count + 1 = 4,
    // where reads give empty values and writes fail with NoRecord.
    EXPECT_FALSE(store.skip(5));  // past the last
    EXPECT_EQ(store.lastError(), StoreError::NoRecord);
    EXPECT_TRUE(store.isAfterLast());
    EXPECT_FALSE(store.isBeforeFirst());
    EXPECT_EQ(store.recordNumber(), 4);
    EXPECT_EQ(store.readDouble(2), 0.0);
    EXPECT_FALSE(store.writeDouble(2, 9));
    EXPECT_EQ(store.lastError(), StoreError::NoRecord);
    EXPECT_TRUE(store.skip(-1));
    EXPECT_EQ(store.readText(1), QStringLiteral("c"));

    EXPECT_TRUE(store.goFirst());
    // Moving back from the first record lands before the first, numbered 0, where reads give empty
    // values.
    EXPECT_FALSE(store.skip(-1));
    EXPECT_TRUE(store.isBeforeFirst());
    EXPECT_FALSE(store.isAfterLast());
    EXPECT_EQ(store.recordNumber(), 0);
    EXPECT_TRUE(store.readText(1).isEmpty());
    EXPECT_TRUE(store.skip());
    EXPECT_EQ(store.readText(1), QStringLiteral("a"));

    // Both numbers are outside 1..3, so each go fails.
    EXPECT_FALSE(store.go(0));
    EXPECT_FALSE(store.go(4));
    EXPECT_EQ(store.recordNumber(), 1);  // a failed go stays put
    EXPECT_TRUE(store.goLast());
    EXPECT_EQ(store.readText(1), QStringLiteral("c"));
    EXPECT_TRUE(store.go(2));
    EXPECT_EQ(store.readDouble(2), 2.0);

    // An empty store has no record: both ends at once.
    const QString e = path(QStringLiteral("empty.kbt"));
    // The fixture store already has p open under alias p, so this new file gets its own alias e.
    ASSERT_TRUE(store.create(e, {fd("名", FieldType::Text)}));
    ASSERT_TRUE(store.open(e, QStringLiteral("e")));
    EXPECT_EQ(store.recordCount(), 0);
    EXPECT_TRUE(store.isBeforeFirst());
    EXPECT_TRUE(store.isAfterLast());
    // With no records, goFirst and skip both fail and the position stays past the end.
    EXPECT_FALSE(store.goFirst());
    EXPECT_FALSE(store.skip());
    EXPECT_TRUE(store.isAfterLast());
    ASSERT_TRUE(store.addBlank());
    EXPECT_EQ(store.recordNumber(), 1);
    EXPECT_FALSE(store.isAfterLast());
}

TEST_F(RecordStoreTest, PurgeRemovesMarkedRecordsAndRenumbers)
{
    const QString p = makePeople({{"a", 1, 0, "ma"}, {"b", 2, 0, "mb"}, {"c", 3, 0, "mc"},
                                  {"d", 4, 0, "md"}, {"e", 5, 0, "me"}});
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    // Records 2, 4 and 5 are marked. Marking keeps them in place, readable and counted until
    // purge.
    for (int n : {2, 4, 5}) {
        ASSERT_TRUE(store.go(n));
        ASSERT_TRUE(store.deleteRecord());
    }
    ASSERT_TRUE(store.go(4));
    EXPECT_TRUE(store.isDeleted());
    EXPECT_EQ(store.readText(4), QStringLiteral("md"));  // marked records stay readable
    EXPECT_EQ(store.recordCount(), 5);
    ASSERT_TRUE(store.go(3));
    EXPECT_FALSE(store.isDeleted());

    // After purge the survivors a and c are renumbered 1 and 2, and the store moves to record 1.
    ASSERT_TRUE(store.purge());
    EXPECT_EQ(store.recordCount(), 2);
    EXPECT_EQ(store.recordNumber(), 1);
    store.closeAll();
    EXPECT_EQ(namesOf(p), QStringList({"a", "c"}));
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    ASSERT_TRUE(store.go(2));
    EXPECT_EQ(store.readText(4), QStringLiteral("mc"));
    // A record added after the purge carries nothing of the removed ones.
    ASSERT_TRUE(store.addBlank());
    ASSERT_TRUE(store.addBlank());
    ASSERT_TRUE(store.addBlank());
    // The three new records take numbers 3 to 5, where removed memos and deletion marks could
    // otherwise reappear.
    for (int n = 3; n <= 5; ++n) {
        ASSERT_TRUE(store.go(n));
        EXPECT_TRUE(store.readText(4).isEmpty()) << n;
        EXPECT_FALSE(store.isDeleted());
    }
}

TEST_F(RecordStoreTest, PurgeWithNothingMarkedLeavesTheFilesUntouched)
{
    const QString p = makePeople({{"a", 1, 0, "ma"}, {"b", 2, 0, "mb"}});
    const QString edt = RecordStore::companionPath(p);
    // The contents and modification time are saved before the open, so any rewrite during purge,
    // even of equal bytes, would show in the time.
    const QByteArray mainBefore = fileBytes(p), edtBefore = fileBytes(edt);
    const QDateTime mtime = QFileInfo(p).lastModified();
    ASSERT_TRUE(store.open(p, QStringLiteral("p"), true));
    ASSERT_TRUE(store.go(2));
    ASSERT_TRUE(store.purge());
    // With nothing marked, purge still moves to record 1 but changes no count.
    EXPECT_EQ(store.recordNumber(), 1);
    EXPECT_EQ(store.recordCount(), 2);
    store.closeAll();
    EXPECT_EQ(fileBytes(p), mainBefore);
    EXPECT_EQ(fileBytes(edt), edtBefore);
    EXPECT_EQ(QFileInfo(p).lastModified(), mtime);
}

TEST_F(RecordStoreTest, ScanReadsChosenFieldsOfEveryRecordInOrder)
{
    const QString p = makePeople({{"王五", 1.5, makeDate(2008, 8, 8), "x"}, {"李四", 2, 0, "y"}});
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    ASSERT_TRUE(store.go(2));
    std::vector<std::pair<int, QString>> seen;
    // The fields are asked for in the order 3, 1, 2, and v follows that order, not field order.
    // The callback also gets each record's number.
    ASSERT_TRUE(store.scanFields({3, 1, 2}, [&](int no, const std::vector<Value> &v) {
        seen.emplace_back(no, dateText(v[0].d) + QLatin1Char('|') + v[1].text + QLatin1Char('|') + numberText(v[2].d));
    }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(1, QStringLiteral("2008年8月8日|王五|1.5")));
    EXPECT_EQ(seen[1], std::make_pair(2, QStringLiteral("1899年12月30日|李四|2")));
    EXPECT_EQ(store.recordNumber(), 2);  // the current record stays
    // The memo field, number 4, cannot be scanned, so the call fails.
    EXPECT_FALSE(store.scanFields({4}, [](int, const std::vector<Value> &) {}));  // a memo
    // Field 9 does not exist in the four-field store.
    EXPECT_FALSE(store.scanFields({9}, [](int, const std::vector<Value> &) {}));
}

TEST_F(RecordStoreTest, CopyRecordsTakesTheNamedFieldsOfMatchingRecords)
{
    const DateTime d1 = makeDate(2020, 1, 2);
    const QString p = makePeople({{"甲", 50, d1, "m1"}, {"乙", 150, 0, "m2"}, {"丙", 250, d1, "m3"}});
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    ASSERT_TRUE(store.go(2));
    const QString t = path(QStringLiteral("copy.kbt"));
    // The condition reads the source store, which is therefore positioned on each record in turn
    // while it is tested.
    auto bigOnes = [](RecordStore &s) { return s.readDouble(2) > 100; };
    // Names in another order, one unknown, one repeated: the order named,
    // the unknown skipped, the repeat counted once.
    ASSERT_TRUE(store.copyRecords(t, bigOnes, {"金", "无此字段", "名", "金"}));
    // After the copy the source alias is still current and still on record 2.
    EXPECT_EQ(store.currentAlias(), QStringLiteral("p"));
    EXPECT_EQ(store.recordNumber(), 2);

    RecordStore r;
    ASSERT_TRUE(r.open(t, QStringLiteral("c")));
    ASSERT_EQ(r.fieldCount(), 2);
    EXPECT_EQ(r.fields()[0].name, QString::fromUtf8("金"));
    EXPECT_EQ(r.fields()[1].name, QString::fromUtf8("名"));
    // The copied text field keeps its defined length of 20 bytes.
    EXPECT_EQ(r.fields()[1].length, 20);
    ASSERT_EQ(r.recordCount(), 2);
    EXPECT_EQ(r.readText(2), QString::fromUtf8("乙"));
    EXPECT_EQ(r.readDouble(1), 150.0);
    ASSERT_TRUE(r.skip());
    EXPECT_EQ(r.readText(2), QString::fromUtf8("丙"));
    r.closeAll();

    // No known name: all fields; no condition: all records; the target is replaced.
    ASSERT_TRUE(store.copyRecords(t, {}, {"nothing"}));
    ASSERT_TRUE(r.open(t, QStringLiteral("c")));
    EXPECT_EQ(r.fieldCount(), 4);
    ASSERT_EQ(r.recordCount(), 3);
    EXPECT_EQ(r.readDate(3), d1);
    EXPECT_EQ(r.readText(4), QStringLiteral("m1"));
    ASSERT_TRUE(r.go(2));
    EXPECT_EQ(r.readDate(3), kEmptyDate);
    // A target that is open elsewhere is not replaced.
    EXPECT_FALSE(store.copyRecords(t, {}, {}));
    EXPECT_EQ(store.lastError(), StoreError::Locked);
}

TEST_F(RecordStoreTest, AppendMatchesFieldsByName)
{
    const DateTime d1 = makeDate(2021, 5, 6);
    const QString src = makePeople({{"甲", 12.7, d1, "m1"}, {"", 0, 0, ""}, {"丙", -3.2, 0, "m3"}});
    const QString dst = path(QStringLiteral("dst.kbt"));
    // The target shares 金, 名 and 备 with the source, in another order and with other types. 新 has
    // no source field, and 名 here holds only two bytes, one Chinese character.
    ASSERT_TRUE(store.create(dst, {fd("新", FieldType::DateTime), fd("金", FieldType::Int64),
                                   fd("名", FieldType::Text, 2), fd("备", FieldType::Memo)}));
    ASSERT_TRUE(store.open(src, QStringLiteral("old")));
    ASSERT_TRUE(store.go(3));
    ASSERT_TRUE(store.open(dst, QStringLiteral("new")));
    ASSERT_TRUE(store.addBlank());
    // Records come from alias old where the condition holds. The blank-named second source record
    // is skipped, so the result is the one blank target record plus two.
    ASSERT_TRUE(store.append(QStringLiteral("old"), [](RecordStore &s) { return !s.readText(1).isEmpty(); }));
    EXPECT_EQ(store.currentAlias(), QStringLiteral("new"));
    ASSERT_EQ(store.recordCount(), 3);
    ASSERT_TRUE(store.go(2));
    EXPECT_EQ(store.readDate(1), kEmptyDate);  // missing from the source: stays empty
    EXPECT_EQ(store.readInt(2), 12);           // double to integer, toward zero
    EXPECT_EQ(store.readText(3), QString::fromUtf8("甲"));
    EXPECT_EQ(store.readText(4), QStringLiteral("m1"));
    ASSERT_TRUE(store.go(3));
    EXPECT_EQ(store.readInt(2), -3);
    EXPECT_EQ(store.readText(4), QStringLiteral("m3"));
    // The append left the source's own position on record 3.
    ASSERT_TRUE(store.select(QStringLiteral("old")));
    EXPECT_EQ(store.recordNumber(), 3);
}

TEST_F(RecordStoreTest, SortOrdersByFieldTypeKeepingTiesInRecordOrder)
{
    const DateTime early = makeDate(2007, 5, 5), late = makeDate(2008, 1, 1);
    const QString p = makePeople({{"王", 3.5, late, "1"},
                                  {"李", -1, 0, "2"},
                                  {"张", 2, early, "3"},
                                  {"", -1, makeDate(100, 1, 1), "4"},
                                  {"Li", 7, early, "5"},
                                  {"李", 0, 0, "6"}});
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    // The source gets a password. The sorted copy keeps it, so the reading store in order must
    // supply it.
    ASSERT_TRUE(store.setPassword(QStringLiteral("1234567")));
    ASSERT_TRUE(store.go(5));
    // Each call sorts into the same target, replacing it, and returns the memo tags in the new
    // order. Each tag is its record's original position.
    auto order = [&](const QString &field, const RecordStore::Condition &cond = {}) {
        const QString t = path(QStringLiteral("sorted.dd"));
        EXPECT_TRUE(store.sort(t, field, cond)) << store.lastErrorText().toStdString();
        RecordStore r;
        QString tags;
        EXPECT_TRUE(r.open(t, QStringLiteral("s"), false, QStringLiteral("1234567")));
        for (r.goFirst(); !r.isAfterLast(); r.skip())
            tags += r.readText(4);
        return tags;
    };
    // GB18030 bytes: "" < "Li" < 李 (C0EE) < 王 (CDF5) < 张 (D5C5)
    EXPECT_EQ(order(QString::fromUtf8("名")), QStringLiteral("452613"));
    // By amount: -1 for records 2 and 4 kept in record order, then 0 (6), 2 (3), 3.5 (1) and 7
    // (5).
    EXPECT_EQ(order(QString::fromUtf8("金")), QStringLiteral("246315"));
    // Empty dates (never set, and 100-01-01) first, in record order.
    EXPECT_EQ(order(QString::fromUtf8("借")), QStringLiteral("246351"));
    // Only records with amount at least 0 are taken (1, 3, 5 and 6), then sorted by amount: 6, 3,
    // 1, 5.
    EXPECT_EQ(order(QString::fromUtf8("金"), [](RecordStore &s) { return s.readDouble(2) >= 0; }),
              QStringLiteral("6315"));
    // A memo key; a condition that moves the record does not upset the walk.
    EXPECT_EQ(order(QString::fromUtf8("备"), [](RecordStore &s) {
                  const bool take = s.readText(4) != QStringLiteral("3");
                  s.go(1);
                  return take;
              }),
              QStringLiteral("12456"));
    // Neither the sorts nor the condition's go(1) moved the source off record 5.
    EXPECT_EQ(store.recordNumber(), 5);
    EXPECT_FALSE(store.sort(path(QStringLiteral("x.dd")), QStringLiteral("none")));
    EXPECT_EQ(store.lastError(), StoreError::BadField);
    // The last sorted file carries the source's password protection.
    EXPECT_TRUE(RecordStore::isPasswordProtected(path(QStringLiteral("sorted.dd"))));
}

TEST_F(RecordStoreTest, RenameFieldKeepsValuesAndPersists)
{
    const QString p = makePeople({{"a", 9, 0, ""}});
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    EXPECT_FALSE(store.renameField(QString::fromUtf8("金"), QString::fromUtf8("名")));  // taken
    EXPECT_EQ(store.lastError(), StoreError::BadField);
    EXPECT_FALSE(store.renameField(QStringLiteral("nope"), QStringLiteral("x")));
    ASSERT_TRUE(store.renameField(QString::fromUtf8("金"), QString::fromUtf8("贷款余额")));
    EXPECT_EQ(store.fieldNumber(QString::fromUtf8("贷款余额")), 2);
    // The old name no longer resolves, and fieldNumber gives 0 for an unknown name.
    EXPECT_EQ(store.fieldNumber(QString::fromUtf8("金")), 0);
    store.closeAll();
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    EXPECT_EQ(store.fieldCount(), 4);
    EXPECT_EQ(store.fields()[1].name, QString::fromUtf8("贷款余额"));
    // The value follows the field under its new name after the reopen.
    EXPECT_EQ(store.readDouble(store.fieldNumber(QString::fromUtf8("贷款余额"))), 9.0);
}

TEST_F(RecordStoreTest, PasswordGuardsOpeningAndIsNeverStored)
{
    const QString p = makePeople({{"a", 1, 0, "m"}});
    const QString secret = QStringLiteral("Secr3tPw");
    ASSERT_TRUE(store.open(p, QStringLiteral("p"), false, QStringLiteral("ignored")));  // unprotected
    EXPECT_FALSE(store.isProtected());
    ASSERT_TRUE(store.setPassword(secret));
    EXPECT_TRUE(store.isProtected());
    store.closeAll();

    EXPECT_TRUE(RecordStore::isPasswordProtected(p));
    // An empty password, a change of case and an added trailing space are all refused. A failed
    // open leaves no alias behind.
    for (const QString &pw : {QString(), QStringLiteral("secr3tpw"), QStringLiteral("Secr3tPw ")}) {
        EXPECT_FALSE(store.open(p, QStringLiteral("p"), false, pw));
        EXPECT_EQ(store.lastError(), StoreError::WrongPassword);
        EXPECT_FALSE(store.isOpen(QStringLiteral("p")));
    }
    ASSERT_TRUE(store.open(p, QStringLiteral("p"), true, secret));
    EXPECT_EQ(store.readText(1), QStringLiteral("a"));

    // Copies keep the protection: with the source's password, or a new one.
    ASSERT_TRUE(store.copyRecords(path(QStringLiteral("c1.kbt")), {}, {}));
    ASSERT_TRUE(store.copyRecords(path(QStringLiteral("c2.kbt")), {}, {}, QStringLiteral("other")));
    // copyStructure copies the fields and the protection but no records, as the count of 0 below
    // shows.
    ASSERT_TRUE(store.copyStructure(path(QStringLiteral("c3.kbt"))));
    RecordStore r;
    EXPECT_TRUE(r.open(path(QStringLiteral("c1.kbt")), QStringLiteral("c1"), false, secret));
    EXPECT_FALSE(r.open(path(QStringLiteral("c2.kbt")), QStringLiteral("c2"), false, secret));
    EXPECT_TRUE(r.open(path(QStringLiteral("c2.kbt")), QStringLiteral("c2"), false, QStringLiteral("other")));
    EXPECT_TRUE(r.open(path(QStringLiteral("c3.kbt")), QStringLiteral("c3"), false, secret));
    EXPECT_EQ(r.recordCount(), 0);
    r.closeAll();

    // Neither file contains the password as UTF-8 or UTF-16 bytes.
    for (const QString &f : {p, RecordStore::companionPath(p)}) {
        const QByteArray bytes = fileBytes(f);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_FALSE(bytes.contains(secret.toUtf8()));
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char *>(secret.utf16()),
                                               secret.size() * 2)));
    }

    // An empty password removes the protection, after which an open without a password succeeds.
    ASSERT_TRUE(store.setPassword(QString()));
    store.closeAll();
    EXPECT_FALSE(RecordStore::isPasswordProtected(p));
    EXPECT_TRUE(store.open(p, QStringLiteral("p")));
}

TEST_F(RecordStoreTest, ExclusiveAndSharedOpensExcludeEachOther)
{
    const QString p = makePeople({{"a", 1, 0, ""}});
    RecordStore other;
    ASSERT_TRUE(store.open(p, QStringLiteral("x"), true));
    EXPECT_FALSE(other.open(p, QStringLiteral("y"), false));
    EXPECT_EQ(other.lastError(), StoreError::Locked);
    EXPECT_FALSE(store.open(p, QStringLiteral("y"), false));  // also under a second alias
    EXPECT_EQ(store.lastError(), StoreError::Locked);
    // create over a file that is open is refused too, so an open store cannot be replaced under
    // its reader.
    EXPECT_FALSE(store.create(p, {fd("a", FieldType::Text)}));
    EXPECT_EQ(store.lastError(), StoreError::Locked);
    ASSERT_TRUE(store.close(QStringLiteral("x")));

    ASSERT_TRUE(other.open(p, QStringLiteral("y"), false));
    ASSERT_TRUE(store.open(p, QStringLiteral("x"), false));  // two shared opens
    EXPECT_FALSE(store.open(p, QStringLiteral("z"), true));
    EXPECT_EQ(store.lastError(), StoreError::Locked);
    // Reusing an alias that is already open fails with AliasInUse.
    EXPECT_FALSE(store.open(p, QStringLiteral("x"), false));
    EXPECT_EQ(store.lastError(), StoreError::AliasInUse);

    // Both see each other's committed changes.
    ASSERT_TRUE(store.writeText(1, QStringLiteral("changed")));
    ASSERT_TRUE(other.go(1));
    EXPECT_EQ(other.readText(1), QStringLiteral("changed"));
    other.closeAll();
    store.closeAll();
    // With both closed, an exclusive open succeeds, so no lock was left behind.
    EXPECT_TRUE(other.open(p, QStringLiteral("y"), true));
}

TEST_F(RecordStoreTest, BatchIsInvisibleUntilCommittedAndCanBeRolledBack)
{
    const QString p = makePeople({});
    RecordStore reader;
    ASSERT_TRUE(store.open(p, QStringLiteral("w")));
    ASSERT_TRUE(reader.open(p, QStringLiteral("r")));
    ASSERT_TRUE(store.beginBatch());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store.addBlank());
        ASSERT_TRUE(store.modify({Value::ofText(QStringLiteral("n%1").arg(i)), Value::ofInt(i), {},
                                  Value::ofMemo(QStringLiteral("m"))}));
    }
    EXPECT_EQ(store.recordCount(), 3);
    // The reader is a separate store on the same file and sees none of the uncommitted records.
    EXPECT_EQ(reader.recordCount(), 0);
    // The rollback drops all three records and leaves the writer after the last record of an empty
    // store.
    store.rollbackBatch();
    EXPECT_EQ(store.recordCount(), 0);
    EXPECT_TRUE(store.isAfterLast());

    ASSERT_TRUE(store.beginBatch());
    ASSERT_TRUE(store.addBlank());
    ASSERT_TRUE(store.writeText(1, QStringLiteral("kept")));
    ASSERT_TRUE(store.addBlank());
    EXPECT_EQ(reader.recordCount(), 0);
    ASSERT_TRUE(store.commitBatch());
    EXPECT_EQ(reader.recordCount(), 2);
    ASSERT_TRUE(reader.go(1));
    EXPECT_EQ(reader.readText(1), QStringLiteral("kept"));
    reader.closeAll();
    store.closeAll();
    // The second blank record reads back with an empty name.
    EXPECT_EQ(namesOf(p), QStringList({"kept", ""}));
}

// The batch object stays with the store it began on while another store is
// current and written (as the password change does with the ledger and the
// settings file), and once that store is closed it leaves later batches
// alone.
TEST_F(RecordStoreTest, BatchObjectStaysWithItsStoreWhileAnotherIsCurrent)
{
    const QString a = makePeople({{"a1", 1, 0, ""}}, QStringLiteral("a.kbt"));
    const QString b = makePeople({{"b1", 1, 0, ""}}, QStringLiteral("b.kbt"));
    ASSERT_TRUE(store.open(a, QStringLiteral("a")));
    ASSERT_TRUE(store.open(b, QStringLiteral("b")));
    // The first pass lets the Batch go out of scope uncommitted, which rolls back a's write. The
    // second commits, after which ok() reports false.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        const QString mark = commit ? QStringLiteral("kept") : QStringLiteral("dropped");
        {
            ASSERT_TRUE(store.select(QStringLiteral("a")) && store.go(1));
            RecordStore::Batch batch(store);
            ASSERT_TRUE(batch.ok());
            ASSERT_TRUE(store.writeText(1, QStringLiteral("a-") + mark));
            // Another store made current and written: not part of the batch.
            ASSERT_TRUE(store.select(QStringLiteral("b")) && store.go(1));
            ASSERT_TRUE(store.writeText(1, QStringLiteral("b-") + mark));
            if (commit) {
                EXPECT_TRUE(batch.commit());
                EXPECT_FALSE(batch.ok());
            }
            // Committing or ending the batch does not change which alias is current.
            EXPECT_EQ(store.currentAlias(), QStringLiteral("b"));
        }
        EXPECT_EQ(store.currentAlias(), QStringLiteral("b"));
        // b's write was never in the batch, so it stays in both passes.
        EXPECT_EQ(namesOf(b), QStringList{QStringLiteral("b-") + mark});
        EXPECT_EQ(namesOf(a), QStringList{commit ? QStringLiteral("a-kept") : QStringLiteral("a1")});
    }

    // Closing the batch's store rolls it back; the object then leaves a
    // batch begun later on the other store alone.
    {
        ASSERT_TRUE(store.select(QStringLiteral("a")) && store.go(1));
        RecordStore::Batch first(store);
        ASSERT_TRUE(first.ok());
        ASSERT_TRUE(store.writeText(1, QStringLiteral("gone")));
        // Closing a ends its batch, so the write of gone is lost and a keeps a-kept.
        ASSERT_TRUE(store.close(QStringLiteral("a")));
        EXPECT_FALSE(first.ok());
        EXPECT_FALSE(first.commit());
        ASSERT_TRUE(store.select(QStringLiteral("b")) && store.go(1));
        RecordStore::Batch second(store);
        ASSERT_TRUE(second.ok());
        ASSERT_TRUE(store.writeText(1, QStringLiteral("second")));
        // This rollback on the closed batch must not reach the batch second began on b.
        first.rollback();
        EXPECT_TRUE(second.ok());
        EXPECT_TRUE(second.commit());
    }
    EXPECT_EQ(namesOf(a), QStringList{QStringLiteral("a-kept")});
    EXPECT_EQ(namesOf(b), QStringList{QStringLiteral("second")});
    // A batch that could not begin (one is open already) is not open.
    ASSERT_TRUE(store.beginBatch());
    RecordStore::Batch refused(store);
    EXPECT_FALSE(refused.ok());
    store.rollbackBatch();
}

TEST_F(RecordStoreTest, ForeignFilesAreRefusedAndLeftUntouched)
{
    const QString good = makePeople({{"a", 1, 0, ""}});
    const QString other = makePeople({{"b", 2, 0, ""}}, QStringLiteral("other.kbt"));
    // A fixed seed makes the noise the same on every run.
    std::mt19937 rng(7);
    QByteArray noise(3000, '\0');
    for (auto &c : noise)
        c = char(rng());
    // The sixteen-byte SQLite header, whose last byte is the literal's terminating zero, followed
    // by random bytes. It is used for both files.
    QByteArray fakeSqlite = QByteArray("SQLite format 3", 16) + noise;

    struct Case {
        const char *name;
        QByteArray main;
        QByteArray companion;
    };
    const std::vector<Case> cases = {
        {"garbage", noise, noise},
        {"text", QByteArray("名,金\n甲,100\n"), QByteArray()},
        {"header then garbage", fakeSqlite, fakeSqlite},
        {"empty", QByteArray(), QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString f = path(QStringLiteral("bad.kbt"));
        writeFile(f, c.main);
        writeFile(RecordStore::companionPath(f), c.companion);
        EXPECT_FALSE(store.open(f, QStringLiteral("b"), true));
        EXPECT_EQ(store.lastError(), StoreError::NotAStore);
        EXPECT_FALSE(RecordStore::isStoreFile(f));
        EXPECT_FALSE(RecordStore::isPasswordProtected(f));
        EXPECT_EQ(fileBytes(f), c.main);
        EXPECT_EQ(fileBytes(RecordStore::companionPath(f)), c.companion);
        // No journal named after the main file is left behind.
        EXPECT_FALSE(QFile::exists(f + QStringLiteral("-journal")));
    }

    // A main file with the companion of another store is no store either.
    const QString mixed = path(QStringLiteral("mixed.kbt"));
    ASSERT_TRUE(QFile::copy(good, mixed));
    ASSERT_TRUE(QFile::copy(RecordStore::companionPath(other), RecordStore::companionPath(mixed)));
    // isStoreFile accepts the main file of mixed, but open refuses it both with another store's
    // companion and with no companion at all.
    EXPECT_TRUE(RecordStore::isStoreFile(mixed));
    EXPECT_FALSE(store.open(mixed, QStringLiteral("m")));
    EXPECT_EQ(store.lastError(), StoreError::NotAStore);
    QFile::remove(RecordStore::companionPath(mixed));
    EXPECT_FALSE(store.open(mixed, QStringLiteral("m")));
    EXPECT_EQ(store.lastError(), StoreError::NotAStore);

    EXPECT_FALSE(store.open(path(QStringLiteral("missing.kbt")), QStringLiteral("m")));
    EXPECT_EQ(store.lastError(), StoreError::NotFound);
    EXPECT_TRUE(RecordStore::isStoreFile(good));
}

TEST_F(RecordStoreTest, CreateReplacesAWholePairAndLeavesNoTemporaries)
{
    const QString p = makePeople({{"a", 1, 0, "memo"}});
    // create over an existing pair replaces both files: the old fields, record and memo are gone.
    ASSERT_TRUE(store.create(p, {fd("x", FieldType::Int32), fd("y", FieldType::Bytes)}));
    ASSERT_TRUE(store.open(p, QStringLiteral("p")));
    EXPECT_EQ(store.fieldCount(), 2);
    EXPECT_EQ(store.recordCount(), 0);
    // Only the two files of the pair are left in the directory, with no temporaries from the
    // replacement.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"people.edt", "people.kbt"}));
    // Two fields with the same name are refused with BadField.
    EXPECT_FALSE(store.create(path(QStringLiteral("dup.kbt")), {fd("x", FieldType::Int32), fd("x", FieldType::Text)}));
    EXPECT_EQ(store.lastError(), StoreError::BadField);
}

// A rebuild over an existing pair killed at each step of the switch leaves
// the old pair or the new one, and the next open finishes what was begun.
TEST_F(RecordStoreTest, RebuildKilledDuringTheSwitchLeavesOldOrNewPair)
{
    const QString src = makePeople({{"丙", 3, 0, "m3"}, {"甲", 1, 0, "m1"}, {"乙", 2, 0, "m2"}});
    const QString target = path(QStringLiteral("sorted.dd"));
    struct Case {
        const char *killAt;  // a step of the switch (core/fileswitch.h)
        const char *file;    // the file it is about, by its ending
        QStringList expected;
    };
    const QStringList oldPair{"old"}, newPair{"丙", "甲", "乙"};  // GB18030 byte order
    // Once the marker is down, any kill must end as the new pair. Only a kill before the marker is
    // written leaves the old pair.
    const Case cases[] = {
        {"marker", ".~switch", oldPair},  // before the marker: the old pair stands
        {"rename", "sorted.edt", newPair},  // marker down, nothing renamed yet
        {"rename", "sorted.dd", newPair},   // between the two renames
        {"unmark", ".~switch", newPair},   // both renamed, the marker still there
        {"", "", newPair},                  // not killed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.killAt) + " " + c.file);
        // Each case starts from a fresh one-record target holding old.
        makePeople({{"old", 9, 0, "old memo"}}, QStringLiteral("sorted.dd"));
        // The child runs the sort with a hook that exits at the chosen step for the chosen file.
        // _exit skips destructors and atexit handlers, so nothing tidies up after it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string killAt = c.killAt;
            const QString file = QString::fromUtf8(c.file);
            fileswitch::setStepHook([killAt, file](const char *step, const QString &path) {
                if (killAt == step && path.endsWith(file))
                    ::_exit(7);
            });
            RecordStore w;
            // Exit code 2 marks a failed open or sort, which the parent's check against 7 or 0
            // catches.
            if (!w.open(src, QStringLiteral("w")) || !w.sort(target, QStringLiteral("名")))
                ::_exit(2);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // 7 when a kill step was given, 0 when the sort ran to the end.
        EXPECT_EQ(WEXITSTATUS(status), *c.killAt ? 7 : 0);
        EXPECT_EQ(namesOf(target), c.expected);
        // namesOf has already opened the target, and after that open no switch marker may remain.
        EXPECT_FALSE(QFile::exists(storefiles::markerPath(target)));
        RecordStore r;
        ASSERT_TRUE(r.open(target, QStringLiteral("r")));
        // The first record's memo shows the companion matches the main file: the old memo with the
        // old pair, m3 with the sorted first record.
        EXPECT_EQ(r.readText(4), c.expected == oldPair ? QStringLiteral("old memo") : QStringLiteral("m3"));
    }
}

// A writer killed at random moments leaves a store that opens and whose
// every record holds the values of one whole operation.
TEST_F(RecordStoreTest, KilledWriterLeavesEveryRecordWhole)
{
    const QString p = path(QStringLiteral("crash.kbt"));
    ASSERT_TRUE(store.create(p, {fd("n", FieldType::Int64), fd("d", FieldType::Double), fd("t", FieldType::Text, 20),
                                 fd("m", FieldType::Memo), fd("b", FieldType::Bytes)}));
    ASSERT_TRUE(store.open(p, QStringLiteral("c")));
    // Eight blank records give the child records to modify from its first step.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(store.addBlank());
    store.closeAll();

    // Every field is derived from c, so a reader can rebuild all expected values from field 1
    // alone. Memo and bytes lengths vary with c; for example, c = 301 repeats the memo piece 1 +
    // 301 % 300 = 2 times.
    auto values = [](qint64 c) {
        return std::vector<std::optional<Value>>{
            Value::ofInt(c), Value::ofDouble(double(c)), Value::ofText(QString::fromUtf8("第%1").arg(c)),
            Value::ofMemo(QString::fromUtf8("记%1;").arg(c).repeated(int(1 + c % 300))),
            Value::ofBytes(QByteArray::number(c).repeated(int(1 + c % 200)))};
    };
    std::mt19937 rng(20260304);
    qint64 highest = 0;
    // Each round forks a writer that runs until killed. c starts at round × 1000000, so values
    // from different rounds differ.
    for (int round = 0; round < 6; ++round) {
        int ready[2];
        // The pipe lets the parent wait until the child holds its exclusive open before probing
        // and killing it.
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            RecordStore w;
            if (!w.open(p, QStringLiteral("w"), true))
                ::_exit(2);
            (void)!::write(ready[1], "r", 1);
            qint64 c = qint64(round) * 1000000;
            for (;;) {
                ++c;
                // c chooses the operation: every 40th adds a record in a batch, every 97th that is
                // not a 40th marks and purges the last record, and the rest overwrite record c mod
                // count + 1. For example, c = 41 with eight records writes record 2.
                if (c % 40 == 0) {  // a batch growing the store
                    w.beginBatch();
                    w.addBlank();
                    w.modify(values(c));
                    w.commitBatch();
                } else if (c % 97 == 0) {  // mark and purge the last record
                    w.goLast();
                    w.deleteRecord();
                    w.purge();
                } else {
                    w.go(int(c % w.recordCount()) + 1);
                    w.modify(values(c));
                }
            }
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the child has it open
        ::close(ready[0]);
        RecordStore probe;
        // While the child holds the file exclusively, a shared open here must fail with Locked.
        EXPECT_FALSE(probe.open(p, QStringLiteral("probe")));
        EXPECT_EQ(probe.lastError(), StoreError::Locked);
        // The kill comes after a random 20 to 219 ms, at whatever point the writer has reached.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 200));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        ASSERT_TRUE(RecordStore::isStoreFile(p));
        RecordStore r;
        // After the kill the pair must open exclusively, with the dead child's lock gone and the
        // files readable.
        ASSERT_TRUE(r.open(p, QStringLiteral("r"), true)) << r.lastErrorText().toStdString();
        ASSERT_GE(r.recordCount(), 1);
        for (r.goFirst(); !r.isAfterLast(); r.skip()) {
            const qint64 c = r.readInt(1);
            SCOPED_TRACE(c);
            const auto v = values(c);
            if (c == 0) {  // never written
                EXPECT_TRUE(r.readText(3).isEmpty());
                EXPECT_TRUE(r.readText(4).isEmpty());
                continue;
            }
            // All remaining fields must belong to the same c as field 1, so no record mixes values
            // of two operations.
            highest = std::max(highest, c);
            EXPECT_EQ(r.readDouble(2), double(c));
            EXPECT_EQ(r.readText(3), v[2]->text);
            EXPECT_EQ(r.readText(4), v[3]->text);
            EXPECT_EQ(r.readBytes(5), v[4]->bytes);
        }
    }
    // At least one write across the six rounds must have reached the file, or the checks above
    // proved nothing.
    EXPECT_GT(highest, 0);
}

}  // namespace
