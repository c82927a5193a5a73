// Strict CSV rows (see csvrows.h). Blocks are fed to the parser a line at a
// time so that every row and error knows its line; a small scan beside the
// parser follows the quoting to find carriage returns outside quotes that no
// line feed follows (the parser would take them as line ends).
#include "store/csvrows.h"

#include <QFile>
#include <QStringDecoder>

#include <array>
#include <cstring>
#include <string>

#include "core/gbtext.h"
#include "core/platform.h"

namespace hsb {

namespace {

constexpr qint64 kBlock = 1 << 16;

// The bytes the line scan looks at.
constexpr std::array<bool, 256> kMarks = [] {
    std::array<bool, 256> m{};
    m['"'] = m['\r'] = m['\n'] = true;
    return m;
}();

struct Reader {
    const std::function<bool(int, const QStringList &)> *row = nullptr;
    bool utf8 = true;
    int line = 1;         // physical line being fed
    int rowLine = 0;      // line where the current row started
    QStringList fields;
    QString error;
    bool stopped = false;

    bool failed() const { return stopped || !error.isEmpty(); }

    void field(const char *p, size_t n)
    {
        if (failed())
            return;
        if (fields.isEmpty())
            rowLine = line;
        const char *b = p ? p : "";
        bool ascii = true;
        for (size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(b[i]) >= 0x80) {
                ascii = false;
                break;
            }
        // ASCII reads the same in both encodings.
        if (ascii) {
            fields << QString::fromLatin1(b, qsizetype(n));
            return;
        }
        if (utf8) {
            // The whole file is valid UTF-8. A byte-order mark inside a field
            // is text like any other: fromUtf8 would drop one that begins it.
            if (n >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0) {
                QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
                fields << QString(d.decode(QByteArrayView(b, qsizetype(n))));
            } else {
                fields << QString::fromUtf8(b, qsizetype(n));
            }
            return;
        }
        const QByteArray bytes(b, qsizetype(n));
        const QString text = fromGb(bytes);
        if (toGb(text) != bytes) {
            error = QStringLiteral("line %1: bytes that are not GB18030 text").arg(line);
            return;
        }
        fields << text;
    }

    void endRow()
    {
        if (failed()) {
            fields.clear();
            return;
        }
        bool blank = true;
        for (const QString &f : fields)
            if (!f.isEmpty())
                blank = false;
        if (!blank && !(*row)(rowLine, fields))
            stopped = true;
        fields.resize(0);  // keeps its room for the next row
    }
};

// The strict parser: fields separated by commas, rows ended by a carriage
// return or a line feed (an empty line gives no row), a field in quotes
// holding anything with its quotes doubled. A quote inside an unquoted field
// and anything but a comma or a line end after a closing quote are errors;
// so is a file that ends inside quotes. Spaces are part of the fields.
class CsvParser {
public:
    // Parses n more bytes, calling the reader for every field and row end;
    // false at the first malformed byte (the rest is not parsed).
    bool parse(const char *s, size_t n, Reader &r)
    {
        size_t i = 0;
        while (i < n) {
            const char c = s[i++];
            switch (state_) {
            case State::RowNotBegun:
            case State::FieldNotBegun:
                if (c == '\r' || c == '\n') {
                    if (state_ == State::FieldNotBegun) {
                        submitField(r);
                        submitRow(r);
                    }
                } else if (c == ',') {
                    submitField(r);
                } else if (c == '"') {
                    state_ = State::FieldBegun;
                    quoted_ = true;
                    // A field closed by its next quote and a comma or line
                    // end in these bytes is passed on where it stands.
                    const auto *q = static_cast<const char *>(std::memchr(s + i, '"', n - i));
                    const size_t end = q ? size_t(q - s) : n;
                    if (end + 1 < n && isFieldEnd(s[end + 1])) {
                        submitBytes(r, s + i, end - i, s[end + 1]);
                        i = end + 2;
                    }
                } else {
                    state_ = State::FieldBegun;
                    quoted_ = false;
                    // Likewise an unquoted field that a comma or line end
                    // closes in these bytes.
                    size_t end = i;
                    while (end < n && !kPlainStops[static_cast<unsigned char>(s[end])])
                        ++end;
                    if (end < n && isFieldEnd(s[end])) {
                        submitBytes(r, s + i - 1, end - i + 1, s[end]);
                        i = end + 1;
                    } else {
                        entry_.append(s + i - 1, end - i + 1);
                        i = end;
                    }
                }
                break;
            case State::FieldBegun:
                if (c == '"') {
                    if (!quoted_)
                        return false;
                    entry_ += c;
                    state_ = State::MightHaveEnded;
                } else if (c == ',' && !quoted_) {
                    submitField(r);
                } else if ((c == '\r' || c == '\n') && !quoted_) {
                    submitField(r);
                    submitRow(r);
                } else {
                    entry_ += c;
                    i = takeRun(s, i, n);
                }
                break;
            case State::MightHaveEnded:
                // The quote before closed the field, or this one doubles it.
                if (c == ',' || c == '\r' || c == '\n') {
                    entry_.pop_back();
                    submitField(r);
                    if (c != ',')
                        submitRow(r);
                } else if (c == '"') {
                    state_ = State::FieldBegun;
                } else {
                    return false;
                }
                break;
            }
        }
        return true;
    }

