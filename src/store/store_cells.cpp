// GB18030 texts and value cells.
//
// Owns: how a Value becomes what SQLite stores (a Cell) and back. Texts and
// memos are GB18030 bytes, so the byte order is the sort order; a text is
// cut to its field's length at a character boundary only where a whole
// store is copied into narrower fields (a record write refuses it); 16- and
// 32-bit integers are clamped to their range; floats keep single precision;
// NaN is stored as 0; date-times are REAL days. A NULL cell reads as the default of its type.
// Promises: the conversion is toGb()/fromGb() (unconvertible bytes
// skipped). Never touches a file.
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>


#include "core/gbtext.h"
#include "store/store_internal.h"

namespace hsb::store_detail {


namespace {

// Both tables below fill as characters are first met: 0 not yet, 0xFFFF
// when the character has no two-byte form of its own (the whole text then
// goes through the converter). They are zero-initialised before anything
// runs, so a lookup costs a load; threads that fill the same slot at once
// write the same value (the converter behind them is per thread).
constexpr char16_t kUnknown = 0, kNoChar = 0xFFFF;

// Two-byte GB18030 characters (lead 0x81..0xFE, trail 0x40..0xFE but 0x7F)
// as the converter reads them.
std::atomic<char16_t> twoByteTable[126 * 191];

// The two GB18030 bytes (lead << 8 | trail) of each character of the basic
// plane as the converter writes them, when the two-byte reading turns them
// back into it (not four-byte characters, surrogates or characters GB18030
// lacks).
std::atomic<quint16> twoByteCodeTable[0x10000];

char16_t twoByteChar(uchar lead, uchar trail)
{
    std::atomic<char16_t> &slot = twoByteTable[size_t(lead - 0x81) * 191 + size_t(trail - 0x40)];
    char16_t ch = slot.load(std::memory_order_relaxed);
    if (ch == kUnknown) {
        const char pair[2] = {char(lead), char(trail)};
        const QString text = fromGb(QByteArray(pair, 2));
        ch = text.size() == 1 && text[0].unicode() != kUnknown && text[0].unicode() != kNoChar ? text[0].unicode()
                                                                                                  : kNoChar;
        slot.store(ch, std::memory_order_relaxed);
    }
    return ch;
}

quint16 twoByteCode(char16_t ch)
{
    std::atomic<quint16> &slot = twoByteCodeTable[ch];
    quint16 code = slot.load(std::memory_order_relaxed);
    if (code == kUnknown) {
        code = kNoChar;
        if (!QChar::isSurrogate(ch)) {
            const QByteArray b = toGb(QString(QChar(ch)));
            const auto lead = b.size() == 2 ? uchar(b[0]) : uchar(0), trail = b.size() == 2 ? uchar(b[1]) : uchar(0);
            if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F
                && twoByteChar(lead, trail) == ch)
                code = quint16(lead << 8 | trail);
        }
        slot.store(code, std::memory_order_relaxed);
    }
    return code;
}

// The text's GB18030 bytes in *out when each of its characters is ASCII or
// has a two-byte form that reads back as itself (then the whole text reads
// back as itself); false, *out undefined, when some character has not.
bool encodeByTable(const QString &s, QByteArray *out)
{
    *out = QByteArray(s.size() * 2, Qt::Uninitialized);
    char *o = out->data();
    qsizetype n = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            o[n++] = char(u);
            continue;
        }
        const quint16 code = twoByteCode(u);
        if (code == kNoChar)
            return false;
        o[n++] = char(code >> 8);
        o[n++] = char(code & 0xFF);
    }
    out->truncate(n);
    return true;
}

}  // namespace

QByteArray encodeGb(const QString &s)
{
    bool ascii = true;
    for (QChar c : s) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return s.toLatin1();
    QByteArray bytes;
    if (encodeByTable(s, &bytes))
        return bytes;
    return toGb(s);
}

QString decodeGb(const QByteArray &b)
{
    return decodeGb(b.constData(), b.size());
}

QString decodeGb(const char *bytes, qsizetype n)
{
    QString out;
    decodeGbInto(out, bytes, n);
    return out;
}

