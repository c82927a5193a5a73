// WholeFileCipher: DES-ECB encipherment of a whole file under a key text.
// The 8-byte key starts as zeros and byte i of the key text is XORed into
// key byte i mod 8. The plain buffer is n (32-bit little-endian), the data,
// and zero padding to the next multiple of 8 that is at least n + 4.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace hsb {

QByteArray encipherWhole(const QByteArray &data, const QString &key);
// Nothing when the length is not a positive multiple of 8 or the recovered
// length does not fit (0 < n <= L - 4 and L < n + 12).
std::optional<QByteArray> decipherWhole(const QByteArray &data, const QString &key);

}  // namespace hsb

namespace hsb::detail {

// DES (FIPS 46-3) in ECB mode, in place, over the whole 8-byte blocks of
// data; a trailing partial block is left alone.
void desEcb(const uint8_t key[8], bool encrypt, uint8_t *data, size_t len);
// The 8-byte DES key of a key text (see above).
void cipherKey(const QString &keyText, uint8_t key[8]);

}  // namespace hsb::detail
