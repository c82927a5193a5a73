// Packed blocks (zlib with a small header) and the whole-file DES cipher.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <QtEndian>
#include <zlib.h>

#include "core/filecipher.h"
#include "safety/packedblock.h"

using namespace hsb;

namespace {

// Turns a hex literal into bytes, so expected output can be written the way it appears in a dump.
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// Seeded, so the same seed gives the same bytes on every run and a failing case can be reproduced;
// bounded(256) gives each byte a value from 0 to 255.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(gen.bounded(256));
    return out;
}

// Builds the 8-byte block header by hand: the magic word and then the claimed length n, both
// little-endian, so the magic shows up in the bytes as 0D 0F 3E 03. Tests use it to pair any
// length with any stream.
QByteArray header(quint32 n)
{
    QByteArray h(8, '\0');
    qToLittleEndian<quint32>(0x033E0F0D, h.data());
    qToLittleEndian<quint32>(n, h.data() + 4);
    return h;
}

// Compresses with zlib's own compress2 at level 6, apart from packBlock, so unpackBlock can be
// handed streams it did not write. The buffer is sized by compressBound and then cut to the length
// that compress2 writes back into len.
QByteArray zlibStream(const QByteArray &data)
{
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(len), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &len,
              reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 6);
    out.resize(qsizetype(len));
    return out;
}

}  // namespace

// ---- PackedBlock ----

TEST(PackedBlock, EmptyInputPacksToTheBareHeader)
{
    // Empty input gives only the header, with length 0 and no zlib stream after it; unpacking that
    // bare header gives a present but empty array, not an absent value.
    EXPECT_EQ(packBlock(QByteArray()), hex("0D0F3E0300000000"));
    auto back = unpackBlock(hex("0D0F3E0300000000"));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->isEmpty());
}

TEST(PackedBlock, HeaderHoldsMagicAndLengthThenAZlibStream)
{
    // 80 bytes, so the length word at offset 4 reads 50 00 00 00 (0x50 = 80, least significant
    // byte first).
    const QByteArray data = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";  // 80
    const QByteArray block = packBlock(data);
    EXPECT_EQ(block.left(8), hex("0D0F3E0350000000"));
    // Default level: zlib header 78 9C, and an independent inflate gives the data back.
    EXPECT_EQ(block.mid(8, 2), hex("789C"));
    // The output buffer holds exactly the claimed 80 bytes, and uncompress starts 8 bytes in, past
    // the header.
    QByteArray raw(80, '\0');
    uLongf len = 80;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(raw.data()), &len,
                         reinterpret_cast<const Bytef *>(block.constData() + 8), uLong(block.size() - 8)),
              Z_OK);
    EXPECT_EQ(raw, data);
    // 80 repeated bytes compress well, so the 8-byte header plus the stream stays under 30 bytes.
    EXPECT_LT(block.size(), 30);
}

TEST(PackedBlock, RoundTripsAssortedSizes)
{
    // One byte, one zero byte, short text, 100 KiB that barely compresses and 300000 bytes that
    // compress a great deal.
    const QList<QByteArray> inputs = {
        QByteArray(1, 'x'),
        QByteArray(1, '\0'),
        QByteArray("kbttbk in the middle kbttbk"),
        randomBytes(100 * 1024, 7),
        QByteArray(300000, 'z'),  // compresses about 1000 to 1
    };
    for (const QByteArray &in : inputs) {
        auto out = unpackBlock(packBlock(in));
        ASSERT_TRUE(out.has_value()) << in.size();
        EXPECT_EQ(*out, in) << in.size();
    }
}

