/*
 * Keeps the registered village names in an ini file and groups ledger records by the village their
 * address contains. Each registered village is its own section, named after the village and
 * holding the name again under kVillageKey. Registration refuses empty or over-long names before
 * anything is written, and deregistration finds the section by its stored value. villageInAddress
 * pulls a candidate village out of a typed address so the entry form can offer to register it.
 * groupByVillage builds one matcher per village and then makes a single pass over the addresses.
 */
#include "mainwin/villages.h"

#include <QStringMatcher>
#include <algorithm>

#include "core/gbtext.h"
#include "core/inifile.h"
#include "store/ledger.h"

namespace hsb {

QStringList registeredVillages(const QString &iniPath)
{
    IniFile ini(iniPath);
    QStringList out;
    for (const QString &section : ini.sections())
        out << ini.read(section, kVillageKey);
    return out;
}

QString villageNameTooLong(const QString &name)
{
    // The limit is the length of the address field, taken from the 1-based field list at
    // lf::Address - 1, because a village is only ever found inside an address.
    return overLengthMessage(QStringLiteral("村名"), name, ledgerFieldList()[size_t(lf::Address - 1)].length);
}

bool registerVillageName(const QString &iniPath, const QString &name)
{
    // The name is both the section name and the value, so a name that could never be found in an
    // address is never written.
    if (name.isEmpty() || !villageNameTooLong(name).isEmpty())
        return false;
    IniFile ini(iniPath);
    return ini.write(name, kVillageKey, name);
}

bool deregisterVillageName(const QString &iniPath, const QString &name)
{
    IniFile ini(iniPath);
    // The search goes by the stored value, not by the section name, and only the first section
    // that matches is deleted.
    for (const QString &section : ini.sections())
        if (ini.read(section, kVillageKey) == name)
            return ini.deleteSection(section);
    return false;
}

QString villageInAddress(const QString &address)
{
    const QString a = address.trimmed();
    const qsizetype end = a.indexOf(QStringLiteral("村"));
    if (end <= 0)  // no 村, or nothing before it
        return a;
    QString village = a.left(end + 1);
    // The last place name above the village, if any, is not part of it.
    qsizetype start = 0;
    for (const QChar c : {u'乡', u'镇', u'县', u'区', u'市', u'省'})
        start = std::max(start, village.lastIndexOf(c, end - 1) + 1);
    // When a place mark stands right before 村 ("柳溪镇村": start 3 = end 3), the whole text is kept so
    // that a bare 村 is never returned.
    if (start < end)  // something is left before 村
        village = village.mid(start);
    return village;
}

std::vector<VillageGroup> groupByVillage(const QStringList &villages, const PackedTexts &addresses,
                                         const PackedTexts &loanNames)
{
    std::vector<VillageGroup> groups(size_t(villages.size()));
    for (qsizetype v = 0; v < villages.size(); ++v)
        groups[size_t(v)].village = villages[v];
    // One pass over the addresses; each is tried against every village.
    std::vector<QStringMatcher> matchers;
    matchers.reserve(size_t(villages.size()));
    for (const QString &v : villages)
        matchers.emplace_back(v);
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QStringView address = addresses.at(i);
        for (size_t v = 0; v < matchers.size(); ++v) {
            if (matchers[v].indexIn(address) < 0)
                continue;
            // Address index i is record i + 1, and that record's name is at index i - 1. Index 0
            // is the header record, so k = -1 gives an empty name, as does any record past the end
            // of loanNames.
            const qsizetype k = i - 1;  // index in the name list
            // A record whose address contains several village names is added to each of those
            // groups.
            groups[v].members.push_back({int(i + 1), k >= 0 && k < loanNames.size() ? loanNames.at(k).toString() : QString()});
        }
    }
    return groups;
}

}  // namespace hsb
