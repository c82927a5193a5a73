/*
 * Converts between in-memory QString and the GB18030 bytes that texts are stored as, and measures
 * and trims texts by that byte length. toGb and fromGb pass ASCII-only text straight through
 * Latin-1 and send anything else through iconv via convert, whose per-thread converters are reset
 * before each use. gbLength, truncateGb, fitsGb and overLengthMessage are all built on toGb.
 */
#include "core/gbtext.h"

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace hsb {

namespace {

// One converter each way, opened once per thread.
struct Converter {
    iconv_t cd;
    // iconv_open returns (iconv_t)-1 when it fails; both the destructor and convert test for that
    // value.
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
};

QByteArray convert(bool toGbBytes, const QByteArray &in)
{
    if (in.isEmpty())
        return {};
    // The converters are thread_local because an iconv descriptor carries shift state. If opening
    // one fails, every non-ASCII conversion in that direction gives the empty array.
    thread_local Converter toGbConv("GB18030", "UTF-8"), fromGbConv("UTF-8", "GB18030");
    iconv_t cd = toGbBytes ? toGbConv.cd : fromGbConv.cd;
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    QByteArray out;
    // Four output bytes per input byte cover both directions. GB18030 needs at most four bytes per
    // character, and UTF-8 input spends at least one byte per character. A GB18030 character
    // becomes at most four UTF-8 bytes.
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != size_t(-1))
            break;
        // EILSEQ marks a byte that does not convert and EINVAL an incomplete sequence at the end.
        // Both drop one input byte and carry on, so bad input loses characters instead of cutting
        // the text short.
        if (errno == EILSEQ || errno == EINVAL) {
            // An unconvertible byte: skip it.
            ++src;
            --srcLeft;
            continue;
        }
        break;  // E2BIG cannot happen with the margin above
    }
    out.resize(out.size() - int(dstLeft));
    return out;
}

}  // namespace

QByteArray toGb(const QString &text)
{
    // GB18030 keeps ASCII as it is: numbers, dates and codes skip the converter.
    bool ascii = true;
    for (const QChar ch : text)
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();
    return convert(true, text.toUtf8());
}

QString fromGb(const QByteArray &bytes)
{
    bool ascii = true;
    for (const char b : bytes)
        if (static_cast<unsigned char>(b) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(convert(false, bytes));
}

int gbLength(const QString &text)
{
    return int(toGb(text).size());
}

QString truncateGb(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (gbLength(text) <= maxBytes)
        return text;
    QString out;
    int used = 0;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is measured and kept as one character, so a character outside the BMP
        // is never split.
        int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        // For example, "张三李" with maxBytes 5 keeps 张 and 三 (4 bytes) and stops at 李, which would
        // make 6.
        const int n = gbLength(ch);
        if (used + n > maxBytes)
            break;
        out += ch;
        used += n;
        i += len;
    }
    return out;
}

bool fitsGb(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return fromGb(toGb(text)) == text;
    return true;
}

QString overLengthMessage(const QString &caption, const QString &text, int maxBytes)
{
    if (gbLength(text) <= maxBytes)
        return {};
    const bool wide = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
    if (wide)
        return caption + QStringLiteral("最多%1个汉字(%2字节),请缩短").arg(maxBytes / 2).arg(maxBytes);
    return caption + QStringLiteral("最多%1个字母或数字,请缩短").arg(maxBytes);
}

QString decodeImported(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Stateless decoding of the whole array sets hasError on any invalid sequence. ASCII text is
    // valid UTF-8 and returns here.
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return fromGb(bytes);
}

}  // namespace hsb
