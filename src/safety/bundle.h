// BackupBundle: six PackedBlocks, each followed by the separator "kbttbk":
//   1 daik.kbt   2 daik.edt   3 hszb.kbt enciphered   4 hszb.edt enciphered
//   5 pz.ini     6 peizi.ini
// A missing file is packed as the empty string. The separator is not
// escaped, so a packed piece may hold it by chance; reading therefore looks
// for the split at which every piece unpacks.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "core/datafiles.h"

namespace hsb {

inline const QByteArray kBundleSeparator = QByteArrayLiteral("kbttbk");

using BundleContents = std::array<QByteArray, kBundlePieces>;

// Called as work goes on with the bytes done so far out of the total.
using ByteProgress = std::function<void(qint64 done, qint64 total)>;

// ---- streaming: files of any size in steps of 1 MiB, never whole in memory ----

// Pulls up to max bytes into buf: how many, 0 at the end, -1 when the read
// fails.
using ReadStep = std::function<qint64(char *buf, qint64 max)>;
// One piece of a bundle as it streams in: its length and its bytes.
struct BundleSource {
    qint64 size = 0;
    ReadStep read;
};
// The bytes of the device from where it stands.
ReadStep deviceReader(QIODevice &in);
// The WholeFileCipher form of the `size` bytes read from `in`, enciphered a
// step at a time; encipheredSize(size) bytes long (0 for nothing).
qint64 encipheredSize(qint64 size);
ReadStep encipheringReader(QIODevice &in, qint64 size, const QString &key);
// Deciphers the `size` bytes of `in` (a WholeFileCipher file) into `out`;
// false, with nothing trusted in `out`, when its length fields do not fit
// (as decipherWhole) or a read or write fails.
bool decipherStream(QIODevice &in, qint64 size, QIODevice &out, const QString &key);

// Writes the PackedBlock of the source; false when the source is longer than
// the 32-bit length field, ends early, or a read or write fails.
bool writePackedBlock(QIODevice &out, const BundleSource &source, const ByteProgress &progress = {});
// The six packed pieces, each followed by the separator.
bool writeBundle(QIODevice &out, const std::array<BundleSource, kBundlePieces> &pieces,
                 const ByteProgress &progress = {});

struct BundleLayout {
    std::array<qsizetype, kBundlePieces> packedSizes{};  // bytes of each packed block
    std::array<qsizetype, kBundlePieces> sizes{};        // bytes of each unpacked piece
};
// Reads a bundle from `in` to its end, unpacking piece i into *out[i] as it
// goes. Every zlib stream ends where its data end, so the split is the one
// at which each piece's stream ends just before a separator and the last
// separator ends the file (the separator may occur inside a piece). Nothing
// when there is no such split or a write fails; the outputs then hold
// anything.
std::optional<BundleLayout> readBundle(QIODevice &in, const std::array<QIODevice *, kBundlePieces> &out,
                                       const ByteProgress &progress = {});

// ---- the same over bytes in memory ----

// The packed pieces and separators; empty when a piece cannot be packed.
QByteArray buildBundle(const BundleContents &contents, const ByteProgress &progress = {});

// packBlock and encipherWhole in steps of 1 MiB, reporting each step; the
// bytes are the same as theirs.
QByteArray packBlockInSteps(const QByteArray &data, const ByteProgress &progress);
QByteArray encipherWholeInSteps(const QByteArray &data, const QString &key, const ByteProgress &progress);

struct BundleSplit {
    BundleContents contents;                    // unpacked
    std::array<qsizetype, kBundlePieces> packedSizes{};  // bytes of each packed block
};
// readBundle over bytes in memory.
std::optional<BundleSplit> splitBundle(const QByteArray &bundle);

}  // namespace hsb
