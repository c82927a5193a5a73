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

}  // namespace hsb::test
