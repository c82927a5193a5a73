#include "mainwin/quicksearch.h"

#include <algorithm>

#include "store/ledger.h"

namespace hsb {

const std::vector<int> &browserListFields()
{
    static const std::vector<int> fields{lf::Address, lf::Name, lf::Account, lf::IdNumber, lf::Phone};
    return fields;
}

BrowserLists readBrowserLists(RecordStore &st)
{
    BrowserLists l;
    const int count = st.recordCount();
    const int loans = std::max(0, count - 1);
    l.names.reserve(loans);
    l.accounts.reserve(loans);
    l.identities.reserve(loans);
    l.phones.reserve(loans);
    l.records.reserve(size_t(loans));
    l.addresses.reserve(std::max(0, count));
    // One pass over the whole ledger, the header record's address included.
    st.scanFields(browserListFields(),
                  [&](int r, const std::vector<Value> &v) {
                      l.addresses << v[0].text;
                      if (r == 1)
                          return;
                      l.names << v[1].text;
                      l.accounts << QString::number(v[2].i);
                      l.identities << v[3].text;
                      l.phones << v[4].text;
                      l.records.push_back(r);
                  });
    return l;
}

bool patchBrowserLists(RecordStore &st, BrowserLists &l, const std::vector<RecordStore::RecordChange> &changes)
{
    // Beyond this many records to read, one pass over the ledger is as quick.
    constexpr size_t kMostRecords = 2000;
    if (changes.size() > kMostRecords)
        return false;
    std::vector<int> dirty;  // records to read, numbered as they stand now
    for (const RecordStore::RecordChange &c : changes) {
        const int count = int(l.addresses.size());
        switch (c.kind) {
        case RecordStore::RecordChange::Written:
            if (c.record < 1 || c.record > count)
                return false;
            dirty.push_back(c.record);
            break;
        case RecordStore::RecordChange::Inserted:
            // The header record stays first; a record is added behind it.
            if (c.record < 2 || c.record > count + 1)
                return false;
            for (int &r : dirty)
                if (r >= c.record)
                    ++r;
            dirty.push_back(c.record);
            l.addresses.insert(c.record - 1, QString());
            l.names.insert(c.record - 2, QString());
            l.accounts.insert(c.record - 2, QString());
            l.identities.insert(c.record - 2, QString());
            l.phones.insert(c.record - 2, QString());
            l.records.push_back(int(l.records.size()) + 2);
            break;
        case RecordStore::RecordChange::Removed:
            if (c.record < 2 || c.record > count)
                return false;
            dirty.erase(std::remove(dirty.begin(), dirty.end(), c.record), dirty.end());
            for (int &r : dirty)
                if (r > c.record)
                    --r;
            l.addresses.removeAt(c.record - 1);
            l.names.removeAt(c.record - 2);
            l.accounts.removeAt(c.record - 2);
            l.identities.removeAt(c.record - 2);
            l.phones.removeAt(c.record - 2);
            l.records.pop_back();
            break;
        }
    }
    if (int(l.addresses.size()) != st.recordCount())
        return false;
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    const int before = st.recordNumber();
    bool ok = true;
    for (int r : dirty) {
        if (!st.go(r)) {
            ok = false;
            break;
        }
        l.addresses[r - 1] = st.read(lf::Address).text;
        if (r == 1)
            continue;
        l.names[r - 2] = st.read(lf::Name).text;
        l.accounts[r - 2] = QString::number(st.read(lf::Account).i);
        l.identities[r - 2] = st.read(lf::IdNumber).text;
        l.phones[r - 2] = st.read(lf::Phone).text;
    }
    if (before >= 1 && before <= st.recordCount())
        st.go(before);
    return ok;
}

int firstWithPrefix(const QStringList &items, const QString &prefix)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].startsWith(prefix, Qt::CaseInsensitive))
            return int(i);
    return -1;
}

int typedChoice(const QStringList &items, const QString &typed)
{
    if (!items.contains(typed))
        return -1;
    return firstWithPrefix(items, typed);
}

}  // namespace hsb