    // The end of the file: false inside quoted text; else the last row,
    // when no line end closed it.
    bool finish(Reader &r)
    {
        if (state_ == State::FieldBegun && quoted_)
            return false;
        if (state_ == State::MightHaveEnded)
            entry_.pop_back();
        if (state_ != State::RowNotBegun) {
            submitField(r);
            submitRow(r);
        }
        return true;
    }

private:
    enum class State { RowNotBegun, FieldNotBegun, FieldBegun, MightHaveEnded };

    // Takes the bytes from i on that end nothing (within quotes: no quote;
    // else no comma, quote or line end) whole; where they stop.
    size_t takeRun(const char *s, size_t i, size_t n)
    {
        const auto &stops = quoted_ ? kQuotedStops : kPlainStops;
        size_t j = i;
        while (j < n && !stops[static_cast<unsigned char>(s[j])])
            ++j;
        entry_.append(s + i, j - i);
        return j;
    }
    static bool isFieldEnd(char c) { return c == ',' || c == '\r' || c == '\n'; }
    // A whole field in the bytes fed (entry_ is empty at a field's start)
    // and the comma or line end that closed it.
    void submitBytes(Reader &r, const char *p, size_t len, char end)
    {
        r.field(p, len);
        quoted_ = false;
        state_ = State::FieldNotBegun;
        if (end != ',')
            submitRow(r);
    }
    void submitField(Reader &r)
    {
        r.field(entry_.data(), entry_.size());
        entry_.clear();
        quoted_ = false;
        state_ = State::FieldNotBegun;
    }
    void submitRow(Reader &r)
    {
        r.endRow();
        entry_.clear();
        quoted_ = false;
        state_ = State::RowNotBegun;
    }

    static constexpr std::array<bool, 256> kPlainStops = [] {
        std::array<bool, 256> m{};
        m[','] = m['"'] = m['\r'] = m['\n'] = true;
        return m;
    }();
    static constexpr std::array<bool, 256> kQuotedStops = [] {
        std::array<bool, 256> m{};
        m['"'] = true;
        return m;
    }();