TEST(PackedBlock, RejectsMalformedBlocks)
{
    // 5000 random bytes barely compress, so offset 20 and the cut 10 bytes before the end both
    // fall inside the zlib stream.
    const QByteArray good = packBlock(randomBytes(5000, 3));
    QByteArray wrongMagic = good;
    // Byte 3 is the high byte of the little-endian magic; it changes from 03 to 04.
    wrongMagic[3] = 0x04;
    QByteArray longer = good;  // claims one byte more than the stream holds
    qToLittleEndian<quint32>(5001, longer.data() + 4);
    QByteArray shorter = good;  // the stream holds one byte more than claimed
    qToLittleEndian<quint32>(4999, shorter.data() + 4);
    QByteArray corrupt = good;
    corrupt[20] = char(corrupt[20] ^ 0x55);

    // Between them the cases cover a block shorter than the header, a wrong magic, a stream that
    // inflates to more or fewer than n bytes, bytes left after a zero length, and a header that
    // claims 2 MiB for a stream cut to 20 bytes.
    const struct {
        const char *name;
        QByteArray block;
    } cases[] = {
        {"empty", QByteArray()},
        {"seven bytes", hex("0D0F3E03000000")},
        {"wrong magic", wrongMagic},
        {"wrong magic, n = 0", hex("0D0F3E0400000000")},
        {"truncated stream", good.left(good.size() - 10)},
        {"header only, n > 0", header(5)},
        {"inflates to more", shorter},
        {"inflates to less", longer},
        {"corrupted stream", corrupt},
        {"not a zlib stream", header(4) + QByteArray("abcdefgh")},
        {"n = 0 with junk after", header(0) + QByteArray("junk")},
        // A short stream cannot expand to 4 GiB; nothing that big is allocated.
        {"absurd n", header(0xFFFFFFFFu) + zlibStream(QByteArray(100, 'a'))},
        {"n far beyond what the stream can hold", header(2u << 20) + zlibStream(QByteArray(2u << 20, 'a')).left(20)},
    };
    // Each block must give no value, and its name goes into the failure message.
    for (const auto &c : cases)
        EXPECT_FALSE(unpackBlock(c.block).has_value()) << c.name;
}

TEST(PackedBlock, AcceptsAStreamWrittenByAnotherDeflater)
{
    const QByteArray data = randomBytes(3000, 11) + QByteArray(3000, 'q');
    // The header is made by hand with 6000 = 3000 random + 3000 'q', and it is followed by a
    // stream from compress2 instead of packBlock.
    auto out = unpackBlock(header(6000) + zlibStream(data));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, data);
}

// ---- DES ----

TEST(DesEcb, PublishedVectors)
{
    const struct {
        const char *key, *plain, *cipher;
    } vectors[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        // The all-zero key is weak, and must still work.
        {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    };
    // Each vector is enciphered in place and compared, then deciphered in place and compared with
    // the plain text again.
    for (const auto &v : vectors) {
        const QByteArray key = hex(v.key);
        QByteArray buf = hex(v.plain);
        // desEcb works on buf in place; true enciphers, false deciphers, and the size is a whole
        // number of 8-byte blocks.
        detail::desEcb(reinterpret_cast<const uint8_t *>(key.constData()), true,
                       reinterpret_cast<uint8_t *>(buf.data()), size_t(buf.size()));
        EXPECT_EQ(buf, hex(v.cipher)) << v.key;
        detail::desEcb(reinterpret_cast<const uint8_t *>(key.constData()), false,
                       reinterpret_cast<uint8_t *>(buf.data()), size_t(buf.size()));
        EXPECT_EQ(buf, hex(v.plain)) << v.key;
    }
}

TEST(DesEcb, BlocksAreEncipheredIndependently)
{
    const QByteArray key = hex("133457799BBCDFF1");
    // Two copies of the same block must give two copies of the same cipher block, because ECB
    // carries nothing from one block to the next.
    QByteArray buf = hex("0123456789ABCDEF0123456789ABCDEF");
    detail::desEcb(reinterpret_cast<const uint8_t *>(key.constData()), true,
                   reinterpret_cast<uint8_t *>(buf.data()), size_t(buf.size()));
    EXPECT_EQ(buf, hex("85E813540F0AB40585E813540F0AB405"));
}

// ---- WholeFileCipher ----

TEST(WholeFileCipher, KnownAnswer)
{
    // Key text "2580" gives the key 32 35 38 30 00 00 00 00; the plain buffer is
    // 0D 00 00 00, the 13 bytes and 7 zero bytes.
    const QByteArray out = encipherWhole("hello world!!", "2580");
    // 4 + 13 = 17 bytes round up to 24, three DES blocks, which makes 48 hex digits.
    EXPECT_EQ(out, hex("f46f27b17467c83782156d2e5869786fdb565de0f6d296c0"));
    // Deciphering reads the length word back and drops the 4-byte prefix and the padding, which
    // leaves the 13 bytes.
    auto back = decipherWhole(out, "2580");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, QByteArray("hello world!!"));
}

TEST(WholeFileCipher, OutputLengthIsTheNextMultipleOfEightAboveNPlusFour)
{
    const struct {
        qsizetype n, expected;
    } cases[] = {{0, 0}, {1, 8}, {4, 8}, {5, 16}, {12, 16}, {13, 24}, {20, 24}, {21, 32}};
    for (const auto &c : cases)
        EXPECT_EQ(encipherWhole(QByteArray(c.n, 'a'), "1234").size(), c.expected) << c.n;
}

