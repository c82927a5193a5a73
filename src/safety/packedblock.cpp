#include "safety/packedblock.h"

#include <QtEndian>
#include <cstdint>
#include <limits>
#include <zlib.h>

namespace hsb {

namespace {

constexpr quint32 kMagic = 0x033E0F0D;
constexpr qsizetype kHeaderSize = 8;

// zlib cannot expand data by much more than 1032 to 1, so a block that
// claims more than that (plus some slack) is damaged; and nothing this
// program packs comes near 1 GiB.
constexpr quint64 kMaxUnpacked = quint64(1) << 30;
constexpr quint64 kMaxRatio = 1032;
constexpr quint64 kSlack = quint64(1) << 20;

}  // namespace

QByteArray packBlock(const QByteArray &data)
{
    // The length field has 32 bits; larger inputs cannot be packed.
    if (quint64(data.size()) > std::numeric_limits<quint32>::max())
        return {};

    QByteArray out(kHeaderSize, '\0');
    qToLittleEndian<quint32>(kMagic, out.data());
    qToLittleEndian<quint32>(quint32(data.size()), out.data() + 4);
    if (data.isEmpty())
        return out;

    uLongf destLen = compressBound(uLong(data.size()));
    out.resize(kHeaderSize + qsizetype(destLen));
    const int rc = compress2(reinterpret_cast<Bytef *>(out.data() + kHeaderSize), &destLen,
                             reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()),
                             Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        return {};
    out.resize(kHeaderSize + qsizetype(destLen));
    return out;
}

std::optional<QByteArray> unpackBlock(const QByteArray &block)
{
    if (block.size() < kHeaderSize)
        return std::nullopt;
    if (qFromLittleEndian<quint32>(block.constData()) != kMagic)
        return std::nullopt;
    const quint64 n = qFromLittleEndian<quint32>(block.constData() + 4);
    const quint64 streamSize = quint64(block.size() - kHeaderSize);

    // n = 0 has no stream; anything after the header is then not a block.
    if (n == 0)
        return streamSize == 0 ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    if (n > kMaxUnpacked || n > kMaxRatio * streamSize + kSlack)
        return std::nullopt;

    QByteArray out(qsizetype(n), Qt::Uninitialized);
    uLongf destLen = uLongf(n);
    uLong used = uLong(streamSize);
    const int rc = uncompress2(reinterpret_cast<Bytef *>(out.data()), &destLen,
                               reinterpret_cast<const Bytef *>(block.constData() + kHeaderSize), &used);
    // The stream must inflate to exactly n bytes and end where the block ends.
    if (rc != Z_OK || destLen != n || used != uLong(streamSize))
        return std::nullopt;
    return out;
}

}  // namespace hsb
