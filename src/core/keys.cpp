/*
 * Supplies the ledger password and file key, read once per run: each starts as the built-in value
 * and is replaced by the configuration file's value only when that value has the expected count of
 * decimal digits.
 */
#include "core/keys.h"

#include <QStandardPaths>

#include "core/inifile.h"

namespace hsb {

namespace {

// Built from numbers rather than kept as literal texts.
QString builtInLedgerPassword() { return QString::number(2 * 1000000 + 719 * 1000 + 364); }
QString builtInFileKey() { return QString::number(4 * 1000 + 816); }

// True only for exactly n characters that are all digits, so an empty or wrongly sized value is
// refused.
bool isDigits(const QString &s, int n)
{
    if (s.size() != n)
        return false;
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

}  // namespace

QString keysFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/hesuibu/keys.ini");
}

const Keys &keys()
{
    // The lambda runs on the first call only; a function-local static is initialised once, even
    // across threads.
    static const Keys k = [] {
        Keys r{builtInLedgerPassword(), builtInFileKey()};
        IniFile ini(keysFilePath());
        const QString pw = ini.read(QStringLiteral("keys"), QStringLiteral("LedgerPassword"), r.ledgerPassword);
        const QString fk = ini.read(QStringLiteral("keys"), QStringLiteral("FileKey"), r.fileKey);
        // A value missing from the file comes back as the built-in default, which passes this
        // check and leaves r unchanged.
        if (isDigits(pw, 7))
            r.ledgerPassword = pw;
        if (isDigits(fk, 4))
            r.fileKey = fk;
        return r;
    }();
    return k;
}

}  // namespace hsb
