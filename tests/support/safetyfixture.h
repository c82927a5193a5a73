// A data folder with a settings file, a ledger of a few loans, the two INI
// files and a journal, and ways to look at it: the ledger's records as
// texts, every file's bytes.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>

#include <sqlite3.h>

#include "core/keys.h"
#include "core/paths.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb::test {

struct Loan {
    QString name;
    double balance = 0;
    double yearPrincipal = 0;
    double yearInterest = 0;
    QByteArray photo;
    QString memo;
};

inline void writeFileBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(gen.bounded(256));
    return out;
}

// Adds loans to the ledger of the folder (closed before and after).
inline bool addLoans(const QString &dir, const std::vector<Loan> &loans)
{
    RecordStore st;
    if (openLedgerNormally(st, dir) != LedgerOpen::Opened || !st.beginBatch())
        return false;
    bool ok = true;
    for (const Loan &l : loans) {
        ok = ok && st.addBlank() && st.writeText(lf::Name, l.name) && st.writeDouble(lf::Balance, l.balance)
            && st.writeDouble(lf::YearPrincipal, l.yearPrincipal) && st.writeDouble(lf::YearInterest, l.yearInterest)
            && st.writeDate(lf::LoanDate, makeDate(2025, 3, 14));
        if (!l.photo.isEmpty())
            ok = ok && st.writeBytes(lf::Photo1, l.photo);
        if (!l.memo.isEmpty())
            ok = ok && st.appendMemo(lf::RepayMemo, {l.memo});
    }
    ok = ok && st.commitBatch();
    st.closeAll();
    return ok;
}

// Settings file, a ledger with a blacklist in its header record and the
// given loans, pz.ini, peizi.ini and liushui.txt.
inline bool makeDataFolder(const QString &dir, const std::vector<Loan> &loans, const QString &unit = QStringLiteral("东山信用社"))
{
    RecordStore st;
    if (!ensureSettingsFile(st, dir) || !st.open(dataPath(dir, QStringLiteral("daik.kbt")), QStringLiteral("daik")))
        return false;
    st.writeText(sf::UnitName, unit);
    st.writeInt(sf::AutoPrint, 3);
    st.closeAll();
    if (ensureLedgerCurrent(st, dir, LedgerOpen::NotFound) != LedgerReady::Ready)
        return false;
    st.go(1);
    st.write(lf::Notes, Value::ofMemo(QStringLiteral("张三\r\n李四\r\n")));
    st.closeAll();
    writeFileBytes(dataPath(dir, QStringLiteral("pz.ini")), ("[" + unit + "村]\r\n1=王五\r\n").toLocal8Bit());
    writeFileBytes(dataPath(dir, QStringLiteral("peizi.ini")), "[q窗口1]\r\nleft=28\r\ntop=12\r\n");
    writeFileBytes(dataPath(dir, QStringLiteral("liushui.txt")), ("journal of " + unit + "\r\n").toUtf8());
    return addLoans(dir, loans);
}

inline std::vector<Loan> someLoans(int n, double balance = 1000.0)
{
    std::vector<Loan> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QStringLiteral("贷户%1").arg(i), balance + i, 10.0 * i, 1.5 * i, {}, QStringLiteral("还款%1").arg(i)});
    return out;
}

// Every record of the ledger, one text per record with every field; empty
// when the ledger does not open with the ledger password.
inline QStringList ledgerRecords(const QString &ledgerFile)
{
    RecordStore st;
    if (!st.open(ledgerFile, QStringLiteral("look"), false, ledgerPassword()))
        return {};
    QStringList out;
    for (int r = 1; r <= st.recordCount(); ++r) {
        st.go(r);
        QStringList f;
        for (int k = 1; k <= st.fieldCount(); ++k) {
            const Value v = st.read(k);
            f << (v.type == FieldType::Bytes ? QString::fromLatin1(v.bytes.toHex()) : v.toText());
        }
        out << f.join(QLatin1Char('|'));
    }
    st.closeAll();
    return out;
}

inline QStringList folderRecords(const QString &dir) { return ledgerRecords(dataPath(dir, QStringLiteral("hszb.kbt"))); }

// Every file under the folder with its bytes.
inline QMap<QString, QByteArray> folderFiles(const QString &dir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(QDir(dir).relativeFilePath(p), fileBytes(p));
    }
    return out;
}

// Damages a store the way the engine's quick check cannot see: runs the
// statements on the records while the record-number index is hidden from
// the schema, so the index no longer matches them. The store still opens.
inline bool changeBehindTheIndex(const QString &main, const char *statements)
{
    const QByteArray path = QFile::encodeName(main);
    QByteArray tableSql;
    qint64 root = 0;
    sqlite3 *db = nullptr;
    auto exec = [&db](const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT (SELECT sql FROM sqlite_schema WHERE name = 'hsb_records'),"
                       " (SELECT rootpage FROM sqlite_schema WHERE name = 'sqlite_autoindex_hsb_records_1')",
                       -1, &s, nullptr);
    if (s && sqlite3_step(s) == SQLITE_ROW) {
        tableSql = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        root = sqlite3_column_int64(s, 1);
    }
    sqlite3_finalize(s);
    bool ok = root > 0 && exec("PRAGMA writable_schema=ON")
        && exec("UPDATE sqlite_schema SET sql = replace(sql, 'no INTEGER NOT NULL UNIQUE', 'no INTEGER NOT NULL') "
                "WHERE name = 'hsb_records'")
        && exec("DELETE FROM sqlite_schema WHERE name = 'sqlite_autoindex_hsb_records_1'");
    sqlite3_close(db);
    db = nullptr;
    ok = ok && sqlite3_open(path.constData(), &db) == SQLITE_OK && exec(statements) && exec("PRAGMA writable_schema=ON");
    if (ok) {
        s = nullptr;
        ok = sqlite3_prepare_v2(db, "UPDATE sqlite_schema SET sql = ?1 WHERE name = 'hsb_records'", -1, &s, nullptr)
                == SQLITE_OK
            && sqlite3_bind_text(s, 1, tableSql.constData(), int(tableSql.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_finalize(s);
        s = nullptr;
        ok = ok
            && sqlite3_prepare_v2(db,
                                  "INSERT INTO sqlite_schema(type, name, tbl_name, rootpage, sql) "
                                  "VALUES('index', 'sqlite_autoindex_hsb_records_1', 'hsb_records', ?1, NULL)",
                                  -1, &s, nullptr)
                == SQLITE_OK
            && sqlite3_bind_int64(s, 1, root) == SQLITE_OK && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return ok;
}

// One more record the record-number index lacks.
inline bool addRowBehindTheIndex(const QString &main)
{
    return changeBehindTheIndex(main, "INSERT INTO hsb_records(no) SELECT max(no) + 1 FROM hsb_records");
}

// Records 2 and 3 trade numbers in the rows, not in the index: the index
// still holds 1..n, but two of its entries point at the wrong rows. Only the
// full check sees it.
inline bool swapNumbersBehindTheIndex(const QString &main)
{
    return changeBehindTheIndex(main, "UPDATE hsb_records SET no = 5 - no WHERE no IN (2, 3)");
}

}  // namespace hsb::test
