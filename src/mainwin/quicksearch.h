// The four quick-search lists of the main window (names, account numbers,
// identity numbers, phones: one item per loan, in record order) and the
// rules by which typing in a box picks an item.
#pragma once

#include <QString>
#include <QStringView>
#include <vector>

#include "mainwin/packedtexts.h"
#include "store/recordstore.h"

namespace hsb {

struct BrowserLists {
    PackedTexts names;       // 名
    PackedTexts accounts;    // 科, as decimal text
    PackedTexts identities;  // 身号
    PackedTexts phones;      // 电话
    std::vector<int> records;  // item k is record records[k] (k + 2)
    // 址 of every record from the first (the header record) on: address
    // of record n at index n - 1. The village tree groups by it.
    PackedTexts addresses;
};

// The ledger fields the lists are read from (址 名 科 身号 电话): the lists
// need reading again only when one of these or the record set changed.
const std::vector<int> &browserListFields();

// One pass over the ledger (the current store). The current record is
// left where it was.
BrowserLists readBrowserLists(RecordStore &store);

// Brings lists read earlier up to date with the changes the store told
// since then (RecordStore::changesSince): records added or removed are
// added to or taken out of the lists, and only the records concerned are
// read. False when that cannot be done; the lists must then be read again.
// The current record is left where it was.
bool patchBrowserLists(RecordStore &store, BrowserLists &lists,
                       const std::vector<RecordStore::RecordChange> &changes);

// The first item whose text begins with `prefix`, ignoring case; -1 when
// none does.
int firstWithPrefix(const PackedTexts &items, QStringView prefix);

// Typing in a box: when some item's text equals the typed text exactly, the
// first item beginning with it; otherwise -1 (nothing is chosen).
int typedChoice(const PackedTexts &items, QStringView typed);

// The shared digit buffer of the account, identity and phone boxes.
inline bool isBufferDigit(const QString &typed)
{
    return typed.size() == 1 && typed[0] >= QLatin1Char('0') && typed[0] <= QLatin1Char('9');
}

}  // namespace hsb
