// The CSV reader against libcsv in strict mode, the reader it replaced: the
// same rows from the same bytes, and an error where libcsv finds one.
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
