#include "safety/bundle.h"

#include <QtEndian>
#include <cstring>
#include <limits>
#include <vector>
#include <zlib.h>

#include "safety/filecipher.h"
#include "safety/packedblock.h"

namespace hsb {

namespace {

constexpr qsizetype kStep = qsizetype(1) << 20;

}  // namespace

QByteArray packBlockInSteps(const QByteArray &data, const ByteProgress &progress)
{
    if (data.isEmpty() || quint64(data.size()) > std::numeric_limits<quint32>::max())
        return packBlock(data);
    QByteArray out(8, '\0');
    qToLittleEndian<quint32>(0x033E0F0D, out.data());
    qToLittleEndian<quint32>(quint32(data.size()), out.data() + 4);
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(8 + qsizetype(deflateBound(&z, uLong(data.size()))));
    z.next_out = reinterpret_cast<Bytef *>(out.data() + 8);
    z.avail_out = uInt(out.size() - 8);
    bool ok = true;
    for (qsizetype at = 0; ok && at < data.size(); at += kStep) {
        const qsizetype n = std::min(kStep, data.size() - at);
        const bool last = at + n == data.size();
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + at));
        z.avail_in = uInt(n);
        const int rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        ok = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
        if (progress)
            progress(at + n, data.size());
    }
    const qsizetype written = 8 + qsizetype(z.total_out);
    deflateEnd(&z);
    if (!ok)
        return {};
    out.resize(written);
    return out;
}

QByteArray encipherWholeInSteps(const QByteArray &data, const QString &key, const ByteProgress &progress)
{
    if (data.isEmpty() || quint64(data.size()) > std::numeric_limits<quint32>::max() - 16)
        return encipherWhole(data, key);
    const qsizetype length = (data.size() + 4 + 7) / 8 * 8;
    QByteArray buf(length, '\0');
    qToLittleEndian<quint32>(quint32(data.size()), buf.data());
    std::memcpy(buf.data() + 4, data.constData(), size_t(data.size()));
    uint8_t k[8] = {};
    const QByteArray text = key.toUtf8();
    for (qsizetype i = 0; i < text.size(); ++i)
        k[i % 8] ^= uint8_t(text[i]);
    for (qsizetype at = 0; at < length; at += kStep) {
        const qsizetype n = std::min(kStep, length - at);
        detail::desEcb(k, true, reinterpret_cast<uint8_t *>(buf.data() + at), size_t(n));
        if (progress)
            progress(at + n, length);
    }
    return buf;
}

QByteArray buildBundle(const BundleContents &contents, const ByteProgress &progress)
{
    qint64 total = 0, before = 0;
    for (const QByteArray &c : contents)
        total += c.size();
    QByteArray out;
    for (const QByteArray &c : contents) {
        const QByteArray block = packBlockInSteps(c, [&](qint64 done, qint64) {
            if (progress)
                progress(before + done, total);
        });
        if (block.isEmpty())
            return {};
        before += c.size();
        out += block;
        out += kBundleSeparator;
    }
    return out;
}

namespace {

// Depth-first over the occurrences of the separator: piece `index` starts
// at `from`; each later occurrence is a candidate end.
bool splitFrom(const QByteArray &bundle, qsizetype from, int index, BundleSplit &out)
{
    if (index == kBundlePieces)
        return from == bundle.size();
    for (qsizetype at = bundle.indexOf(kBundleSeparator, from); at >= 0;
         at = bundle.indexOf(kBundleSeparator, at + 1)) {
        auto piece = unpackBlock(bundle.mid(from, at - from));
        if (!piece)
            continue;
        out.contents[size_t(index)] = std::move(*piece);
        out.packedSizes[size_t(index)] = at - from;
        if (splitFrom(bundle, at + kBundleSeparator.size(), index + 1, out))
            return true;
    }
    return false;
}

}  // namespace

std::optional<BundleSplit> splitBundle(const QByteArray &bundle)
{
    BundleSplit split;
    if (!splitFrom(bundle, 0, 0, split))
        return std::nullopt;
    return split;
}

}  // namespace hsb