void decodeGbInto(QString &out, const char *bytes, qsizetype n)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes);
    // A string nobody else holds keeps its buffer: a scan that reads row
    // after row into the same string allocates once.
    out.resize(n);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype len = 0;
    for (qsizetype i = 0; i < n;) {
        // Eight plain ASCII bytes at a time (numbers, identity numbers and
        // phones are nothing else).
        if (i + 8 <= n) {
            quint64 eight;
            std::memcpy(&eight, p + i, 8);
            if ((eight & 0x8080808080808080ull) == 0) {
                for (int k = 0; k < 8; ++k)
                    o[len + k] = char16_t(p[i + k]);
                len += 8;
                i += 8;
                continue;
            }
        }
        const uchar c = p[i];
        if (c < 0x80) {
            o[len++] = char16_t(c);
            ++i;
            continue;
        }
        char16_t ch = kNoChar;
        if (c >= 0x81 && c <= 0xFE && i + 1 < n && p[i + 1] >= 0x40 && p[i + 1] <= 0xFE && p[i + 1] != 0x7F)
            ch = twoByteChar(c, p[i + 1]);
        if (ch == kNoChar) {
            // Four-byte characters, damaged bytes: the converter's way.
            out = fromGb(QByteArray(bytes, n));
            return;
        }
        o[len++] = ch;
        i += 2;
    }
    out.truncate(len);
}

// The longest prefix of whole GB18030 characters within max bytes: a byte
// below 0x80 is one character; a lead byte followed by a digit starts a
// four-byte character; any other lead byte a two-byte one.
QByteArray cutGb(const QByteArray &b, int max)
{
    if (b.size() <= max)
        return b;
    const auto *p = reinterpret_cast<const uchar *>(b.constData());
    const int n = int(b.size());
    int i = 0;
    while (i < n) {
        int len = 1;
        if (p[i] >= 0x80)
            len = (i + 1 < n && p[i + 1] >= 0x30 && p[i + 1] <= 0x39) ? 4 : 2;
        if (i + len > max)
            break;
        i += len;
    }
    return b.left(i);
}

bool inCompanion(FieldType t)
{
    return t == FieldType::Memo || t == FieldType::Bytes;
}

bool validType(int t)
{
    switch (FieldType(t)) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::DateTime:
    case FieldType::Text:
    case FieldType::Bytes:
    case FieldType::Memo:
        return true;
    }
    return false;
}

const char *columnType(FieldType t)
{
    switch (t) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return "INTEGER";
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::DateTime:
        return "REAL";
    default:
        return "BLOB";
    }
}

Cell cellFromStatement(sqlite3_stmt *s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        return Cell::ofInt(sqlite3_column_int64(s, col));
    case SQLITE_FLOAT:
        return Cell::ofReal(sqlite3_column_double(s, col));
    case SQLITE_BLOB:
    case SQLITE_TEXT: {
        const void *p = sqlite3_column_blob(s, col);
        const int n = sqlite3_column_bytes(s, col);
        return Cell::ofBlob(QByteArray(static_cast<const char *>(p), n));
    }
    default:
        return Cell();
    }
}

namespace {

int bindCellAs(sqlite3_stmt *s, int idx, const Cell &c, sqlite3_destructor_type keep)
{
    switch (c.kind) {
    case Cell::Int:
        return sqlite3_bind_int64(s, idx, c.i);
    case Cell::Real:
        return sqlite3_bind_double(s, idx, c.d);
    case Cell::Blob:
        // A zero-length blob still needs a non-null pointer to stay a blob.
        return sqlite3_bind_blob(s, idx, c.b.isEmpty() ? "" : c.b.constData(), int(c.b.size()), keep);
    case Cell::Null:
        break;
    }
    return sqlite3_bind_null(s, idx);
}

}  // namespace

int bindCell(sqlite3_stmt *s, int idx, const Cell &c)
{
    return bindCellAs(s, idx, c, SQLITE_TRANSIENT);
}

int bindCellInPlace(sqlite3_stmt *s, int idx, const Cell &c)
{
    return bindCellAs(s, idx, c, SQLITE_STATIC);
}

