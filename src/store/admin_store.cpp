/*
 * Two admin commands over the record store. The dump opens a store read-only, or a private
 * recovered copy when a write was cut short, and checks it whole. It then streams the field list
 * and every record as one JSON document in 64 KiB chunks, building the JSON text by hand so no
 * record tree is ever held. The import opens the ledger in the data folder and reads a CSV file
 * through readCsvRows. It maps the header to ledger fields, turns each cell into a typed Value
 * with cellValue, and appends each row inside one batch that any refusal rolls back.
 */
#include "store/admin_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QLocale>
#include <cstdio>
#include <unordered_map>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/datetime.h"
#include "core/gbtext.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/seams.h"
#include "store/csvrows.h"
#include "store/ledger.h"
#include "store/storecopy.h"

namespace hsb::admin {

namespace {

// Whether the text is only white space (empty once trimmed).
bool isBlank(const QString &text)
{
    // Empty text counts as blank, since all_of over no characters is true.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// A row is blank when every cell is blank; a row with no cells is blank too.
bool isBlankRow(const QStringList &row)
{
    return std::all_of(row.begin(), row.end(), isBlank);
}

// The value of one CSV cell for field fd, or the reason it is refused.
std::optional<Value> cellValue(const FieldDef &fd, const QString &raw, QString *why)
{
    // Texts keep their spaces; every other kind is read without them.
    const bool text = fd.type == FieldType::Text || fd.type == FieldType::Memo;
    // Text and memo cells are read from raw further down, so cell stays empty for them.
    const QString cell = text ? QString() : raw.trimmed();
    Value v;
    v.type = fd.type;
    switch (fd.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64: {
        // An empty cell stores 0 and counts as read; otherwise toLongLong decides ok. Example: "
        // 42 " is trimmed to "42" and stored as 42.
        bool ok = cell.isEmpty();
        v.i = cell.isEmpty() ? 0 : cell.toLongLong(&ok);
        if (!ok) {
            *why = QStringLiteral("not a whole number");
            return std::nullopt;
        }
        // The bounds follow the field's width: an Int16 cell of 40000 parses but is refused here,
        // while for Int64 the bounds are the whole qint64 range.
        const qint64 lo = fd.type == FieldType::Int16 ? -32768 : fd.type == FieldType::Int32 ? qint64(INT32_MIN) : INT64_MIN;
        const qint64 hi = fd.type == FieldType::Int16 ? 32767 : fd.type == FieldType::Int32 ? qint64(INT32_MAX) : INT64_MAX;
        if (v.i < lo || v.i > hi) {
            *why = QStringLiteral("out of range for this field");
            return std::nullopt;
        }
        return v;
    }
    case FieldType::Float:
    case FieldType::Double: {
        bool ok = true;
        if (const auto read = readTypedNumber(cell))
            v.d = *read;
        else
            v.d = cell.toDouble(&ok);  // to say why it is refused
        if (!ok) {
            *why = QStringLiteral("not a number");
            return std::nullopt;
        }
        // Infinity or NaN read by either path is refused, so an imported number is always finite.
        if (!std::isfinite(v.d)) {
            *why = QStringLiteral("not a finite number");
            return std::nullopt;
        }
        // A Double takes any finite value; a Float is refused beyond float's largest magnitude,
        // for example 1e39.
        if (fd.type == FieldType::Float && std::fabs(v.d) > double(std::numeric_limits<float>::max())) {
            *why = QStringLiteral("out of range for this field");
            return std::nullopt;
        }
        return v;
    }
    case FieldType::DateTime:
        if (!tryParseDate(cell, v.d)) {
            *why = QStringLiteral("not a date");
            return std::nullopt;
        }
        return v;
    case FieldType::Text:
    case FieldType::Memo:
    {
        // One conversion gives the check, the length and the stored bytes.
        bool fits = true;
        // raw, not the trimmed cell, is encoded, so leading and trailing spaces are stored.
        v = encodeForStore(fd, raw, &fits);
        if (!fits) {
            *why = QStringLiteral("text that GB18030 cannot hold");
            return std::nullopt;
        }
        // Length is measured in encoded GB18030 bytes, not characters, and only Text has a limit;
        // Memo takes any length.
        if (fd.type == FieldType::Text && v.bytes.size() > fd.length) {
            *why = QStringLiteral("longer than %1 bytes").arg(fd.length);
            return std::nullopt;
        }
        return v;
    }
    case FieldType::Bytes: {
        // Decoding errors abort instead of being skipped, so a single stray character refuses the
        // cell.
        auto r = QByteArray::fromBase64Encoding(cell.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!r) {
            *why = QStringLiteral("not base64");
            return std::nullopt;
        }
        v.bytes = *r;
        return v;
    }
    }
    *why = QStringLiteral("unknown field type");
    return std::nullopt;
}

}  // namespace

namespace {

// A JSON string of the text (UTF-8, controls escaped).
void appendJsonString(QByteArray &out, const QString &text)
{
    const QByteArray u = text.toUtf8();
    out += '"';
    for (char ch : u) {
        const auto c = uchar(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void appendJsonValue(QByteArray &out, const Value &v)
{
    switch (v.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        out += QByteArray::number(v.i);
        return;
    case FieldType::Float:
    case FieldType::Double:
        // Non-finite numbers have no JSON form and are written as null; finite ones take the
        // shortest text that reads back to the same double.
        if (std::isfinite(v.d))
            out += QByteArray::number(v.d, 'g', QLocale::FloatingPointShortest);
        else
            out += "null";
        return;
    case FieldType::DateTime: {
        // Ledgers repeat their dates (the empty one above all): each text is
        // made once.
        thread_local std::unordered_map<double, QByteArray> texts;
        // The cache is per thread, keyed by the date's double value, and holds the already quoted
        // JSON string ready to append.
        auto it = texts.find(v.d);
        if (it == texts.end()) {
            // Past 100000 distinct dates the whole cache is dropped at once, which bounds its
            // memory.
            if (texts.size() > 100000)
                texts.clear();
            QByteArray t;
            appendJsonString(t, dateTimeText(v.d));
            it = texts.emplace(v.d, t).first;
        }
        out += it->second;
        return;
    }
    case FieldType::Text:
    case FieldType::Memo:
        appendJsonString(out, v.text);
        return;
    case FieldType::Bytes:
        out += '"' + v.bytes.toBase64() + '"';
        return;
    }
    // A type outside the enum's cases falls through to here and is written as null.
    out += "null";
}

void writeOut(QTextStream &out, const QByteArray &bytes)
{
    // The stream is flushed first so text already queued in it comes out before the raw bytes go
    // to its device; a stream without a device gets the bytes as decoded UTF-8 text.
    out.flush();
    if (QIODevice *dev = out.device())
        dev->write(bytes);
    else
        out << QString::fromUtf8(bytes);
}

}  // namespace

int cmdDump(const Args &a, QTextStream &out, QTextStream &err)
{
    if (a.positional.size() != 1) {
        err << "usage: hesuibu-admin dump FILE\n";
        return 1;
    }
    const QString path = resolveFile(a, a.positional[0]);
    if (!QFile::exists(path)) {
        err << "no such file: " << path << "\n";
        return 1;
    }
    // A write cut short (a journal beside the pair) is finished in a private
    // copy, never in the files themselves: the dump shows the last committed
    // state.
    QTemporaryDir privateCopy;
    QString source = path;
    // Recovery happens in privateCopy, which is removed when the function returns; an invalid
    // temporary folder is treated like a failed recovery.
    if (hasUnfinishedWrite(path)) {
        source = privateCopy.isValid() ? recoverIntoCopy(path, privateCopy.path()) : QString();
        if (source.isEmpty()) {
            err << "cannot dump " << path << ": it holds a write that was cut short, which the program finishes "
                << "when it next opens the store\n";
            return 1;
        }
        err << "note: " << path << " holds a write that was cut short; shown as last committed\n";
    }
    RecordStore store;
    const QString alias = QStringLiteral("dump");
    // Read only: the dump changes no byte of the pair and creates nothing
    // beside it. The ledger and every store copied from it carry the ledger
    // password; an unprotected store ignores it.
    if (!store.openReadOnly(source, alias, ledgerPassword())) {
        err << "cannot open " << path << ": " << store.lastErrorText() << "\n";
        return 1;
    }
    // Every record is read anyway: the full check, indexes included.
    if (!store.checkWhole()) {
        err << "cannot dump " << path << ": " << store.lastErrorText() << "\n";
        return 1;
    }
    const FieldList fields = store.fields();
    QJsonArray jf;
    std::vector<QByteArray> keys;
    for (const FieldDef &f : fields) {
        jf.append(QJsonObject{{QStringLiteral("name"), f.name},
                              {QStringLiteral("type"), int(f.type)},
                              {QStringLiteral("length"), f.length}});
        // Each key is built once as a comma, the quoted field name and a colon, so every record
        // only appends it; the leading comma follows the "_no" member that opens each record.
        QByteArray k = ",";
        appendJsonString(k, f.name);
        keys.push_back(k + ':');
    }
    // Written as read, one record at a time: the document is never whole in
    // memory.
    QByteArray buffer = "{\"fields\":" + QJsonDocument(jf).toJson(QJsonDocument::Compact) + ",\"records\":[";
    // The buffer is sized above the 64 KiB flush threshold, so appends before a flush seldom
    // reallocate.
    buffer.reserve(1 << 17);
    bool first = true;
    // The callback's second argument is not used: every record scanned is written, numbered by no.
    const bool ok = store.scanRecords([&](int no, bool, const std::vector<Value> &values) {
        buffer += first ? "{\"_no\":" : ",{\"_no\":";
        first = false;
        buffer += QByteArray::number(no);
        for (size_t i = 0; i < fields.size(); ++i) {
            buffer += keys[i];
            appendJsonValue(buffer, values[i]);
        }
        buffer += '}';
        if (buffer.size() > (1 << 16)) {
            writeOut(out, buffer);
            buffer.resize(0);  // keeps its capacity
        }
        return true;
    });
    // On a failed scan the records already gathered are still written, without the closing
    // brackets, before the error.
    if (!ok) {
        writeOut(out, buffer + "\n");
        err << "cannot dump " << path << ": " << store.lastErrorText() << "\n";
        return 1;
    }
    writeOut(out, buffer + "]}\n");
    return 0;
}

int cmdImport(const Args &a, QTextStream &out, QTextStream &err)
{
    if (a.positional.size() != 1) {
        err << "usage: hesuibu-admin import CSV\n";
        return 1;
    }
    RecordStore store;
    const QString ledger = dataPath(a.dataDir, QString::fromLatin1(kLedgerFile));
    if (!QFile::exists(ledger)) {
        err << "no ledger in " << a.dataDir << " (run hesuibu-admin init first)\n";
        return 1;
    }
    LedgerOpen r = openLedgerNormally(store, a.dataDir);
    // A ledger with fewer fields than lf::Count is brought up to date first; any outcome but Ready
    // counts as a failed open.
    if (r == LedgerOpen::Opened && store.fieldCount() < lf::Count)
        r = ensureLedgerCurrent(store, a.dataDir, r) == LedgerReady::Ready ? LedgerOpen::Opened : LedgerOpen::Failed;
    if (r != LedgerOpen::Opened) {
        // A locked ledger is reported as in use; other failures give the store's own error text.
        err << "cannot open the ledger: "
            << (r == LedgerOpen::Locked ? QStringLiteral("it is in use") : store.lastErrorText()) << "\n";
        return 1;
    }
    // Every row is checked and written as it is read, all inside one batch:
    // the first refusal rolls the whole import back.
    RecordStore::Batch batch(store);
    // The batch must have begun before any row is appended; otherwise the CSV is not read at all.
    if (!batch.ok()) {
        err << "cannot write the ledger: " << store.lastErrorText() << "\n";
        return 1;
    }
    const FieldList &fields = ledgerFieldList();
    // Field numbers here are one-based, like the lf constants, hence the -1 when indexing fields
    // and values.
    std::vector<int> columns;  // field number of each column
    bool hasOriginal = false;
    bool haveHeader = false;
    qint64 imported = 0;
    QString problem;
    // There is one slot per ledger field; a slot left empty goes to appendRecord as absent.
    std::vector<std::optional<Value>> values(size_t(lf::Count));
    auto onRow = [&](int line, const QStringList &row) {
        // The first row delivered is the header; the reader never passes on rows whose cells are
        // all empty.
        if (!haveHeader) {
            haveHeader = true;
            for (const QString &h : row) {
                const QString name = h.trimmed();
                int num = 0;
                // When two fields share a name the later number wins; a name that matches no field
                // leaves num at 0 and is refused.
                for (int i = 0; i < int(fields.size()); ++i)
                    if (fields[size_t(i)].name == name)
                        num = i + 1;
                if (num == 0) {
                    problem = QStringLiteral("line %1: unknown field \"%2\"").arg(line).arg(name);
                    return false;
                }
                if (std::find(columns.begin(), columns.end(), num) != columns.end()) {
                    problem = QStringLiteral("line %1: field \"%2\" named twice").arg(line).arg(name);
                    return false;
                }
                columns.push_back(num);
            }
            // Whether the CSV supplies Original decides, for every row, if Original is derived
            // from Balance.
            hasOriginal = std::find(columns.begin(), columns.end(), int(lf::Original)) != columns.end();
            return true;
        }
        // A row of only spaces reaches here, because its cells are not empty, and is skipped.
        if (isBlankRow(row))
            return true;
        // Fewer values than header columns is allowed, with the missing fields left empty; more
        // values is refused.
        if (row.size() > int(columns.size())) {
            problem = QStringLiteral("line %1: more values than the header names").arg(line);
            return false;
        }
        // The slots are cleared for each row so nothing carries over from the previous one.
        std::fill(values.begin(), values.end(), std::nullopt);
        for (int c = 0; c < row.size(); ++c) {
            const FieldDef &fd = fields[size_t(columns[size_t(c)] - 1)];
            QString why;
            auto v = cellValue(fd, row[c], &why);
            if (!v) {
                problem = QStringLiteral("line %1, field \"%2\": %3 \"%4\"").arg(line).arg(fd.name, why, row[c]);
                return false;
            }
            values[size_t(columns[size_t(c)] - 1)] = std::move(*v);
        }
        // The name must be present and not blank, whatever else the row holds.
        const auto &name = values[size_t(lf::Name - 1)];
        if (!name || isBlank(name->text)) {
            problem = QStringLiteral("line %1, field \"名\": empty name").arg(line);
            return false;
        }
        if (!hasOriginal) {
            const auto &bal = values[size_t(lf::Balance - 1)];
            // Without an Original column it starts equal to the balance, or 0 when Balance is
            // absent too. Example: a row with balance 1200 gets original 1200.
            values[size_t(lf::Original - 1)] = Value::ofDouble(bal ? bal->d : 0.0);
        }
        if (!store.appendRecord(values)) {
            problem = QStringLiteral("cannot write the ledger: %1").arg(store.lastErrorText());
            return false;
        }
        ++imported;
        return true;
    };
    QString csvError;
    const bool read = readCsvRows(a.positional[0], onRow, &csvError);
    // An empty file reads without error but delivers no header, which is refused.
    if (read && !haveHeader)
        problem = QStringLiteral("line 1: no header row");
    // The loans changed the ledger: its last-change time says so, as after
    // any change made in the windows, within the same batch.
    if (read && problem.isEmpty() && imported > 0 && !stampLastChange(store, SystemClock().nowValue()))
        problem = QStringLiteral("cannot write the ledger: %1").arg(store.lastErrorText());
    // A failed CSV read, a refused row or a failed stamp all roll back; a row problem is reported
    // in preference to the reader's error.
    if (!read || !problem.isEmpty()) {
        batch.rollback();
        err << (problem.isEmpty() ? csvError : problem) << "\n";
        return 1;
    }
    if (!batch.commit()) {
        err << "cannot write the ledger: " << store.lastErrorText() << "\n";
        return 1;
    }
    store.closeAll();
    out << "imported " << imported << "\n";
    return 0;
}

}  // namespace hsb::admin
