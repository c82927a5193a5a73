/*
 * Implements the pieces that admin commands share. parseArgs turns argv into an Args with a
 * command, positional values, options and an absolute data folder. The helpers below read files,
 * write them and print results for each command. Every file helper reports its failure on the err
 * stream and returns false, so a command can stop there; writeFile replaces its target only on a
 * successful commit.
 */
#include "core/admincommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <limits>


#include "core/paths.h"
#include "core/platform.h"

namespace hsb::admin {

namespace {

// Options that stand alone and take no value ("--segments").
bool isFlag(const QString &key)
{
    return key == QLatin1String("segments");
}

}  // namespace

bool parseArgs(const QStringList &argv, Args &args, QString &error)
{
    // E.g. ["check", "--data-dir", "/d", "--segments", "x.db"] gives command "check", options
    // data-dir=/d and segments=1, and positional ["x.db"].
    for (int i = 0; i < argv.size(); ++i) {
        const QString &s = argv[i];
        if (s.startsWith(QLatin1String("--"))) {
            QString key = s.mid(2), value;
            const int eq = key.indexOf(QLatin1Char('='));
            // An "=" wins over the flag rule, so "--segments=0" stores 0; a repeated key keeps its
            // last value.
            if (eq >= 0) {
                value = key.mid(eq + 1);
                key = key.left(eq);
            } else if (isFlag(key)) {
                value = QStringLiteral("1");
            } else {
                // A value-taking option as the last argument has nothing to take, so parsing
                // fails.
                if (i + 1 >= argv.size()) {
                    error = QStringLiteral("option --%1 needs a value").arg(key);
                    return false;
                }
                value = argv[++i];
            }
            args.options.insert(key, value);
        } else if (args.command.isEmpty()) {
            args.command = s;
        } else {
            args.positional << s;
        }
    }
    if (args.command.isEmpty()) {
        error = QStringLiteral("no command given");
        return false;
    }
    // Reached only after a successful parse, so a bad command line changes no file settings.
    keepFilesPrivate();  // whatever a command creates is private
    args.dataDir = args.options.value(QStringLiteral("data-dir"));
    if (args.dataDir.isEmpty())
        args.dataDir = defaultDataDir();
    // A relative folder is resolved against the working directory, so later paths do not depend on
    // it.
    args.dataDir = QDir(args.dataDir).absolutePath();
    return true;
}

QString resolveFile(const Args &a, const QString &name)
{
    // E.g. "./ledger.db" is used as given, while "ledger.db" resolves inside the data folder.
    if (QFileInfo(name).isAbsolute() || name.contains(QLatin1Char('/')))
        return name;
    return dataPath(a.dataDir, name);
}

bool readFile(const QString &path, QByteArray &out, QTextStream &err)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err << "cannot read " << path << ": " << f.errorString() << "\n";
        return false;
    }
    // Only a regular file, and only what it held when opened (at most what
    // one byte array holds): a device or a pipe would never end.
    if (!platform::isRegularFile(f.handle())) {
        err << "cannot read " << path << ": not a regular file\n";
        return false;
    }
    const qint64 size = f.size();
    // The read is capped below the largest int so the whole file fits one byte array.
    constexpr qint64 kMaxRead = std::numeric_limits<int>::max() - 64;
    if (size > kMaxRead) {
        err << "cannot read " << path << ": too large\n";
        return false;
    }
    out = f.read(size);
    // A short read, e.g. from a file truncated after opening, counts as a failure.
    if (out.size() != size) {
        err << "cannot read " << path << ": " << f.errorString() << "\n";
        return false;
    }
    return true;
}

bool openInputFile(const QString &path, QFile &file, QTextStream &err)
{
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "cannot read " << path << ": " << file.errorString() << "\n";
        return false;
    }
    if (!platform::isRegularFile(file.handle())) {
        err << "cannot read " << path << ": not a regular file\n";
        // Closed here so the caller never holds an open device or pipe.
        file.close();
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &data, QTextStream &err)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        err << "cannot write " << path << ": " << f.errorString() << "\n";
        return false;
    }
    f.write(data);
    if (!f.commit()) {
        err << "cannot write " << path << ": " << f.errorString() << "\n";
        return false;
    }
    return true;
}

void printJson(QTextStream &out, const QJsonObject &obj)
{
    out << QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)) << '\n';
    // Flushing puts each object out as its own line at once.
    out.flush();
}

std::optional<QString> required(const Args &a, const QString &name, QTextStream &err)
{
    // An option given with an empty value still counts as present and is returned.
    if (!a.options.contains(name)) {
        err << "missing option --" << name << '\n';
        return std::nullopt;
    }
    return a.options.value(name);
}

}  // namespace hsb::admin
