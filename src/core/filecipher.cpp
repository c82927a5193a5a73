#include "core/filecipher.h"

#include <QtEndian>
#include <cstring>
#include <limits>
#include <nettle/des.h>

namespace hsb {

namespace detail {

void desEcb(const uint8_t key[8], bool encrypt, uint8_t *data, size_t len)
{
    des_ctx ctx;
    // The result only tells whether the key is weak; the schedule is set
    // up either way, and weak keys (the all-zero key of an empty key text
    // among them) are used like any other.
    (void)des_set_key(&ctx, key);
    const size_t whole = len - len % DES_BLOCK_SIZE;
    if (whole == 0)
        return;
    if (encrypt)
        des_encrypt(&ctx, whole, data, data);
    else
        des_decrypt(&ctx, whole, data, data);
}

void cipherKey(const QString &keyText, uint8_t key[8])
{
    std::memset(key, 0, 8);
    const QByteArray bytes = keyText.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        key[i % 8] ^= uint8_t(bytes[i]);
}

}  // namespace detail

namespace {

void buildKey(const QString &keyText, uint8_t key[8])
{
    detail::cipherKey(keyText, key);
}

}  // namespace

QByteArray encipherWhole(const QByteArray &data, const QString &key)
{
    if (data.isEmpty())
        return {};
    // The length field has 32 bits; larger inputs cannot be enciphered.
    const quint64 n = quint64(data.size());
    if (n > std::numeric_limits<quint32>::max() - 16)
        return {};

    const qsizetype length = qsizetype((n + 4 + 7) / 8 * 8);
    QByteArray buf(length, '\0');
    qToLittleEndian<quint32>(quint32(n), buf.data());
    std::memcpy(buf.data() + 4, data.constData(), size_t(n));

    uint8_t k[8];
    buildKey(key, k);
    detail::desEcb(k, true, reinterpret_cast<uint8_t *>(buf.data()), size_t(length));
    return buf;
}

std::optional<QByteArray> decipherWhole(const QByteArray &data, const QString &key)
{
    const qsizetype length = data.size();
    if (length <= 0 || length % 8 != 0)
        return std::nullopt;

    QByteArray buf = data;
    uint8_t k[8];
    buildKey(key, k);
    detail::desEcb(k, false, reinterpret_cast<uint8_t *>(buf.data()), size_t(length));

    const quint64 n = qFromLittleEndian<quint32>(buf.constData());
    const quint64 L = quint64(length);
    if (n == 0 || n > L - 4 || L >= n + 12)
        return std::nullopt;
    return buf.mid(4, qsizetype(n));
}

}  // namespace hsb
