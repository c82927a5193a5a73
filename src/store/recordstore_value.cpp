// Conversions between the kinds of values a field can hold.
#include <QByteArray>
#include <QString>
#include <cmath>
#include <limits>

#include "core/datetime.h"
#include "core/numbers.h"
#include "store/recordstore.h"

namespace hsb {

namespace {

bool isIntegerType(FieldType t)
{
    // Int16, Int32 and Int64 values all keep their number in i.
    return t == FieldType::Int16 || t == FieldType::Int32 || t == FieldType::Int64;
}

bool isRealType(FieldType t)
{
    // DateTime is grouped with the reals, so its number lives in d and converts like a double.
    return t == FieldType::Float || t == FieldType::Double || t == FieldType::DateTime;
}

// Toward zero, saturating at the ends of the 64-bit range; NaN is 0.
qint64 realToInt(double v)
{
    if (std::isnan(v))
        return 0;
    // This bound rounds to 2^63 as a double, so anything at or above it, such as 1e19, saturates
    // to the maximum.
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return truncToInt(v);
}

qint64 textToInt(const QString &text)
{
    bool ok = false;
    // A trimmed whole number like " 42 " parses exactly, keeping precision beyond 2^53; anything
    // else goes through readNumber and realToInt.
    const qint64 whole = text.trimmed().toLongLong(&ok);
    if (ok)
        return whole;
    return realToInt(readNumber(text));
}

}  // namespace

qint64 Value::toInt() const
{
    if (isIntegerType(type))
        return i;
    if (isRealType(type))
        return realToInt(d);
    // Bytes are read as UTF-8 text before parsing.
    if (type == FieldType::Bytes)
        return textToInt(QString::fromUtf8(bytes));
    return textToInt(text);
}

double Value::toDouble() const
{
    if (isIntegerType(type))
        return double(i);
    if (isRealType(type))
        return d;
    if (type == FieldType::Bytes)
        return readNumber(QString::fromUtf8(bytes));
    return readNumber(text);
}

QString Value::toText() const
{
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return intText(i);
    case FieldType::Float:
        // Narrowing back to float makes the text show single precision.
        return floatText(float(d));
    case FieldType::Double:
        return moneyText(d);  // doubles in the store are amounts of money
    case FieldType::DateTime:
        return dateTimeText(d);
    case FieldType::Bytes:
        return QString::fromUtf8(bytes);
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    return text;
}

QByteArray Value::toBytes() const
{
    if (type == FieldType::Bytes)
        return bytes;
    // Bytes return as stored; every other kind returns its toText as UTF-8.
    return toText().toUtf8();
}

}  // namespace hsb
