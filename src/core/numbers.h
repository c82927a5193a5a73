// Amounts, rates and their texts. Amounts are doubles in yuan; rates are
// monthly per mille held in single precision.
#pragma once

#include <QString>
#include <optional>

namespace hsb {

constexpr double kTolerance = 1e-7;

// |x| <= 1e-7 counts as zero; a > b means a - b > 1e-7.
inline bool isZero(double x) { return x <= kTolerance && x >= -kTolerance; }
inline bool greater(double a, double b) { return a - b > kTolerance; }
inline bool less(double a, double b) { return b - a > kTolerance; }
inline bool atLeast(double a, double b) { return a - b >= -kTolerance; }

// Half away from zero after adding 1e-12 to the scaled magnitude.
double roundTo(double value, int decimals);

// Real to integer: toward zero.
long long truncToInt(double value);

// Whole numbers in full; otherwise general notation, at most 13 significant
// digits, no trailing zeros.
QString numberText(double value);
// Single precision: at most 6 significant digits.
QString floatText(float value);
QString intText(long long value);
// numberText with thousands separators in the whole part ("1,234,567.5").
QString groupedNumberText(double value);

// Money as the program shows and exports it: an amount that counts as zero
// is "0", any other is taken to the fen (2 decimals) and written as
// numberText, so the noise of adding and subtracting doubles never shows.
QString moneyText(double value);
// moneyText with thousands separators.
QString groupedMoneyText(double value);
// An amount with exactly two decimals, as a repayment is offered:
// "130.50", "0.00".
QString fenText(double value);

// A number typed in a box: 0 when empty or not a number.
double readNumber(const QString &text);

// A number typed in a box, as every box that checks its number reads it:
// the empty text (or only spaces) is 0; a text that is no number, or whose
// number is not finite ("inf", "nan", "infinity", 1e999), is nothing.
std::optional<double> readTypedNumber(const QString &text);

}  // namespace hsb
