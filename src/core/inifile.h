// A plain INI file read and written like the system profile functions:
// every write goes to disk at once. Section and key names are UTF-8 and stay
// readable in the file; sections keep their order.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace hsb {

class IniFile {
public:
    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString path() const { return path_; }
    QString read(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInt(const QString &section, const QString &key, int def) const;
    // Writes and saves; false when the file cannot be written.
    bool write(const QString &section, const QString &key, const QString &value);
    // Section names in the order they stand in the file.
    QStringList sections() const;
    bool deleteSection(const QString &section);

private:
    bool save();
    struct Impl;
    std::unique_ptr<Impl> d;
    QString path_;
};

}  // namespace hsb
