// Strict reading of a CSV file (RFC 4180), one row at a time.
//
// The file is parsed in blocks, so its size never matters. A quote inside
// an unquoted field, text after a closing quote, an unterminated quoted
// field and a carriage return that does not end a line are errors naming
// the line; so is a file that is not a regular file. The
// text is UTF-8 when the whole file is valid UTF-8 (a leading byte-order mark
// is skipped), GB18030 otherwise; GB18030 bytes that do not read back as
// themselves are an error too, and so is a file that is valid UTF-8 up to a
// last character cut short. No byte is ever replaced. Blank lines are
// skipped.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>

namespace hsb {

// How the bytes of a device, read in blocks from where it stands, read as
// UTF-8: all valid; valid up to a last character whose first bytes alone
// end them (cut short); or not UTF-8.
enum class Utf8File { Valid, CutOff, Invalid };
Utf8File checkUtf8(QIODevice &device);

// Calls row(line where the row starts, its fields) for every row until it
// returns false. False with *error set ("line N: ...") on a malformed file,
// false with *error empty when row stopped the reading.
bool readCsvRows(const QString &path, const std::function<bool(int, const QStringList &)> &row, QString *error);

}  // namespace hsb
