// Dates, number texts, rounding and stored-text lengths.
#include <gtest/gtest.h>

#include <cmath>

#include <QTemporaryDir>

#include "core/datetime.h"
#include "core/gbtext.h"
#include "core/inifile.h"
#include "core/numbers.h"

using namespace hsb;

TEST(Dates, BuildingClampsAndCountsFrom18991230)
{
    // Dates are day counts with 1899-12-30 as day 0, so 1900-01-01 is day 2.
    EXPECT_EQ(makeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(makeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(makeDate(2008, 8, 8), 39668.0);
    // makeDate clamps each part instead of failing: a day past the month's end becomes its last
    // day (29 in leap 2008, 28 in 2009), month 13 becomes 12, zeros become 1, and the year is held
    // between 100 and 9999.
    EXPECT_EQ(dateText(makeDate(2008, 2, 30)), QStringLiteral("2008年2月29日"));
    EXPECT_EQ(dateText(makeDate(2009, 2, 30)), QStringLiteral("2009年2月28日"));
    EXPECT_EQ(dateText(makeDate(2009, 13, 40)), QStringLiteral("2009年12月31日"));
    EXPECT_EQ(dateText(makeDate(2009, 0, 0)), QStringLiteral("2009年1月1日"));
    EXPECT_EQ(dateText(makeDate(50, 1, 1)), QStringLiteral("100年1月1日"));
    EXPECT_EQ(dateText(makeDate(12000, 1, 1)), QStringLiteral("9999年1月1日"));
    EXPECT_EQ(dateText(makeDate(2000, 2, 29)), QStringLiteral("2000年2月29日"));
    // 1900 is not a leap year, so Feb 29 clamps to Feb 28.
    EXPECT_EQ(dateText(makeDate(1900, 2, 29)), QStringLiteral("1900年2月28日"));
}

TEST(Dates, TextsLeaveOffTrailingZeroParts)
{
    // The empty date prints as day 0, not as blank text.
    EXPECT_EQ(dateText(kEmptyDate), QStringLiteral("1899年12月30日"));
    EXPECT_EQ(dateTimeText(kEmptyDate), QStringLiteral("1899年12月30日"));
    const DateTime d = makeDate(2008, 8, 8);
    EXPECT_EQ(dateTimeText(d), QStringLiteral("2008年8月8日"));
    // Time parts are dropped from the end while they are zero: 12:00:00 shows only the hour, but a
    // non-zero second keeps the zero minute and zero hour before it.
    EXPECT_EQ(dateTimeText(makeDateTime(2008, 8, 8, 12, 0, 0)), QStringLiteral("2008年8月8日12时"));
    EXPECT_EQ(dateTimeText(makeDateTime(2008, 8, 8, 12, 30, 0)), QStringLiteral("2008年8月8日12时30分"));
    EXPECT_EQ(dateTimeText(makeDateTime(2008, 8, 8, 12, 0, 5)), QStringLiteral("2008年8月8日12时0分5秒"));
    EXPECT_EQ(dateTimeText(makeDateTime(2008, 8, 8, 0, 0, 5)), QStringLiteral("2008年8月8日0时0分5秒"));
    // dateText drops the time of day whatever it is.
    EXPECT_EQ(dateText(makeDateTime(2008, 8, 8, 23, 59, 59)), QStringLiteral("2008年8月8日"));
}

TEST(Dates, TypedDates)
{
    struct Case { const char *typed; DateTime expected; };
    // Unlike makeDate, parsing never clamps: an impossible date such as Feb 30 reads as the empty
    // date, and so do dates that count as empty, such as year 100 or day 0.
    const Case cases[] = {
        {"20080808", 39668.0},
        {"2008年8月8日", 39668.0},
        {" 2008年8月8日 ", 39668.0},
        {"2008年8月8日12时30分", makeDateTime(2008, 8, 8, 12, 30, 0)},
        {"100年1月1日", kEmptyDate},
        {"1899年12月30日", kEmptyDate},
        {"20080230", kEmptyDate},
        {"2008年2月30日", kEmptyDate},
        // The forms people type, one separator throughout.
        {"2008-08-08", 39668.0},
        {"2008-8-8", 39668.0},
        {"2008.8.08", 39668.0},
        {"2008/8/8", 39668.0},
        {"2008-2-29", makeDate(2008, 2, 29)},
        {"2007-2-29", kEmptyDate},
        {"2008-13-1", kEmptyDate},
        {"2008-8/8", kEmptyDate},
        {"08-8-8", kEmptyDate},
        {"2008-8-", kEmptyDate},
        {"2008--8-8", kEmptyDate},
        {"2008080", kEmptyDate},
        {"abc", kEmptyDate},
        {"", kEmptyDate},
    };
    // Accepted shapes are eight digits, the year-month-day form with an optional time and
    // surrounding spaces, or a four-digit year with '-', '.' or '/'; two-digit years, mixed or
    // doubled separators, a missing part and seven digits are refused.
    for (const auto &c : cases)
        EXPECT_EQ(parseDate(QString::fromUtf8(c.typed)), c.expected) << c.typed;
    EXPECT_TRUE(isEmptyDate(kEmptyDate));
    // Any date in year 100, the lowest year makeDate allows, counts as empty, with or without a
    // time of day.
    EXPECT_TRUE(isEmptyDate(makeDate(100, 1, 1)));
    EXPECT_TRUE(isEmptyDate(makeDateTime(100, 1, 1, 10, 0, 0)));
    EXPECT_FALSE(isEmptyDate(makeDate(2008, 8, 8)));
}

TEST(Dates, Arithmetic)
{
    const DateTime jan31 = makeDateTime(2008, 1, 31, 15, 0, 0);
    // addMonths clamps the day to the target month's end and keeps the time of day: Jan 31 15:00
    // plus one month is Feb 29 15:00.
    EXPECT_EQ(dateTimeText(addMonths(jan31, 1)), QStringLiteral("2008年2月29日15时"));
    EXPECT_EQ(dateText(addMonths(makeDate(2008, 3, 31), -1)), QStringLiteral("2008年2月29日"));
    EXPECT_EQ(dateText(addMonths(makeDate(2008, 11, 30), 3)), QStringLiteral("2009年2月28日"));
    // Going back 13 months crosses into the previous year and keeps day 15.
    EXPECT_EQ(dateText(addMonths(makeDate(2008, 1, 15), -13)), QStringLiteral("2006年12月15日"));
    // addYears clamps Feb 29 to Feb 28 in a non-leap year and keeps Feb 29 in a leap year.
    EXPECT_EQ(dateText(addYears(makeDate(2008, 2, 29), 1)), QStringLiteral("2009年2月28日"));
    EXPECT_EQ(dateText(addYears(makeDate(2008, 2, 29), 4)), QStringLiteral("2012年2月29日"));
    // diffDays keeps fractions: noon on Aug 9 is 1.5 days after midnight on Aug 8.
    EXPECT_DOUBLE_EQ(diffDays(makeDateTime(2008, 8, 9, 12, 0, 0), makeDate(2008, 8, 8)), 1.5);
    // diffMonths and diffYears count calendar boundaries crossed, not time elapsed: Dec 31 to Mar
    // 1 is 3 months, Mar 1 to Mar 31 is 0, and one day across New Year is 1 year.
    EXPECT_EQ(diffMonths(makeDate(2008, 3, 1), makeDate(2007, 12, 31)), 3);
    EXPECT_EQ(diffMonths(makeDate(2008, 3, 31), makeDate(2008, 3, 1)), 0);
    EXPECT_EQ(diffYears(makeDate(2008, 1, 1), makeDate(2007, 12, 31)), 1);
    const DateParts p = splitDateTime(makeDateTime(2014, 5, 20, 8, 7, 6));
    EXPECT_EQ(p.year, 2014);
    EXPECT_EQ(p.month, 5);
    EXPECT_EQ(p.day, 20);
    EXPECT_EQ(p.hour, 8);
    EXPECT_EQ(p.minute, 7);
    EXPECT_EQ(p.second, 6);
    // The fraction of the day is the time, so 18:00 is 0.75 in both directions.
    EXPECT_EQ(fromQDateTime(QDateTime(QDate(2008, 8, 8), QTime(18, 0))), 39668.75);
    EXPECT_EQ(toQDateTime(39668.75), QDateTime(QDate(2008, 8, 8), QTime(18, 0)));
}

TEST(Numbers, RoundingHalfAwayFromZeroWithNudge)
{
    // The nudge lets values such as 2.675 and 1.005, stored just under the half, still round up.
    EXPECT_EQ(roundTo(2.675, 2), 2.68);   // 2.67499999... in binary
    EXPECT_EQ(roundTo(1.005, 2), 1.01);
    EXPECT_EQ(roundTo(-2.5, 0), -3.0);
    EXPECT_EQ(roundTo(0.125, 2), 0.13);
    // 10000 x 5 x 31 / 30000 = 51.666..., which rounds to 51.67.
    EXPECT_EQ(roundTo(10000.0 * 5 * 31 / 30000, 2), 51.67);
    // The nudge is small: 1.0049999 lies far enough under the half to round down.
    EXPECT_EQ(roundTo(1.0049999, 2), 1.0);
    EXPECT_EQ(roundTo(-0.004, 2), 0.0);
    // truncToInt drops the fraction toward zero for both signs.
    EXPECT_EQ(truncToInt(-2.9), -2);
    EXPECT_EQ(truncToInt(2.9), 2);
}

TEST(Numbers, Tolerance)
{
    // The tolerance is 1e-7 inclusive: 1e-7 counts as zero, 1.1e-7 does not.
    EXPECT_TRUE(isZero(1e-7));
    EXPECT_FALSE(isZero(1.1e-7));
    // greater needs a lead beyond the tolerance, while atLeast accepts a shortfall within it.
    EXPECT_FALSE(greater(1.0 + 1e-8, 1.0));
    EXPECT_TRUE(greater(1.0 + 1e-6, 1.0));
    EXPECT_TRUE(atLeast(1.0 - 1e-8, 1.0));
}

TEST(Numbers, Texts)
{
    EXPECT_EQ(numberText(10000), QStringLiteral("10000"));
    // numberText keeps at most 13 significant digits, which hides binary noise: 0.1 + 0.2 prints
    // 0.3, 1/3 stops after 13 threes, 12345678901234.5 ends in a zero, and 0.99999999999999 rounds
    // up to 1.
    EXPECT_EQ(numberText(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(numberText(0.1 + 0.2), QStringLiteral("0.3"));
    EXPECT_EQ(numberText(1.0 / 3), QStringLiteral("0.3333333333333"));
    EXPECT_EQ(numberText(-2.5), QStringLiteral("-2.5"));
    EXPECT_EQ(numberText(123456789012.0), QStringLiteral("123456789012"));
    // floatText keeps 6 significant digits: 12345.67 becomes 12345.7 and 123456.7 becomes 123457.
    EXPECT_EQ(floatText(10000.5f), QStringLiteral("10000.5"));
    EXPECT_EQ(floatText(12345.67f), QStringLiteral("12345.7"));
    EXPECT_EQ(floatText(5.31f), QStringLiteral("5.31"));
    EXPECT_EQ(floatText(123456.7f), QStringLiteral("123457"));
    // Plain decimals whatever the size: never an exponent.
    EXPECT_EQ(floatText(1234567.0f), QStringLiteral("1234570"));
    EXPECT_EQ(floatText(1000000.0f), QStringLiteral("1000000"));
    EXPECT_EQ(floatText(-2500000.0f), QStringLiteral("-2500000"));
    EXPECT_EQ(floatText(0.0001234567f), QStringLiteral("0.000123457"));
    EXPECT_EQ(floatText(0.0f), QStringLiteral("0"));
    // Very small and very large doubles also come out as plain decimals, with 1e20 written in
    // full.
    EXPECT_EQ(numberText(0.00001), QStringLiteral("0.00001"));
    EXPECT_EQ(numberText(-0.000000123), QStringLiteral("-0.000000123"));
    EXPECT_EQ(numberText(1e20), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(numberText(12345678901234.5), QStringLiteral("12345678901230"));
    EXPECT_EQ(numberText(0.99999999999999), QStringLiteral("1"));
    // A comma goes between each group of three digits in the whole part, after the sign; three
    // digits or fewer get none.
    EXPECT_EQ(groupedNumberText(1e16), QStringLiteral("10,000,000,000,000,000"));
    EXPECT_EQ(groupedNumberText(1234567.5), QStringLiteral("1,234,567.5"));
    EXPECT_EQ(groupedNumberText(-1234), QStringLiteral("-1,234"));
    EXPECT_EQ(groupedNumberText(999), QStringLiteral("999"));
    EXPECT_EQ(groupedNumberText(100000), QStringLiteral("100,000"));
}

// Money never shows the noise of double arithmetic: what counts as zero is
// "0", anything else stops at the fen.
TEST(Numbers, MoneyTexts)
{
    // The subtraction leaves a tiny non-zero residue; the ASSERT_NE makes sure the case really
    // tests zero detection.
    const double repaidInParts = 123456.78 - 100000.33 - 23456.45;  // -3.637978807092e-12
    ASSERT_NE(repaidInParts, 0.0);
    // Each value is checked three ways: the plain money text, the same with thousands commas, and
    // the fen text, which always shows two decimals; 1234567.125 and -2500.125 are exact in
    // binary, so they test a true half.
    struct Case {
        double value;
        const char *money, *grouped, *fen;
    } cases[] = {
        {repaidInParts, "0", "0", "0.00"},
        {-repaidInParts, "0", "0", "0.00"},
        {1e-7, "0", "0", "0.00"},                        // the tolerance itself is zero
        {-0.004, "0", "0", "0.00"},                      // above the tolerance, below the fen
        {0.1 + 0.2, "0.3", "0.3", "0.30"},
        {130.5, "130.5", "130.5", "130.50"},
        {1234567.125, "1234567.13", "1,234,567.13", "1234567.13"},
        {-2500.125, "-2500.13", "-2,500.13", "-2500.13"},  // half away from zero
        {100000, "100000", "100,000", "100000.00"},
        {123456.78 - 100000.33, "23456.45", "23,456.45", "23456.45"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(moneyText(c.value), QString::fromUtf8(c.money)) << c.value;
        EXPECT_EQ(groupedMoneyText(c.value), QString::fromUtf8(c.grouped)) << c.value;
        EXPECT_EQ(fenText(c.value), QString::fromUtf8(c.fen)) << c.value;
    }
}

// Money texts are written straight from the fen count; they read exactly as
// the general number text of the amount rounded to the fen, over amounts of
// every size and sign (and the largest ones, which take the general path).
TEST(Numbers, MoneyTextIsTheNumberTextOfTheAmountToTheFen)
{
    // The fixed amounts cover half-fen points of both signs and the region around 1e11.
    std::vector<double> amounts = {0.005, -0.005, 0.015, 0.995, -0.995, 1.005, 99.995, 100.0, 0.05, -0.5,
                                   99999999999.99, 1e11 - 0.01, 1e11, -1e11, 123456789012.345, 1e15 + 0.5};
    // Each step is a xorshift update with shifts 13, 7 and 17; the first amount turns the top 53
    // bits into a fraction in [0, 1), centres it on zero and scales it by 10 to a power from -2 to
    // 10, and the second is a whole number of fen from 0 to 99999.99.
    quint64 x = 88172645463325252ULL;  // xorshift: the same amounts every run
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const double magnitude = std::pow(10.0, double(x % 13) - 2.0);
        amounts.push_back((double(x >> 11) / double(1ULL << 53) - 0.5) * magnitude);
        amounts.push_back(double(qint64(x % 10000000)) / 100.0);
    }
    for (double v : amounts)
        ASSERT_EQ(moneyText(v), isZero(v) ? QStringLiteral("0") : numberText(roundTo(v, 2))) << v;
}

// Plain decimal texts are read without the general conversion; they read
// exactly as it reads them, and what it refuses stays refused.
TEST(Numbers, PlainNumbersReadAsTheGeneralConversionReadsThem)
{
    const char *texts[] = {"12.5", "-3", "1e3", "1E-7", "+5", "+.5", ".5", "5.", "-.5", "00012", "0.1",
                           "123456789.123456789", "99999999999.995", "-0", "1e308", "1e999", "-1e999", "+-3",
                           "-+3", "++3", "1e", "e5", "--1", "1.2.3", ".", "-", "+", "1e+3", "1e-400", "2.5e-3"};
    for (const char *t : texts) {
        bool ok = false;
        const double general = QString::fromLatin1(t).toDouble(&ok);
        const std::optional<double> read = readTypedNumber(QString::fromLatin1(t));
        if (ok && std::isfinite(general)) {
            ASSERT_TRUE(read.has_value()) << t;
            EXPECT_EQ(*read, general) << t;
            // The sign bit is compared separately because -0 and 0 compare equal.
            EXPECT_EQ(std::signbit(*read), std::signbit(general)) << t;
        } else {
            EXPECT_FALSE(read.has_value()) << t;
        }
    }
}

TEST(Numbers, TypedInBoxes)
{
    // readNumber gives 0 for empty or unreadable text, including a number followed by letters, and
    // trims surrounding spaces.
    EXPECT_EQ(readNumber(QString()), 0.0);
    EXPECT_EQ(readNumber(QStringLiteral("abc")), 0.0);
    EXPECT_EQ(readNumber(QStringLiteral("12abc")), 0.0);
    EXPECT_EQ(readNumber(QStringLiteral(" 12.5 ")), 12.5);
    EXPECT_EQ(readNumber(QStringLiteral("-3")), -3.0);
    // What a box that checks its number accepts: no text at all is 0;
    // anything that is no finite number is refused, never read as 0.
    const struct {
        const char *typed;
        std::optional<double> read;
    } cases[] = {{"", 0.0},          {"  ", 0.0},          {" 12.5 ", 12.5},       {"-3", -3.0},
                 {"1e3", 1000.0},    {"abc", std::nullopt}, {"3万", std::nullopt},   {"inf", std::nullopt},
                 {"-inf", std::nullopt}, {"INF", std::nullopt}, {"infinity", std::nullopt},
                 {"nan", std::nullopt}, {"NaN", std::nullopt}, {"1e999", std::nullopt}};
    for (const auto &c : cases) {
        // readNumber matches readTypedNumber where that accepts the text, and gives 0 where it
        // refuses.
        EXPECT_EQ(readTypedNumber(QString::fromUtf8(c.typed)), c.read) << c.typed;
        EXPECT_EQ(readNumber(QString::fromUtf8(c.typed)), c.read.value_or(0.0)) << c.typed;
    }
}

TEST(StoredText, LengthsCountGb18030Bytes)
{
    // Each Han character counts 2 bytes and each ASCII character 1.
    EXPECT_EQ(gbLength(QStringLiteral("正常")), 4);
    EXPECT_EQ(gbLength(QStringLiteral("a正")), 3);
    // truncateGb keeps whole characters within the byte limit: in a正常 the third character would
    // make 5 bytes, so only a正 (3 bytes) remains.
    EXPECT_EQ(truncateGb(QStringLiteral("正常值"), 4), QStringLiteral("正常"));
    EXPECT_EQ(truncateGb(QStringLiteral("a正常"), 4), QStringLiteral("a正"));
    EXPECT_EQ(truncateGb(QStringLiteral("abc"), 4), QStringLiteral("abc"));
    EXPECT_EQ(fromGb(toGb(QStringLiteral("柳溪村 12号"))), QStringLiteral("柳溪村 12号"));
    // Names sort in the order of their GB18030 bytes: 李 < 王 < 张.
    EXPECT_LT(toGb(QStringLiteral("李")), toGb(QStringLiteral("王")));
    EXPECT_LT(toGb(QStringLiteral("王")), toGb(QStringLiteral("张")));
    // decodeImported accepts both UTF-8 and GB18030 bytes and yields the same text from either.
    EXPECT_EQ(decodeImported(QStringLiteral("王五").toUtf8()), QStringLiteral("王五"));
    EXPECT_EQ(decodeImported(toGb(QStringLiteral("王五"))), QStringLiteral("王五"));
    // The refusal of a text longer than its field counts what was typed.
    const QString longName = QStringLiteral("柳溪村农业专业合作社有限公司");
    // 14 Han characters make 28 bytes.
    EXPECT_EQ(gbLength(longName), 28);
    // For the Han-text name the message states the 20-byte limit as 10 Han characters; for the
    // all-digit number it states 20 letters or digits; text that fits, here exactly 20 bytes, gets
    // an empty message.
    EXPECT_EQ(overLengthMessage(QStringLiteral("客户名称"), longName, 20),
              QStringLiteral("客户名称最多10个汉字(20字节),请缩短"));
    EXPECT_EQ(overLengthMessage(QStringLiteral("身份证号"), QStringLiteral("320583197001011234567"), 20),
              QStringLiteral("身份证号最多20个字母或数字,请缩短"));
    EXPECT_EQ(overLengthMessage(QStringLiteral("客户名称"), QStringLiteral("柳溪村农业专业合作社"), 20), QString());
    EXPECT_EQ(overLengthMessage(QStringLiteral("类"), QStringLiteral("a正常"), 4),
              QStringLiteral("类最多2个汉字(4字节),请缩短"));
}

TEST(IniFiles, SectionsKeepFileOrderAndUtf8Names)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pz.ini"));
    {
        // Reading a key that does not exist returns the given default; the inner scope ends this
        // object before the file is opened directly.
        IniFile ini(path);
        EXPECT_EQ(ini.read(QStringLiteral("柳溪"), QStringLiteral("yy"), QStringLiteral("无")), QStringLiteral("无"));
        EXPECT_TRUE(ini.write(QStringLiteral("柳溪"), QStringLiteral("yy"), QStringLiteral("柳溪")));
        EXPECT_TRUE(ini.write(QStringLiteral("东村"), QStringLiteral("yy"), QStringLiteral("东村")));
        EXPECT_TRUE(ini.write(QStringLiteral("阿里"), QStringLiteral("yy"), QStringLiteral("阿里")));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(f.readAll());
    // Section names and values are stored in the file as plain UTF-8 text.
    EXPECT_TRUE(content.contains(QStringLiteral("[柳溪]")));
    EXPECT_TRUE(content.contains(QStringLiteral("yy=柳溪")));
    IniFile again(path);
    // sections() lists sections in the order they were first written, not sorted.
    EXPECT_EQ(again.sections(), (QStringList{QStringLiteral("柳溪"), QStringLiteral("东村"), QStringLiteral("阿里")}));
    EXPECT_TRUE(again.deleteSection(QStringLiteral("东村")));
    // A second delete returns false because the section is gone, and a fresh IniFile shows the
    // deletion reached the file.
    EXPECT_FALSE(again.deleteSection(QStringLiteral("东村")));
    IniFile third(path);
    EXPECT_EQ(third.sections(), (QStringList{QStringLiteral("柳溪"), QStringLiteral("阿里")}));
    // readInt returns the default for a missing section and key.
    EXPECT_EQ(third.readInt(QStringLiteral("q窗口1z"), QStringLiteral("q窗口1.z"), 28), 28);
}
