#include "store/admin_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "core/datetime.h"
#include "core/gbtext.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "store/ledger.h"

namespace hsb::admin {

namespace {

QString fieldTypeName(FieldType t) { return QString::number(int(t)); }

QJsonValue valueToJson(const Value &v)
{
    switch (v.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return QJsonValue(v.i);
    case FieldType::Float:
    case FieldType::Double:
        return QJsonValue(v.d);
    case FieldType::DateTime:
        return dateTimeText(v.d);
    case FieldType::Text:
    case FieldType::Memo:
        return v.text;
    case FieldType::Bytes:
        return QString::fromLatin1(v.bytes.toBase64());
    }
    return QJsonValue();
}

// One CSV record at a time (RFC 4180 quoting); line counts physical lines.
class CsvReader {
public:
    explicit CsvReader(const QString &text) : s_(text) {}
    bool atEnd() const { return pos_ >= s_.size(); }
    int line() const { return startLine_; }
    QStringList next(bool &ok)
    {
        ok = true;
        startLine_ = line_;
        QStringList fields;
        QString cur;
        bool quoted = false;
        while (pos_ < s_.size()) {
            QChar c = s_[pos_++];
            if (quoted) {
                if (c == QLatin1Char('"')) {
                    if (pos_ < s_.size() && s_[pos_] == QLatin1Char('"')) {
                        cur += c;
                        ++pos_;
                    } else {
                        quoted = false;
                    }
                } else {
                    if (c == QLatin1Char('\n'))
                        ++line_;
                    cur += c;
                }
            } else if (c == QLatin1Char('"')) {
                quoted = true;
            } else if (c == QLatin1Char(',')) {
                fields << cur;
                cur.clear();
            } else if (c == QLatin1Char('\r')) {
                // part of a CRLF line end
            } else if (c == QLatin1Char('\n')) {
                ++line_;
                break;
            } else {
                cur += c;
            }
        }
        if (quoted)
            ok = false;
        fields << cur;
        return fields;
    }

private:
    QString s_;
    int pos_ = 0;
    int line_ = 1;
    int startLine_ = 1;
};

bool isBlankRow(const QStringList &row)
{
    for (const QString &f : row)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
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
    RecordStore store;
    const QString alias = QStringLiteral("dump");
    // The ledger and every store copied from it carry the ledger password.
    const QString pw = RecordStore::isPasswordProtected(path) ? ledgerPassword() : QString();
    if (!store.open(path, alias, false, pw)) {
        err << "cannot open " << path << ": " << store.lastErrorText() << "\n";
        return 1;
    }
    const FieldList fields = store.fields();
    QJsonArray jf;
    for (const FieldDef &f : fields)
        jf.append(QJsonObject{{QStringLiteral("name"), f.name},
                              {QStringLiteral("type"), int(f.type)},
                              {QStringLiteral("length"), f.length}});
    QJsonArray records;
    for (store.goFirst(); !store.isAfterLast(); store.skip()) {
        QJsonObject r;
        r.insert(QStringLiteral("_no"), store.recordNumber());
        for (int i = 0; i < int(fields.size()); ++i)
            r.insert(fields[size_t(i)].name, valueToJson(store.read(i + 1)));
        records.append(r);
    }
    store.closeAll();
    QJsonObject doc{{QStringLiteral("fields"), jf}, {QStringLiteral("records"), records}};
    out << QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact)) << "\n";
    Q_UNUSED(fieldTypeName);
    return 0;
}

