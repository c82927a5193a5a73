// PackedBlock: a compressed copy of a byte string.
//   offset 0: magic 0x033E0F0D little-endian (bytes 0D 0F 3E 03)
//   offset 4: the uncompressed length n, little-endian unsigned 32-bit
//   offset 8: zlib stream (default level) of the n bytes; absent when n = 0
#pragma once

#include <QByteArray>
#include <optional>

namespace hsb {

QByteArray packBlock(const QByteArray &data);
// Nothing when the input is shorter than 8 bytes, lacks the magic, or does
// not inflate to exactly n bytes.
std::optional<QByteArray> unpackBlock(const QByteArray &block);

}  // namespace hsb
