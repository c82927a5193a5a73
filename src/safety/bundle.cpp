// Writing and reading backup bundles as streams.
//
// Owns: the PackedBlock, WholeFileCipher and BackupBundle byte formats
// made and read a step (1 MiB) at a time from devices, so a bundle of any
// size passes through a fixed amount of memory. The bytes are exactly those
// of packBlock and encipherWhole (zlib's output does not depend on how its
// input is split). Never opens a file itself.
#include "safety/bundle.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#include <zlib.h>

#include "core/filecipher.h"
#include "safety/packedblock.h"

namespace hsb {

namespace {

// One step is 1 MiB. It sets the size of each source read, each cipher step, the deflate output
// buffer and the Feed's read buffer, so memory stays fixed whatever the size of the bundle.
constexpr qint64 kStep = qint64(1) << 20;
constexpr quint32 kMagic = 0x033E0F0D;
// A packed block header holds the four magic bytes, then the unpacked size as a little-endian
// 32-bit value. readPackedBlock rejects a header whose first four bytes differ from kMagic.
constexpr qint64 kHeaderSize = 8;
// As unpackBlock: nothing this program packs comes near 1 GiB, and zlib
// cannot expand data by much more than 1032 to 1.
constexpr quint64 kMaxUnpacked = quint64(1) << 30;
// readPackedBlock rejects a claim above kMaxRatio * used + kSlack. Example: a stream of 100 packed
// bytes may claim at most 1032*100 + 1048576 = 1151776 bytes, so a claim of 2 MiB fails.
constexpr quint64 kMaxRatio = 1032;
constexpr quint64 kSlack = quint64(1) << 20;

// Loops over short writes. A write that returns 0 or less counts as failure, so a stalled device
// cannot make this loop forever.
bool writeAll(QIODevice &out, const char *data, qint64 n)
{
    while (n > 0) {
        const qint64 w = out.write(data, n);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

// Reads exactly n bytes unless the source ends or fails first.
qint64 readFully(const ReadStep &read, char *buf, qint64 n)
{
    // Returns fewer than n bytes when the source ends early, and -1 as soon as any read fails.
    // Callers compare the result with n to catch a truncated source.
    qint64 got = 0;
    while (got < n) {
        const qint64 r = read(buf + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

// The reader holds `data` by reference, so the array must outlive the reader. Each reader keeps
// its own position and returns 0 once the bytes run out.
ReadStep bytesReader(const QByteArray &data)
{
    return [&data, at = qint64(0)](char *buf, qint64 max) mutable {
        const qint64 n = std::min(max, qint64(data.size()) - at);
        std::memcpy(buf, data.constData() + at, size_t(n));
        at += n;
        return n;
    };
}

}  // namespace

ReadStep deviceReader(QIODevice &in)
{
    // Passes QIODevice::read through unchanged: -1 on error, 0 at the end.
    return [&in](char *buf, qint64 max) { return in.read(buf, max); };
}

qint64 encipheredSize(qint64 size)
{
    // Adds the 4-byte length prefix and rounds up to whole 8-byte blocks; size 0 gives 0. Example:
    // size 10 gives (10 + 11) / 8 * 8 = 16, and size 4 gives 8.
    return size == 0 ? 0 : (size + 4 + 7) / 8 * 8;
}

ReadStep encipheringReader(QIODevice &in, qint64 size, const QString &key)
{
    // The plain buffer (length, data, zero padding) is made and enciphered a
    // step at a time; every step but the last is a whole number of blocks.
    struct State {
        QIODevice *in = nullptr;
        qint64 size = 0, length = 0, at = 0;  // at: bytes of the plain buffer made so far
        uint8_t key[8] = {};
        QByteArray step;
        qint64 stepAt = 0;
    };
    // The state sits behind a shared_ptr so the returned std::function can be copied. All copies
    // then share one position in the stream.
    auto st = std::make_shared<State>();
    st->in = &in;
    st->size = size;
    st->length = encipheredSize(size);
    detail::cipherKey(key, st->key);
    return [st](char *buf, qint64 max) -> qint64 {
        // A new step is built only when the current one has been fully handed out. It ends with a
        // 0 return once the whole enciphered length has been produced.
        if (st->stepAt == st->step.size()) {
            if (st->at == st->length)
                return 0;
            // length is a multiple of 8, so steps of kStep bytes and the remainder are always
            // whole cipher blocks.
            const qint64 n = std::min(kStep, st->length - st->at);
            st->step.fill('\0', n);
            qint64 fill = 0;
            if (st->at == 0) {
                qToLittleEndian<quint32>(quint32(st->size), st->step.data());
                fill = 4;
            }
            // Data bytes of the plain buffer fall in [4, 4 + size).
            const qint64 dataEnd = std::min(n, 4 + st->size - st->at);
            if (dataEnd > fill) {
                const qint64 want = dataEnd - fill;
                // The source must supply exactly the data bytes this step needs; a short device
                // makes the reader fail with -1.
                if (readFully(deviceReader(*st->in), st->step.data() + fill, want) != want)
                    return -1;
            }
            detail::desEcb(st->key, true, reinterpret_cast<uint8_t *>(st->step.data()), size_t(n));
            st->at += n;
            st->stepAt = 0;
        }
        const qint64 n = std::min(max, qint64(st->step.size()) - st->stepAt);
        std::memcpy(buf, st->step.constData() + st->stepAt, size_t(n));
        st->stepAt += n;
        return n;
    };
}

bool decipherStream(QIODevice &in, qint64 size, QIODevice &out, const QString &key)
{
    // Only a positive multiple of 8 can be an enciphered buffer; anything else is refused before
    // any read.
    if (size <= 0 || size % 8 != 0)
        return false;
    uint8_t k[8];
    detail::cipherKey(key, k);
    QByteArray step(qsizetype(std::min(kStep, size)), '\0');
    quint64 n = 0;
    qint64 written = 0;  // data bytes written
    for (qint64 at = 0; at < size; at += step.size()) {
        const qint64 len = std::min(qint64(step.size()), size - at);
        if (readFully(deviceReader(in), step.data(), len) != len)
            return false;
        detail::desEcb(k, false, reinterpret_cast<uint8_t *>(step.data()), size_t(len));
        qint64 from = 0;
        if (at == 0) {
            n = qFromLittleEndian<quint32>(step.constData());
            const quint64 L = quint64(size);
            // The length field must leave room for its own 4 bytes and at most 7 bytes of padding.
            // Example: with size 16, only lengths 5 through 12 pass.
            if (n == 0 || n > L - 4 || L >= n + 12)
                return false;
            from = 4;
        }
        // Padding is never written. Once n data bytes are out, take drops to 0 or below, and later
        // steps are only read and deciphered.
        const qint64 take = std::min(len - from, qint64(n) - written);
        if (take > 0 && !writeAll(out, step.constData() + from, take))
            return false;
        written += std::max<qint64>(take, 0);
    }
    return written == qint64(n);
}

bool writePackedBlock(QIODevice &out, const BundleSource &source, const ByteProgress &progress)
{
    // The length field has 32 bits; larger inputs cannot be packed.
    if (source.size < 0 || quint64(source.size) > std::numeric_limits<quint32>::max())
        return false;
    char header[kHeaderSize];
    qToLittleEndian<quint32>(kMagic, header);
    qToLittleEndian<quint32>(quint32(source.size), header + 4);
    if (!writeAll(out, header, kHeaderSize))
        return false;
    // A zero size writes the header alone, with no zlib stream; readPackedBlock expects exactly
    // that.
    if (source.size == 0)
        return true;
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    // The input buffer is sized down for small pieces. The output buffer is always one step.
    std::vector<char> in(static_cast<size_t>(std::min(kStep, source.size))), packed(static_cast<size_t>(kStep));
    bool ok = true;
    qint64 done = 0;
    while (ok && done < source.size) {
        const qint64 n = std::min(qint64(in.size()), source.size - done);
        ok = readFully(source.read, in.data(), n) == n;
        if (!ok)
            break;
        done += n;
        // Only the final chunk asks deflate to finish the stream, so a stream of any length ends
        // exactly once.
        const bool last = done == source.size;
        z.next_in = reinterpret_cast<Bytef *>(in.data());
        z.avail_in = uInt(n);
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(packed.data());
            z.avail_out = uInt(packed.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR here only means deflate could make no progress; it is not treated as a
            // failure.
            ok = rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
            ok = ok && writeAll(out, packed.data(), qint64(packed.size() - z.avail_out));
        } while (ok && (z.avail_out == 0 || (last && rc != Z_STREAM_END)));
        // A chunk counts as done only when deflate has taken all of its input, and the last chunk
        // must also end the stream.
        ok = ok && z.avail_in == 0 && (!last || rc == Z_STREAM_END);
        if (progress)
            progress(done, source.size);
    }
    deflateEnd(&z);
    return ok;
}

bool writeBundle(QIODevice &out, const std::array<BundleSource, kBundlePieces> &pieces, const ByteProgress &progress)
{
    // Progress runs over the sum of all piece sizes. Each piece's own byte count is offset by the
    // sizes of the pieces before it.
    qint64 total = 0, before = 0;
    for (const BundleSource &p : pieces)
        total += p.size;
    for (const BundleSource &p : pieces) {
        const bool ok = writePackedBlock(out, p, [&](qint64 done, qint64) {
            if (progress)
                progress(before + done, total);
        });
        // On any failure the output already holds the earlier pieces; callers must discard it.
        if (!ok || !writeAll(out, kBundleSeparator.constData(), kBundleSeparator.size()))
            return false;
        before += p.size;
    }
    return true;
}

namespace {

// The bundle's bytes with one step of look-ahead, so that what a zlib stream
// did not use is read next.
class Feed {
public:
    // Feed keeps a single one-step buffer. inflate reads straight from it, so the bytes a stream
    // leaves unused remain available for the separator and the next header.
    explicit Feed(QIODevice &in) : in_(in), buf_(size_t(kStep)) {}
    // Refills when empty; false at the end or on a failed read.
    bool fill()
    {
        if (pos_ < len_)
            return true;
        const qint64 n = in_.read(buf_.data(), qint64(buf_.size()));
        pos_ = 0;
        len_ = std::max<qint64>(n, 0);
        // read_ counts bytes fetched from the device, not bytes consumed, so progress can run
        // ahead by up to one step.
        read_ += len_;
        return n > 0;
    }
    // Exactly n bytes (n small), or false.
    bool take(char *to, qint64 n)
    {
        while (n > 0) {
            if (!fill())
                return false;
            const qint64 m = std::min(n, len_ - pos_);
            std::memcpy(to, buf_.data() + pos_, size_t(m));
            pos_ += m;
            to += m;
            n -= m;
        }
        return true;
    }
    // Tries a refill first, so a single trailing byte after the last separator counts as "not at
    // end".
    bool atEnd() { return !fill(); }
    const char *data() const { return buf_.data() + pos_; }
    qint64 available() const { return len_ - pos_; }
    void consume(qint64 n) { pos_ += n; }
    qint64 bytesRead() const { return read_; }

private:
    QIODevice &in_;
    std::vector<char> buf_;
    qint64 pos_ = 0, len_ = 0, read_ = 0;
};

// One PackedBlock from the feed into out; its packed and unpacked sizes.
bool readPackedBlock(Feed &feed, QIODevice &out, qsizetype *packed, qsizetype *size, const std::function<void()> &step)
{
    char header[kHeaderSize];
    if (!feed.take(header, kHeaderSize) || qFromLittleEndian<quint32>(header) != kMagic)
        return false;
    const quint64 n = qFromLittleEndian<quint32>(header + 4);
    *packed = kHeaderSize;
    *size = 0;
    // A zero-size block has no stream, and its packed size is the header alone.
    if (n == 0)
        return true;  // no stream: the separator follows the header
    // Oversized claims are refused before any inflating.
    if (n > kMaxUnpacked)
        return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    std::vector<char> plain(static_cast<size_t>(kStep));
    quint64 unpacked = 0, used = 0;
    bool ok = true, ended = false;
    while (ok && !ended) {
        // The bundle ended before the zlib stream did.
        if (!feed.fill()) {
            ok = false;
            break;
        }
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(feed.data()));
        z.avail_in = uInt(feed.available());
        z.next_out = reinterpret_cast<Bytef *>(plain.data());
        z.avail_out = uInt(plain.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qint64 consumed = feed.available() - qint64(z.avail_in);
        feed.consume(consumed);
        used += quint64(consumed);
        const qint64 produced = qint64(plain.size()) - qint64(z.avail_out);
        unpacked += quint64(produced);
        ended = rc == Z_STREAM_END;
        // The unpacked <= n check comes before writeAll, so output beyond the claimed size is
        // never written to `out`.
        ok = (rc == Z_OK || ended || (rc == Z_BUF_ERROR && consumed == 0 && produced == 0 && z.avail_in == 0))
            && unpacked <= n && writeAll(out, plain.data(), produced);
        if (step)
            step();
    }
    inflateEnd(&z);
    // The stream inflates to exactly n bytes, and a claim out of all
    // proportion to the stream marks a damaged block.
    if (!ok || unpacked != n || n > kMaxRatio * used + kSlack)
        return false;
    *packed = qsizetype(kHeaderSize + used);
    *size = qsizetype(n);
    return true;
}

}  // namespace

// Every piece must parse and be followed by the separator, and nothing may follow the last one. On
// failure the output devices may already hold partial data. A sequential device reports a total of
// 0.
std::optional<BundleLayout> readBundle(QIODevice &in, const std::array<QIODevice *, kBundlePieces> &out,
                                       const ByteProgress &progress)
{
    const qint64 total = in.isSequential() ? 0 : in.size() - in.pos();
    Feed feed(in);
    auto step = [&] {
        if (progress)
            progress(feed.bytesRead(), total);
    };
    BundleLayout layout;
    for (int i = 0; i < kBundlePieces; ++i) {
        char sep[6];
        if (!readPackedBlock(feed, *out[size_t(i)], &layout.packedSizes[size_t(i)], &layout.sizes[size_t(i)], step)
            || !feed.take(sep, kBundleSeparator.size()) || QByteArray(sep, kBundleSeparator.size()) != kBundleSeparator)
            return std::nullopt;
    }
    if (!feed.atEnd())
        return std::nullopt;
    return layout;
}

// ---- over bytes in memory ----

QByteArray packBlockInSteps(const QByteArray &data, const ByteProgress &progress)
{
    // A packed block always has at least its 8-byte header, so an empty result can only mean
    // failure.
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    if (!writePackedBlock(buf, BundleSource{data.size(), bytesReader(data)}, progress))
        return {};
    return out;
}

QByteArray encipherWholeInSteps(const QByteArray &data, const QString &key, const ByteProgress &progress)
{
    // Empty input, and input too large for the 32-bit length field with room for padding, go to
    // encipherWhole instead.
    if (data.isEmpty() || quint64(data.size()) > std::numeric_limits<quint32>::max() - 16)
        return encipherWhole(data, key);
    QBuffer in(const_cast<QByteArray *>(&data));
    in.open(QIODevice::ReadOnly);
    const qint64 length = encipheredSize(data.size());
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    const ReadStep read = encipheringReader(in, data.size(), key);
    for (qint64 at = 0; at < length;) {
        const qint64 n = readFully(read, out.data() + at, std::min(kStep, length - at));
        // A 0 return means the source or reader ended before the full length was produced, so an
        // empty array is returned.
        if (n <= 0)
            return {};
        at += n;
        if (progress)
            progress(at, length);
    }
    return out;
}

// The readers refer to `contents` by reference, and the whole build happens before this call
// returns. The result is empty on failure.
QByteArray buildBundle(const BundleContents &contents, const ByteProgress &progress)
{
    std::array<BundleSource, kBundlePieces> pieces;
    for (int i = 0; i < kBundlePieces; ++i)
        pieces[size_t(i)] = BundleSource{contents[size_t(i)].size(), bytesReader(contents[size_t(i)])};
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    if (!writeBundle(buf, pieces, progress))
        return {};
    return out;
}

std::optional<BundleSplit> splitBundle(const QByteArray &bundle)
{
    QBuffer in(const_cast<QByteArray *>(&bundle));
    in.open(QIODevice::ReadOnly);
    BundleSplit split;
    // Each piece's QBuffer writes straight into split.contents, so no copies are made. Only
    // packedSizes is copied over, because each unpacked size is already the size of its contents
    // array.
    std::array<QBuffer, kBundlePieces> pieces;
    std::array<QIODevice *, kBundlePieces> out;
    for (int i = 0; i < kBundlePieces; ++i) {
        pieces[size_t(i)].setBuffer(&split.contents[size_t(i)]);
        pieces[size_t(i)].open(QIODevice::WriteOnly);
        out[size_t(i)] = &pieces[size_t(i)];
    }
    const auto layout = readBundle(in, out);
    if (!layout)
        return std::nullopt;
    split.packedSizes = layout->packedSizes;
    return split;
}

}  // namespace hsb
