// Village groups: the registered village names in pz.ini (one section per
// village, key "yy" holding the name) and the grouping of the borrowers by
// the village their address names.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "mainwin/packedtexts.h"

namespace hsb {

inline const QString kVillageKey = QStringLiteral("yy");
inline const QString kRegisterVillageTitle = QStringLiteral("请输入村名");
inline const QString kRegisterVillagePrompt = QStringLiteral(
    "注册村名是为了给贷户分组,比如我注册一个村名 柳溪 则只要地址中含有柳溪字样的贷户，都会归集到 柳溪 名下排列。");
inline const QString kVillageNotEmptyMessage = QStringLiteral("目前该村名下尚有用户,暂不能删除");

// The "yy" values of the sections of the file, in file order.
QStringList registeredVillages(const QString &iniPath);

// A village is found by its name inside addresses, so its name is no longer
// than an address (址) holds: the refusal of a longer name ("村名最多20个汉字
// (40字节),请缩短"), the empty text when the name fits.
QString villageNameTooLong(const QString &name);

// Writes section `name` with yy = `name`; false when the file cannot be
// written, or the name is empty or longer than villageNameTooLong allows.
bool registerVillageName(const QString &iniPath, const QString &name);

// Deletes the section whose "yy" value equals `name`; false when there is
// none or the file cannot be written.
bool deregisterVillageName(const QString &iniPath, const QString &name);

// The village an address names, to offer registering it: the text up to
// and including its first 村, without what comes before it up to a 乡, 镇,
// 县, 区, 市 or 省 ("柳溪镇石桥村五组" names 石桥村). An address without 村,
// or starting with it, names itself (a bare 村 would match every village).
// Spaces around the address do not count; empty for an empty address.
QString villageInAddress(const QString &address);

struct VillageMember {
    int record = 0;
    QString name;
};

struct VillageGroup {
    QString village;
    std::vector<VillageMember> members;  // in record order
};

// One group per village, in the order given; a record belongs to every
// village whose name its address contains (exact substring). `addresses`
// holds 址 of record n at index n - 1 (the header record included);
// `loanNames` holds 名 of record n at index n - 2, as the name box does
// (the header record has no name).
std::vector<VillageGroup> groupByVillage(const QStringList &villages, const PackedTexts &addresses,
                                         const PackedTexts &loanNames);

}  // namespace hsb