    State state_ = State::RowNotBegun;
    bool quoted_ = false;
    std::string entry_;
};

// The bytes at the end of a block that begin a character the block does
// not finish (at most three): held back for the next block.
qsizetype unfinishedTail(const QByteArray &block)
{
    const qsizetype n = block.size();
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(block[n - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

Utf8File checkUtf8(QIODevice &device)
{
    // Whole characters are checked in place, block by block; a character
    // that runs on into the next block is checked with it.
    QByteArray carry;
    while (!device.atEnd()) {
        QByteArray block = device.read(kBlock);
        if (block.isEmpty())
            break;
        if (!carry.isEmpty())
            block.prepend(carry);
        const qsizetype held = unfinishedTail(block);
        if (!QByteArrayView(block.constData(), block.size() - held).isValidUtf8())
            return Utf8File::Invalid;
        carry = block.right(held);
    }
    // What the file ends with is read as the converter reads it: a
    // character begun but not ended is held by the decoder, and one more
    // byte that cannot continue it shows it.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString tail = utf8.decode(carry);
    if (utf8.hasError())
        return Utf8File::Invalid;
    const QString rest = utf8.decode(QByteArrayView("\n"));
    Q_UNUSED(tail);
    Q_UNUSED(rest);
    return utf8.hasError() ? Utf8File::CutOff : Utf8File::Valid;
}

bool readCsvRows(const QString &path, const std::function<bool(int, const QStringList &)> &row, QString *error)
{
    error->clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    if (!platform::isRegularFile(f.handle())) {
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    Reader r;
    r.row = &row;
    const Utf8File utf8 = checkUtf8(f);
    if (utf8 == Utf8File::CutOff) {
        // Not GB18030 either: a UTF-8 file whose last character was cut off.
        int lines = 1;
        if (f.seek(0))
            while (!f.atEnd()) {
                const QByteArray block = f.read(kBlock);
                if (block.isEmpty())
                    break;
                lines += int(block.count('\n'));
            }
        *error = QStringLiteral("line %1: the file ends inside a UTF-8 character (it was cut short)").arg(lines);
        return false;
    }
    r.utf8 = utf8 == Utf8File::Valid;
    if (!f.seek(0)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    CsvParser parser;

    bool first = true;
    bool inQuotes = false;
    bool pendingCr = false;  // the last byte fed was a CR outside quotes
    int quoteLine = 1;       // where the last quoted text opened
    auto feed = [&](const char *p, size_t n) {
        if (!parser.parse(p, n, r))
            r.error = QStringLiteral("line %1: malformed CSV (a quote inside an unquoted field, or text "
                                     "after a closing quote)").arg(r.line);
    };
    while (!r.failed()) {
        QByteArray block = f.read(kBlock);
        if (block.isEmpty()) {
            if (f.error() != QFileDevice::NoError) {
                *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
                return false;
            }
            break;
        }
        if (first) {
            if (r.utf8 && block.startsWith("\xEF\xBB\xBF"))
                block.remove(0, 3);
            first = false;
        }
        const char *p = block.constData();
        const qsizetype n = block.size();
        qsizetype start = 0;
        for (qsizetype i = 0; i < n && !r.failed(); ++i) {
            // Bytes other than quotes, carriage returns and line feeds change
            // nothing the scan follows.
            if (!pendingCr) {
                while (i < n && !kMarks[static_cast<unsigned char>(p[i])])
                    ++i;
                if (i == n)
                    break;
            }
            const char c = p[i];
            if (pendingCr && c != '\n') {
                r.error = QStringLiteral("line %1: a carriage return that ends no line").arg(r.line);
                break;
            }
            pendingCr = false;
            if (c == '"') {
                inQuotes = !inQuotes;
                if (inQuotes)
                    quoteLine = r.line;
            } else if (c == '\r' && !inQuotes) {
                pendingCr = true;
            } else if (c == '\n') {
                feed(p + start, size_t(i + 1 - start));
                start = i + 1;
                ++r.line;
            }
        }
        if (!r.failed() && start < n)
            feed(p + start, size_t(n - start));
    }
    if (!r.failed() && pendingCr)
        r.error = QStringLiteral("line %1: a carriage return that ends no line").arg(r.line);
    if (!r.failed() && !parser.finish(r))
        r.error = QStringLiteral("line %1: unterminated quoted text").arg(quoteLine);
    *error = r.error;
    return !r.failed();
}

}  // namespace hsb