double finiteOrZero(double v)
{
    return std::isnan(v) ? 0.0 : v;
}

static bool preEncoded(const FieldDef &f, const Value &v);

// The value as the field stores it.
Cell cellFor(const FieldDef &f, const Value &v)
{
    switch (f.type) {
    case FieldType::Int16:
        return Cell::ofInt(std::clamp<qint64>(v.toInt(), -32768, 32767));
    case FieldType::Int32:
        return Cell::ofInt(std::clamp<qint64>(v.toInt(), std::numeric_limits<qint32>::min(),
                                              std::numeric_limits<qint32>::max()));
    case FieldType::Int64:
        return Cell::ofInt(v.toInt());
    case FieldType::Float:
        return Cell::ofReal(double(float(finiteOrZero(v.toDouble()))));
    case FieldType::Double:
        return Cell::ofReal(finiteOrZero(v.toDouble()));
    case FieldType::DateTime:
        if (v.type == FieldType::Text || v.type == FieldType::Memo)
            return Cell::ofReal(parseDate(v.text));
        return Cell::ofReal(finiteOrZero(v.toDouble()));
    case FieldType::Text:
        return Cell::ofBlob(cutGb(preEncoded(f, v) ? v.bytes : encodeGb(v.toText()), f.length));
    case FieldType::Memo:
        return Cell::ofBlob(preEncoded(f, v) ? v.bytes : encodeGb(v.toText()));
    case FieldType::Bytes:
        return Cell::ofBlob(v.toBytes());
    }
    return Cell();
}

QByteArray encodeGbChecked(const QString &text, bool *fits)
{
    // Bytes made from the table read back as the text by construction.
    QByteArray bytes;
    if (encodeByTable(text, &bytes)) {
        *fits = true;
        return bytes;
    }
    bytes = toGb(text);
    // Only a text with characters beyond ASCII can lose any; the check reads
    // the bytes back through the table decoder.
    *fits = (bytes.size() == text.size()
             && std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; }))
        || decodeGb(bytes) == text;
    return bytes;
}

// A text already encoded by encodeForStore (and found to fit) is stored as
// its bytes.
static bool preEncoded(const FieldDef &f, const Value &v)
{
    return v.gbEncoded && (v.type == FieldType::Text || v.type == FieldType::Memo)
        && (f.type == FieldType::Text || f.type == FieldType::Memo);
}

Cell cellFor(const FieldDef &f, const Value &v, bool *fits)
{
    if (f.type != FieldType::Text && f.type != FieldType::Memo)
        return cellFor(f, v);
    bool ok = true;
    QByteArray bytes = preEncoded(f, v) ? v.bytes : encodeGbChecked(v.toText(), &ok);
    *fits = *fits && ok;
    // Nor is a text longer than its field cut to it.
    if (f.type == FieldType::Text && bytes.size() > f.length)
        *fits = false;
    return Cell::ofBlob(bytes);
}

}  // namespace hsb::store_detail

namespace hsb {

Value encodeForStore(const FieldDef &f, const QString &text, bool *fits)
{
    Value v;
    v.type = f.type == FieldType::Memo ? FieldType::Memo : FieldType::Text;
    v.text = text;
    v.bytes = store_detail::encodeGbChecked(text, fits);
    v.gbEncoded = *fits;
    return v;
}

}  // namespace hsb

namespace hsb::store_detail {

Value valueOf(const FieldDef &f, const Cell &c)
{
    switch (f.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return Value::ofInt(c.integer(), f.type);
    case FieldType::Float:
        return Value::ofFloat(float(c.number()));
    case FieldType::Double:
        return Value::ofDouble(c.number());
    case FieldType::DateTime:
        return Value::ofDate(c.number());
    case FieldType::Text:
        return Value::ofText(decodeGb(c.b));
    case FieldType::Memo:
        return Value::ofMemo(decodeGb(c.b));
    case FieldType::Bytes:
        return Value::ofBytes(c.b);
    }
    return Value();
}

Value defaultValue(FieldType t)
{
    Value v;
    v.type = t;
    return v;
}

QString columnName(int field)
{
    return QStringLiteral("f%1").arg(field);
}

}  // namespace hsb::store_detail
