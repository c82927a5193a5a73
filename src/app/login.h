// The operator's password and the day copies taken at start.
#pragma once

#include <QByteArray>
#include <QString>

#include "core/datetime.h"

namespace hsb {

// What the settings file keeps of a password: a salted verifier, never the
// text. The empty password is kept as empty bytes.
QByteArray passwordVerifier(const QString &password);
// Also accepts a password kept as plain bytes by an older settings file.
bool passwordMatches(const QByteArray &stored, const QString &typed);

// What the ledger's header record keeps to tie it to its settings file: a
// salted, slow derivation of the password (the same function as the
// verifier), empty for the empty password.
QString passwordPiece(const QString &password);
// True when the piece is empty or belongs to the typed password; also reads
// the unsalted piece older ledgers hold.
bool pieceMatches(const QString &piece, const QString &typed);
// True for a piece in the older, unsalted form: the next successful login
// writes it again with passwordPiece().
bool pieceNeedsUpgrade(const QString &piece);

// The first start of a day copies hszb.kbt, hszb.edt and liushui.txt into a
// folder named by today's date text (when hszb.kbt exists and the folder
// does not). True when a copy was taken.
bool takeDailyCopy(const QString &dataDir, DateTime today);

// Creates the month folders "1" to "12" where missing.
void makeMonthFolders(const QString &dataDir);
// Moves the day-copy folders of the earlier days of this month into the
// month folder: for i = 1..31 the folder Y年M月(D-i)日, plain integers.
void fileDayCopies(const QString &dataDir, DateTime today);

}  // namespace hsb