int cmdImport(const Args &a, QTextStream &out, QTextStream &err)
{
    if (a.positional.size() != 1) {
        err << "usage: hesuibu-admin import CSV\n";
        return 1;
    }
    QByteArray raw;
    if (!readFile(a.positional[0], raw, err))
        return 1;
    if (raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    CsvReader csv(decodeImported(raw));
    bool ok = true;
    const QStringList header = csv.next(ok);
    if (!ok || isBlankRow(header)) {
        err << "line 1: no header row\n";
        return 1;
    }
    const FieldList &fields = ledgerFieldList();
    std::vector<int> columns;  // field number of each column
    for (const QString &h : header) {
        const QString name = h.trimmed();
        int num = 0;
        for (int i = 0; i < int(fields.size()); ++i)
            if (fields[size_t(i)].name == name)
                num = i + 1;
        if (num == 0) {
            err << "line 1: unknown field \"" << name << "\"\n";
            return 1;
        }
        if (std::find(columns.begin(), columns.end(), num) != columns.end()) {
            err << "line 1: field \"" << name << "\" named twice\n";
            return 1;
        }
        columns.push_back(num);
    }
    const bool hasOriginal = std::find(columns.begin(), columns.end(), int(lf::Original)) != columns.end();

    // Read and check every row before the ledger is touched.
    std::vector<std::vector<std::optional<Value>>> rows;
    while (!csv.atEnd()) {
        const QStringList row = csv.next(ok);
        const int line = csv.line();
        if (!ok) {
            err << "line " << line << ": unterminated quoted text\n";
            return 1;
        }
        if (isBlankRow(row))
            continue;
        if (row.size() > int(columns.size())) {
            err << "line " << line << ": more values than the header names\n";
            return 1;
        }
        std::vector<std::optional<Value>> values(size_t(lf::Count));
        for (int c = 0; c < row.size(); ++c) {
            const int fnum = columns[size_t(c)];
            const FieldDef &fd = fields[size_t(fnum - 1)];
            const QString cell = row[c].trimmed();
            auto bad = [&](const char *what) {
                err << "line " << line << ", field \"" << fd.name << "\": " << what << " \"" << row[c] << "\"\n";
            };
            Value v;
            v.type = fd.type;
            switch (fd.type) {
            case FieldType::Int16:
            case FieldType::Int32:
            case FieldType::Int64: {
                bool okn = cell.isEmpty();
                v.i = cell.isEmpty() ? 0 : cell.toLongLong(&okn);
                if (!okn) {
                    bad("not a whole number");
                    return 1;
                }
                break;
            }
            case FieldType::Float:
            case FieldType::Double: {
                bool okn = cell.isEmpty();
                v.d = cell.isEmpty() ? 0.0 : cell.toDouble(&okn);
                if (!okn) {
                    bad("not a number");
                    return 1;
                }
                break;
            }
            case FieldType::DateTime:
                if (!tryParseDate(cell, v.d)) {
                    bad("not a date");
                    return 1;
                }
                break;
            case FieldType::Text:
                v.text = row[c];
                if (gbLength(v.text) > fd.length) {
                    err << "line " << line << ", field \"" << fd.name << "\": longer than " << fd.length
                        << " bytes\n";
                    return 1;
                }
                break;
            case FieldType::Memo:
                v.text = row[c];
                break;
            case FieldType::Bytes: {
                auto r = QByteArray::fromBase64Encoding(cell.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!r) {
                    bad("not base64");
                    return 1;
                }
                v.bytes = *r;
                break;
            }
            }
            values[size_t(fnum - 1)] = v;
        }
        const auto &name = values[size_t(lf::Name - 1)];
        if (!name || name->text.trimmed().isEmpty()) {
            err << "line " << line << ", field \"名\": empty name\n";
            return 1;
        }
        if (!hasOriginal) {
            const auto &bal = values[size_t(lf::Balance - 1)];
            values[size_t(lf::Original - 1)] = Value::ofDouble(bal ? bal->d : 0.0);
        }
        rows.push_back(std::move(values));
    }

    RecordStore store;
    const QString ledger = dataPath(a.dataDir, QString::fromLatin1(kLedgerFile));
    if (!QFile::exists(ledger)) {
        err << "no ledger in " << a.dataDir << " (run hesuibu-admin init first)\n";
        return 1;
    }
    LedgerOpen r = openLedgerNormally(store, a.dataDir);
    if (r == LedgerOpen::Opened && store.fieldCount() < lf::Count)
        r = ensureLedgerCurrent(store, a.dataDir, r) == LedgerReady::Ready ? LedgerOpen::Opened : LedgerOpen::Failed;
    if (r != LedgerOpen::Opened) {
        err << "cannot open the ledger: "
            << (r == LedgerOpen::Locked ? QStringLiteral("it is in use") : store.lastErrorText()) << "\n";
        return 1;
    }
    if (!store.beginBatch()) {
        err << "cannot write the ledger: " << store.lastErrorText() << "\n";
        return 1;
    }
    for (const auto &values : rows) {
        if (!store.addBlank() || !store.modify(values)) {
            err << "cannot write the ledger: " << store.lastErrorText() << "\n";
            store.rollbackBatch();
            return 1;
        }
    }
    if (!store.commitBatch()) {
        err << "cannot write the ledger: " << store.lastErrorText() << "\n";
        return 1;
    }
    store.closeAll();
    out << "imported " << rows.size() << "\n";
    return 0;
}

}  // namespace hsb::admin
