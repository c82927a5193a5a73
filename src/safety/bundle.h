// BackupBundle: six PackedBlocks, each followed by the separator "kbttbk":
//   1 daik.kbt   2 daik.edt   3 hszb.kbt enciphered   4 hszb.edt enciphered
//   5 pz.ini     6 peizi.ini
// A missing file is packed as the empty string. The separator is not
// escaped, so a packed piece may hold it by chance; reading therefore looks
// for the split at which every piece unpacks.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace hsb {

inline constexpr int kBundlePieces = 6;
inline const QByteArray kBundleSeparator = QByteArrayLiteral("kbttbk");
// The files of the data folder in bundle order (pieces 3 and 4 come from
// and go back to the ledger pair).
inline const char *const kBundleFiles[kBundlePieces] = {"daik.kbt", "daik.edt", "hszb.kbt",
                                                         "hszb.edt", "pz.ini",   "peizi.ini"};
inline const char *kBundleName = "U盘备份.bf";

using BundleContents = std::array<QByteArray, kBundlePieces>;

// Called as work goes on with the bytes done so far out of the total.
using ByteProgress = std::function<void(qint64 done, qint64 total)>;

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
// The split at which all six pieces unpack and the last separator ends the
// file; where the separator occurs inside a piece, the later occurrences
// are tried. Nothing when there is no such split.
std::optional<BundleSplit> splitBundle(const QByteArray &bundle);

}  // namespace hsb
