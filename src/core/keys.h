// The fixed password of the ledger store (seven decimal digits) and the key
// of the whole-file cipher (four decimal digits). They live in a small
// configuration file in the user's configuration folder
// ($XDG_CONFIG_HOME/hesuibu/keys.ini, keys LedgerPassword and FileKey);
// without it the program's built-in values are used.
#pragma once

#include <QString>

namespace hsb {

struct Keys {
    QString ledgerPassword;
    QString fileKey;
};

QString keysFilePath();
// Read once and kept for the run.
const Keys &keys();
inline QString ledgerPassword() { return keys().ledgerPassword; }
inline QString fileKey() { return keys().fileKey; }

}  // namespace hsb
