// Texts are QString in memory; stored texts are GB18030 bytes, so their
// lengths are counted, compared and sorted as those bytes.
#pragma once

#include <QByteArray>
#include <QString>

namespace hsb {

QByteArray toGb(const QString &text);
QString fromGb(const QByteArray &bytes);
// Length of the text in GB18030 bytes (two for a common Chinese character).
int gbLength(const QString &text);
// The longest prefix of whole characters that fits in maxBytes.
QString truncateGb(const QString &text, int maxBytes);
// Whether the text comes back unchanged from GB18030: false when a
// character has no GB18030 form (it would be dropped) or would not read back
// as itself.
bool fitsGb(const QString &text);
// The refusal of a text longer than the field it is written to, naming the
// box (its caption without spaces) and the limit in characters of the kind
// typed: "客户名称最多10个汉字(20字节),请缩短" for a text with Chinese
// characters, "身份证号最多20个字母或数字,请缩短" for one without. The empty
// text when the text fits in maxBytes GB18030 bytes.
QString overLengthMessage(const QString &caption, const QString &text, int maxBytes);
// Text from outside: UTF-8 when it is valid UTF-8, GB18030 otherwise.
QString decodeImported(const QByteArray &bytes);

}  // namespace hsb
