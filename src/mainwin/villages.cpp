#include "mainwin/villages.h"

#include "core/inifile.h"

namespace hsb {

QStringList registeredVillages(const QString &iniPath)
{
    IniFile ini(iniPath);
    QStringList out;
    for (const QString &section : ini.sections())
        out << ini.read(section, kVillageKey);
    return out;
}

bool registerVillageName(const QString &iniPath, const QString &name)
{
    if (name.isEmpty())
        return false;
    IniFile ini(iniPath);
    return ini.write(name, kVillageKey, name);
}

bool deregisterVillageName(const QString &iniPath, const QString &name)
{
    IniFile ini(iniPath);
    for (const QString &section : ini.sections())
        if (ini.read(section, kVillageKey) == name)
            return ini.deleteSection(section);
    return false;
}

std::vector<VillageGroup> groupByVillage(const QStringList &villages, const QStringList &addresses,
                                         const QStringList &loanNames)
{
    std::vector<VillageGroup> groups;
    groups.reserve(size_t(villages.size()));
    for (const QString &v : villages) {
        VillageGroup g;
        g.village = v;
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            if (!addresses[i].contains(v))
                continue;
            const qsizetype k = i - 1;  // index in the name list
            g.members.push_back({int(i + 1), k >= 0 && k < loanNames.size() ? loanNames[k] : QString()});
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

}  // namespace hsb
