/*
 * Makes and checks password verifiers in two forms: a full one of a prefix, 16 salt bytes and a
 * 32-byte PBKDF2-HMAC-SHA256 hash, and a shorter piece sized for a 40-byte header field, also
 * recognised in an older unsalted HMAC form. Both checks compare through sameBytes. The rest keeps
 * day copies of the ledger: one copy folder per day, month folders 1 to 12, and a move of earlier
 * days' folders into the month's folder.
 */
#include "app/login.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>

#include "core/datafiles.h"
#include "core/keys.h"
#include "core/paths.h"
#include "store/storecopy.h"

namespace hsb {

namespace {

const QByteArray kMagic("hsbpw1:");
constexpr int kSaltLen = 16;
constexpr int kHashLen = 32;
constexpr unsigned kIterations = 20000;

// 20000 iterations, always producing kHashLen (32) bytes; the piece keeps only the first 18.
QByteArray derive(const QByteArray &password, const QByteArray &salt)
{
    QByteArray out(kHashLen, '\0');
    pbkdf2_hmac_sha256(size_t(password.size()), reinterpret_cast<const uint8_t *>(password.constData()),
                       kIterations, size_t(salt.size()), reinterpret_cast<const uint8_t *>(salt.constData()),
                       size_t(out.size()), reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

// Unequal lengths return at once; otherwise every byte pair is XORed into diff, so the time taken
// does not depend on where the first difference lies.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

// An empty password gives an empty verifier, which matches only an empty typed password; otherwise
// the result is 7 + 16 + 32 = 55 bytes, with fresh salt on every call.
QByteArray passwordVerifier(const QString &password)
{
    if (password.isEmpty())
        return {};
    QByteArray salt(kSaltLen, '\0');
    for (int i = 0; i < kSaltLen; ++i)
        salt[i] = char(QRandomGenerator::system()->bounded(256));
    return kMagic + salt + derive(password.toUtf8(), salt);
}

bool passwordMatches(const QByteArray &stored, const QString &typed)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    // A stored value without the prefix, or of another length, is compared byte for byte with the
    // typed text's UTF-8.
    if (!stored.startsWith(kMagic) || stored.size() != kMagic.size() + kSaltLen + kHashLen)
        return sameBytes(stored, typed.toUtf8());
    const QByteArray salt = stored.mid(kMagic.size(), kSaltLen);
    return sameBytes(stored.mid(kMagic.size() + kSaltLen), derive(typed.toUtf8(), salt));
}

namespace {

// The piece is kept in the header record's address field (40 bytes):
// "$2$", then 9 bytes of salt and 18 bytes of PBKDF2-HMAC-SHA256 of the
// password, both in base64 (12 + 24 characters): 39 bytes.
const QString kPiecePrefix = QStringLiteral("$2$");
constexpr int kPieceSalt = 9;
constexpr int kPieceHash = 18;

QString pieceWithSalt(const QString &password, const QByteArray &salt)
{
    // 9 salt bytes and 18 hash bytes are multiples of 3, so base64 gives exactly 12 and 24
    // characters with no padding; isSaltedPiece's length test and the salt decode in pieceMatches
    // count on this.
    const QByteArray hash = derive(password.toUtf8(), salt).left(kPieceHash);
    return kPiecePrefix + QString::fromLatin1(salt.toBase64() + hash.toBase64());
}

// The unsalted form older ledgers hold: 20 hex digits of an HMAC.
QString legacyPiece(const QString &password)
{
    const QByteArray key = ledgerPassword().toUtf8();
    const QByteArray msg = password.toUtf8();
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, size_t(key.size()), reinterpret_cast<const uint8_t *>(key.constData()));
    hmac_sha256_update(&ctx, size_t(msg.size()), reinterpret_cast<const uint8_t *>(msg.constData()));
    QByteArray mac(SHA256_DIGEST_SIZE, '\0');
    hmac_sha256_digest(&ctx, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t *>(mac.data()));
    // The HMAC is keyed with ledgerPassword() and cut to its first 20 hex digits, that is, 10
    // bytes.
    return QString::fromLatin1(mac.toHex().left(20));
}

bool isSaltedPiece(const QString &piece)
{
    return piece.startsWith(kPiecePrefix) && piece.size() == kPiecePrefix.size() + 12 + 24;
}

}  // namespace

QString passwordPiece(const QString &password)
{
    if (password.isEmpty())
        return {};
    QByteArray salt(kPieceSalt, '\0');
    for (int i = 0; i < kPieceSalt; ++i)
        salt[i] = char(QRandomGenerator::system()->bounded(256));
    return pieceWithSalt(password, salt);
}

bool pieceMatches(const QString &piece, const QString &typed)
{
    // An empty piece accepts any typed text, and a non-empty piece never accepts an empty one.
    if (piece.isEmpty())
        return true;
    if (typed.isEmpty())
        return false;
    if (!isSaltedPiece(piece))
        return sameBytes(piece.toLatin1(), legacyPiece(typed).toLatin1());
    // The salt is read back from the 12 characters after the prefix, and the whole piece is
    // recomputed and compared.
    const QByteArray salt = QByteArray::fromBase64(piece.mid(kPiecePrefix.size(), 12).toLatin1());
    return sameBytes(piece.toLatin1(), pieceWithSalt(typed, salt).toLatin1());
}

bool pieceNeedsUpgrade(const QString &piece)
{
    return !piece.isEmpty() && !isSaltedPiece(piece);
}

bool takeDailyCopy(const QString &dataDir, DateTime today)
{
    const QString ledger = QString::fromLatin1(kLedgerFile);
    const QString journal = QString::fromLatin1(kJournalFile);
    // Returns false and copies nothing when there is no ledger or today's folder already exists,
    // so at most one copy is made per day; returns true once the folder is made, even if a copy
    // fails.
    if (!QFile::exists(dataPath(dataDir, ledger)))
        return false;
    const QString day = dateText(today);
    QDir dir(dataDir);
    if (dir.exists(day))
        return false;
    if (!dir.mkdir(day))
        return false;
    // The ledger as its last commit left it (never a write in progress),
    // its companion with it; a failed copy is ignored.
    copyCommittedStore(dir.filePath(ledger), dir.filePath(day + QLatin1Char('/') + ledger));
    QFile::copy(dir.filePath(journal), dir.filePath(day + QLatin1Char('/') + journal));
    return true;
}

void makeMonthFolders(const QString &dataDir)
{
    QDir dir(dataDir);
    // Folders 1 to 12 are made where missing, and existing ones are left.
    for (int m = 1; m <= 12; ++m)
        if (!dir.exists(QString::number(m)))
            dir.mkdir(QString::number(m));
}

void fileDayCopies(const QString &dataDir, DateTime today)
{
    const DateParts p = splitDateTime(today);
    QDir dir(dataDir);
    // Looks for folders named by this year, this month and today's day number minus 1 through
    // minus 31, and moves each into the month's folder unless that folder already holds one of the
    // same name.
    for (int i = 1; i <= 31; ++i) {
        const QString name = QStringLiteral("%1年%2月%3日").arg(p.year).arg(p.month).arg(p.day - i);
        const QString to = QString::number(p.month) + QLatin1Char('/') + name;
        if (dir.exists(name) && !dir.exists(to))
            dir.rename(name, to);
    }
}

}  // namespace hsb