TEST(WholeFileCipher, KeyTextBytesFoldIntoEightKeyBytes)
{
    const QByteArray data = "ledger bytes";
    // Every key byte cancels: the same as the all-zero key of an empty text.
    EXPECT_EQ(encipherWhole(data, "abcdefghabcdefgh"), encipherWhole(data, QString()));
    // "12345678" + "9" folds the ninth byte into key byte 0: '1' ^ '9' = 0x08.
    EXPECT_EQ(encipherWhole(data, "123456789"), encipherWhole(data, QString::fromLatin1("\x08" "2345678")));
    // '4' is 0x34 and '6' is 0x36; they differ in bit 1, which DES does use, so the two
    // ciphertexts must differ.
    EXPECT_NE(encipherWhole(data, "1234"), encipherWhole(data, "1236"));
    // DES ignores the lowest bit of each key byte (the parity bit), so digits
    // that differ only there ('4' 0x34, '5' 0x35) give the same key.
    EXPECT_EQ(encipherWhole(data, "1234"), encipherWhole(data, "1235"));
}

TEST(WholeFileCipher, RoundTrips)
{
    // "abcd" fills one block exactly (4 + 4 = 8), and "abcde" spills into a second block; each
    // input is tried with each of the four key texts.
    const QList<QByteArray> inputs = {QByteArray(1, '\0'), "abcd", "abcde", randomBytes(100000, 5)};
    const QStringList keys = {QString(), "0000", "9173", "a longer key text"};
    for (const QString &key : keys)
        for (const QByteArray &in : inputs) {
            auto out = decipherWhole(encipherWhole(in, key), key);
            ASSERT_TRUE(out.has_value()) << key.toStdString() << " " << in.size();
            EXPECT_EQ(*out, in);
        }
}

TEST(WholeFileCipher, RejectsInputsOfTheWrongLength)
{
    // 9 bytes encipher to 16. Cutting one byte or adding one leaves a length that is not a
    // multiple of 8, and an empty input is refused as well.
    const QByteArray good = encipherWhole("some data", "2580");
    EXPECT_FALSE(decipherWhole(QByteArray(), "2580").has_value());
    EXPECT_FALSE(decipherWhole(good.left(good.size() - 1), "2580").has_value());
    EXPECT_FALSE(decipherWhole(good + "x", "2580").has_value());
}

TEST(WholeFileCipher, RecoveredLengthMustFitTheBuffer)
{
    // Buffers enciphered directly with a chosen length field, so each rule on
    // n is hit on both sides: 0 < n <= L - 4 and L < n + 12.
    const QByteArray keyText = "2580";
    // The same key bytes the cipher folds out of "2580", written directly so desEcb can encipher a
    // buffer with a chosen length word.
    uint8_t key[8] = {'2', '5', '8', '0', 0, 0, 0, 0};
    const struct {
        qsizetype L;
        quint32 n;
        bool ok;
    } cases[] = {
        {8, 0, false}, {8, 1, true}, {8, 4, true}, {8, 5, false},
        {16, 4, false}, {16, 5, true}, {16, 12, true}, {16, 13, false},
        {24, 13, true}, {24, 12, false}, {24, 0xFFFFFFFFu, false},
    };
    // Worked for L = 16: n = 4 fails L < n + 12 (16 < 16 is false), n = 5 passes both rules, and n
    // = 13 fails n <= L - 4 = 12.
    for (const auto &c : cases) {
        // 'x' filler makes the expected plain text n copies of 'x'; the first 4 bytes are then
        // overwritten with n, least significant byte first.
        QByteArray buf(c.L, 'x');
        qToLittleEndian<quint32>(c.n, buf.data());
        detail::desEcb(key, true, reinterpret_cast<uint8_t *>(buf.data()), size_t(buf.size()));
        auto out = decipherWhole(buf, keyText);
        EXPECT_EQ(out.has_value(), c.ok) << "L=" << c.L << " n=" << c.n;
        // The content is checked only when a value came back and one was expected.
        if (out && c.ok) {
            EXPECT_EQ(*out, QByteArray(qsizetype(c.n), 'x'));
        }
    }
}

TEST(WholeFileCipher, JunkAndWrongKeyAreRejected)
{
    // Fixed junk whose first deciphered word is far from any valid length.
    const QByteArray junk = hex("5a17c3e0942b6d8ff01e77a4c2390b5e");
    EXPECT_FALSE(decipherWhole(junk, "2580").has_value());
    const QByteArray good = encipherWhole(randomBytes(1000, 9), "2580");
    // '0' (0x30) and '2' (0x32) differ in bit 1, not in the parity bit, so the key changes and the
    // deciphered length word is expected to break the rules.
    EXPECT_FALSE(decipherWhole(good, "2582").has_value());
}
