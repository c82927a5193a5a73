/*
 * Reads and writes a UTF-8 INI file through SimpleIni, kept behind the Impl pointer. The
 * constructor loads the whole file once and reads are served from memory. Every write or section
 * deletion saves the whole file again at once.
 */
#include "core/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <SimpleIni.h>
#include <list>

namespace hsb {

struct IniFile::Impl {
    CSimpleIniA ini{true, false, false};  // UTF-8, single keys, no multiline
};

IniFile::IniFile(const QString &path) : d(std::make_unique<Impl>()), path_(path)
{
    // Entries are saved as key=value, with no spaces around the equals sign.
    d->ini.SetSpaces(false);
    QFile f(path);
    // A missing or unreadable file leaves the store empty, and the first write creates the file.
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray data = f.readAll();
        d->ini.LoadData(data.constData(), size_t(data.size()));
    }
}

IniFile::~IniFile() = default;

QString IniFile::read(const QString &section, const QString &key, const QString &def) const
{
    const QByteArray s = section.toUtf8(), k = key.toUtf8();
    // nullptr as the default tells an absent key from one with an empty value, so only an absent
    // key falls back to def.
    const char *v = d->ini.GetValue(s.constData(), k.constData(), nullptr);
    return v ? QString::fromUtf8(v) : def;
}

int IniFile::readInt(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const int v = read(section, key).trimmed().toInt(&ok);
    // Text that is not a whole number, such as "" or "12a", gives def.
    return ok ? v : def;
}

bool IniFile::write(const QString &section, const QString &key, const QString &value)
{
    const QByteArray s = section.toUtf8(), k = key.toUtf8(), v = value.toUtf8();
    if (d->ini.SetValue(s.constData(), k.constData(), v.constData()) < 0)
        return false;
    return save();
}

QStringList IniFile::sections() const
{
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllSections(names);
    // The sections are sorted back into the order in which they were loaded or added.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto &e : names)
        out << QString::fromUtf8(e.pItem);
    return out;
}

bool IniFile::deleteSection(const QString &section)
{
    const QByteArray s = section.toUtf8();
    // Delete is false when the section does not exist, and nothing is saved then.
    if (!d->ini.Delete(s.constData(), nullptr))
        return false;
    return save();
}

bool IniFile::save()
{
    std::string out;
    if (d->ini.Save(out) < 0)
        return false;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // QSaveFile writes to a temporary file that commit renames over the old one, so a failed save
    // leaves the previous file in place. commit also fails if a write errored.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(out.data(), qint64(out.size()));
    return f.commit();
}

}  // namespace hsb
