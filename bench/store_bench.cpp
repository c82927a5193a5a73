// Times the record store on a ledger-sized store: 100,000 loans of 46
// fields written in one batch, a walk reading every field of every record,
// a copy of all records, and a sort.
//
//   store_bench [directory] [records]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "core/datetime.h"
#include "store/recordstore.h"

using namespace hsb;

namespace {

FieldList benchFields()
{
    // The shape of the loan ledger: texts of 20/40/60 bytes, doubles,
    // date-times, a 64-bit and a 32-bit integer, a float, memos and bytes.
    const struct {
        const char *name;
        FieldType type;
        int length;
    } shape[] = {
        {"名", FieldType::Text, 20},      {"址", FieldType::Text, 40},     {"金", FieldType::Double, 0},
        {"借", FieldType::DateTime, 0},   {"到", FieldType::DateTime, 0},  {"时", FieldType::DateTime, 0},
        {"息", FieldType::Double, 0},     {"止", FieldType::DateTime, 0},  {"科", FieldType::Int64, 0},
        {"类", FieldType::Text, 4},       {"jl", FieldType::Int32, 0},     {"b", FieldType::Double, 0},
        {"备", FieldType::Memo, 0},       {"x", FieldType::Double, 0},     {"备2", FieldType::Text, 60},
        {"笔记", FieldType::Memo, 0},     {"约", FieldType::DateTime, 0},  {"式", FieldType::Text, 20},
        {"保", FieldType::DateTime, 0},   {"管", FieldType::Text, 20},     {"还时", FieldType::DateTime, 0},
        {"b2", FieldType::Double, 0},     {"x2", FieldType::Double, 0},    {"还息时", FieldType::DateTime, 0},
        {"展期", FieldType::DateTime, 0}, {"行", FieldType::Text, 20},     {"种", FieldType::Text, 20},
        {"性", FieldType::Text, 20},      {"产", FieldType::Text, 20},     {"身号", FieldType::Text, 20},
        {"用途", FieldType::Text, 20},    {"本日本", FieldType::Double, 0}, {"本日", FieldType::DateTime, 0},
        {"本日息", FieldType::Double, 0}, {"本息日", FieldType::DateTime, 0}, {"电话", FieldType::Text, 20},
        {"利率", FieldType::Float, 0},    {"旧类", FieldType::Text, 4},    {"相片1", FieldType::Bytes, 0},
        {"相片2", FieldType::Bytes, 0},   {"sjy", FieldType::Text, 20},    {"按揭", FieldType::Text, 20},
        {"原金", FieldType::Double, 0},   {"还款方式", FieldType::Text, 20}, {"第几期", FieldType::Text, 20},
        {"提前还日", FieldType::Text, 20},
    };
    FieldList out;
    for (const auto &s : shape)
        out.push_back(FieldDef{QString::fromUtf8(s.name), s.type, s.length});
    return out;
}

Value sampleValue(const FieldDef &f, int field, int record)
{
    const DateTime base = makeDate(2008, 1, 1);
    switch (f.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return Value::ofInt(qint64(record) * 1000003 + field, f.type);
    case FieldType::Float:
        return Value::ofFloat(float(5.1 + (record % 30) * 0.1));
    case FieldType::Double:
        return Value::ofDouble(record * 10.25 + field);
    case FieldType::DateTime:
        return Value::ofDate(base + (record * 7 + field) % 5000);
    case FieldType::Text:
        if (field == 1)
            return Value::ofText(QString::fromUtf8("王小%1").arg(record));
        if (field % 3 == 0)
            return Value::ofText(QStringLiteral("T%1-%2").arg(field).arg(record));
        return Value::ofText(QString::fromUtf8("城关镇东村%1组").arg(record % 97));
    case FieldType::Memo:
        return Value::ofMemo(QString::fromUtf8("2010年1月1日还本%1元\r\n").arg(record));
    case FieldType::Bytes:
        return Value::ofBytes(QByteArray(256, char('a' + record % 26)));
    }
    return Value();
}

double seconds(QElapsedTimer &t)
{
    const double s = double(t.nsecsElapsed()) / 1e9;
    t.restart();
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    const int records = argc > 2 ? std::atoi(argv[2]) : 100000;
    const QString main = dir + QStringLiteral("/bench.kbt");
    const QString copy = dir + QStringLiteral("/bench-copy.kbt");
    const QString sorted = dir + QStringLiteral("/bench-sorted.dd");
    const FieldList fields = benchFields();
    const int n = int(fields.size());

    RecordStore store;
    QElapsedTimer timer;
    timer.start();
    if (!store.create(main, fields) || !store.open(main, QStringLiteral("bench"), true) ||
        !store.setPassword(QStringLiteral("1234567"))) {
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(store.lastErrorText()));
        return 1;
    }
    std::printf("create+open+password     %8.3f s\n", seconds(timer));

    std::vector<std::optional<Value>> values(static_cast<size_t>(n));
    bool ok = store.beginBatch();
    for (int r = 1; ok && r <= records; ++r) {
        for (int f = 0; f < n; ++f)
            values[size_t(f)] = sampleValue(fields[size_t(f)], f + 1, r);
        ok = store.addBlank() && store.modify(values);
    }
    ok = ok && store.commitBatch();
    if (!ok) {
        std::fprintf(stderr, "adding failed: %s\n", qPrintable(store.lastErrorText()));
        return 1;
    }
    std::printf("add %d x %d fields     %8.3f s (one batch)\n", records, n, seconds(timer));

    double checksum = 0;
    qint64 textBytes = 0;
    int walked = 0;
    for (store.goFirst(); !store.isAfterLast(); store.skip()) {
        for (int f = 1; f <= n; ++f) {
            const Value v = store.read(f);
            checksum += v.d + double(v.i);
            textBytes += v.text.size() + v.bytes.size();
        }
        ++walked;
    }
    std::printf("walk %d reading all      %8.3f s (checksum %.0f, %lld chars)\n", walked, seconds(timer),
                checksum, static_cast<long long>(textBytes));

    if (!store.copyRecords(copy, {}, {})) {
        std::fprintf(stderr, "copy failed: %s\n", qPrintable(store.lastErrorText()));
        return 1;
    }
    std::printf("copyRecords all          %8.3f s\n", seconds(timer));

    if (!store.copyRecords(copy, [](RecordStore &s) { return s.readDouble(3) > 500000; },
                           {QString::fromUtf8("科"), QString::fromUtf8("名"), QString::fromUtf8("金")})) {
        std::fprintf(stderr, "copy failed: %s\n", qPrintable(store.lastErrorText()));
        return 1;
    }
    std::printf("copyRecords 3 fields+cond %7.3f s\n", seconds(timer));

    if (!store.sort(sorted, QString::fromUtf8("名"))) {
        std::fprintf(stderr, "sort failed: %s\n", qPrintable(store.lastErrorText()));
        return 1;
    }
    std::printf("sort by 名                %7.3f s\n", seconds(timer));

    store.closeAll();
    if (!store.open(main, QStringLiteral("bench"), true, QStringLiteral("1234567"))) {
        std::fprintf(stderr, "reopen failed: %s\n", qPrintable(store.lastErrorText()));
        return 1;
    }
    std::printf("reopen (password check)  %8.3f s, %d records\n", seconds(timer), store.recordCount());
    return 0;
}
