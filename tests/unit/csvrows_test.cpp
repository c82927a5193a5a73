// The CSV reader against libcsv in strict mode, the reader it replaced: the
// same rows from the same bytes, and an error where libcsv finds one.
#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csv.h>
#include <random>

#include "store/csvrows.h"

using namespace hsb;

namespace {

struct Outcome {
    std::vector<QStringList> rows;
    bool error = false;
    bool operator==(const Outcome &o) const { return rows == o.rows && error == o.error; }
};

// libcsv over the whole text (no spaces trimmed), rows of only empty fields
// left out as the reader leaves them out.
Outcome libcsvRows(const QByteArray &text)
{
    struct Collect {
        Outcome out;
        QStringList fields;
    } c;
    csv_parser p;
    csv_init(&p, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&p, [](unsigned char) { return 0; });
    auto onField = [](void *s, size_t n, void *data) {
        // Byte-order marks are kept wherever they stand.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        static_cast<Collect *>(data)->fields << QString(utf8.decode(QByteArrayView(static_cast<const char *>(s), qsizetype(n))));
    };
    auto onRow = [](int, void *data) {
        auto *c = static_cast<Collect *>(data);
        if (std::any_of(c->fields.begin(), c->fields.end(), [](const QString &f) { return !f.isEmpty(); }))
            c->out.rows.push_back(c->fields);
        c->fields.clear();
    };
    // But for one that begins the file.
    const QByteArray body = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    c.out.error = csv_parse(&p, body.constData(), size_t(body.size()), onField, onRow, &c) != size_t(body.size())
        || csv_fini(&p, onField, onRow, &c) != 0;
    csv_free(&p);
    if (c.out.error)
        c.out.rows.clear();
    return c.out;
}

Outcome readerRows(const QString &path, const QByteArray &text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    f.close();
    Outcome out;
    QString error;
    out.error = !readCsvRows(path, [&](int, const QStringList &row) {
        out.rows.push_back(row);
        return true;
    }, &error);
    if (out.error)
        out.rows.clear();
    return out;
}

}  // namespace

// Texts made of the bytes that matter to CSV (commas, quotes, line feeds,
// spaces), letters, a Chinese character and byte-order marks, and a few texts with rows
// longer than a block: the reader agrees with libcsv on each. Carriage
// returns come only before line feeds: the reader refuses those that end no
// line, which libcsv takes as line ends.
TEST(CsvRows, ReadsWhatLibcsvReadsAndRefusesWhatItRefuses)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("t.csv"));
    const QByteArray pieces[] = {",", "\"", "\n", " ", "a", "bc", "\"\"", "中", "\r\n", ",", "a", "\xEF\xBB\xBF"};
    std::mt19937 rng(20261213);
    int errors = 0, rows = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        const int len = round % 500 == 0 ? 140000 : int(rng() % 40);
        // Long texts lean on letters, so that their fields span blocks.
        for (int i = 0; i < len; ++i)
            text += round % 500 == 0 && rng() % 50 != 0 ? QByteArray("a") : pieces[rng() % std::size(pieces)];
        const Outcome want = libcsvRows(text);
        const Outcome got = readerRows(path, text);
        ASSERT_EQ(got, want) << "text: " << text.left(200).toStdString();
        errors += want.error;
        rows += int(want.rows.size());
    }
    // Both kinds of text were met.
    EXPECT_GT(errors, 300);
    EXPECT_GT(rows, 500);
}

namespace {

// UTF-8 as the converter finds it, the file decoded block by block.
Utf8File utf8ByConverter(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    for (qsizetype at = 0; at < bytes.size(); at += 1 << 16) {
        const QString text = utf8.decode(bytes.mid(at, 1 << 16));
        if (utf8.hasError())
            return Utf8File::Invalid;
    }
    const QString rest = utf8.decode(QByteArrayView("\n"));
    return utf8.hasError() ? Utf8File::CutOff : Utf8File::Valid;
}

}  // namespace

// The check of a whole file agrees with the converter: on texts of one,
// two, three and four-byte characters with now and then a sequence that is
// no UTF-8 (overlong, a surrogate, beyond U+10FFFF, a stray continuation or
// lead byte), many longer than a block so that characters straddle blocks,
// each also cut at a random byte.
TEST(CsvRows, Utf8CheckAgreesWithTheConverter)
{
    const QByteArray good[] = {"a", "ab,\n", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\xa0\x80\x80", "\xef\xbf\xbe",
                               "\xef\xbb\xbf", "\xf4\x8f\xbf\xbf"};
    const QByteArray bad[] = {"\x80", "\xc0\xaf", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8",
                              "\xe4\xb8", "\xf0\xa0\x80", "\xff", "\xc1\xbf"};
    std::mt19937 rng(1213);
    int kinds[3] = {};
    for (int round = 0; round < 600; ++round) {
        QByteArray bytes;
        const int pieces = round % 4 == 0 ? 40000 + int(rng() % 30000) : int(rng() % 12);
        const unsigned badOdds = round % 3 == 0 ? 0 : round % 3 == 1 ? 20000 : 8;
        for (int i = 0; i < pieces; ++i)
            bytes += badOdds && rng() % badOdds == 0 ? bad[rng() % std::size(bad)] : good[rng() % std::size(good)];
        for (const QByteArray &b : {bytes, bytes.left(bytes.isEmpty() ? 0 : qsizetype(rng() % quint32(bytes.size())))}) {
            QBuffer device;
            device.setData(b);
            ASSERT_TRUE(device.open(QIODevice::ReadOnly));
            const Utf8File want = utf8ByConverter(b);
            ASSERT_EQ(checkUtf8(device), want) << b.size() << " bytes";
            ++kinds[int(want)];
        }
    }
    // Each answer was met.
    EXPECT_GT(kinds[int(Utf8File::Valid)], 50);
    EXPECT_GT(kinds[int(Utf8File::CutOff)], 20);
    EXPECT_GT(kinds[int(Utf8File::Invalid)], 50);
}
