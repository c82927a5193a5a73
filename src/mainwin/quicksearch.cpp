#include "mainwin/quicksearch.h"

#include <algorithm>

#include "store/ledger.h"

namespace hsb {

const std::vector<int> &browserListFields()
{
    static const std::vector<int> fields{lf::Address, lf::Name, lf::Account, lf::IdNumber, lf::Phone};
    return fields;
}

namespace {

// The texts in the order readAt gives: item n is the text read at readAt[n].
PackedTexts reordered(const PackedTexts &texts, const std::vector<qsizetype> &readAt)
{
    PackedTexts out;
    // Every k once (a permutation): checked by the caller.
    out.reserve(qsizetype(readAt.size()));
    for (qsizetype k : readAt)
        out.append(texts.at(k));
    return out;
}

}  // namespace

BrowserLists readBrowserLists(RecordStore &st)
{
    BrowserLists l;
    const int count = st.recordCount();
    const int loans = std::max(0, count - 1);
    l.names.reserve(loans);
    l.accounts.reserve(loans);
    l.identities.reserve(loans);
    l.phones.reserve(loans);
    l.addresses.reserve(std::max(0, count));
    // One pass over the whole ledger in the order the store keeps it (the
    // header record's address included), then into record order if a
    // record was inserted in front of others. The values' texts are only
    // looked at here, never kept, so the scan reads every row into the same
    // strings.
    std::vector<int> read;  // record number of the k-th record read
    read.reserve(size_t(std::max(0, count)));
    bool inOrder = true;
    const bool ok = st.scanFieldsAsStored(browserListFields(), [&](int r, const std::vector<Value> &v) {
        inOrder = inOrder && r == int(read.size()) + 1;
        read.push_back(r);
        l.addresses.append(v[0].text);
        l.names.append(v[1].text);
        l.accounts.appendNumber(v[2].i);
        l.identities.append(v[3].text);
        l.phones.append(v[4].text);
    });
    if (!ok || int(read.size()) != count)
        return BrowserLists{};
    if (!inOrder) {
        // Record number n was read at readAt[n - 1].
        std::vector<qsizetype> readAt(read.size(), -1);
        for (size_t k = 0; k < read.size(); ++k) {
            const int r = read[k];
            if (r < 1 || r > count || readAt[size_t(r - 1)] >= 0)
                return BrowserLists{};
            readAt[size_t(r - 1)] = qsizetype(k);
        }
        l.addresses = reordered(l.addresses, readAt);
        l.names = reordered(l.names, readAt);
        l.accounts = reordered(l.accounts, readAt);
        l.identities = reordered(l.identities, readAt);
        l.phones = reordered(l.phones, readAt);
    }
    // The header record (record 1, now first) has no item in the boxes.
    if (count >= 1) {
        l.names.removeAt(0);
        l.accounts.removeAt(0);
        l.identities.removeAt(0);
        l.phones.removeAt(0);
    }
    l.records.resize(size_t(loans));
    for (int k = 0; k < loans; ++k)
        l.records[size_t(k)] = k + 2;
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
            l.addresses.insert(c.record - 1, {});
            l.names.insert(c.record - 2, {});
            l.accounts.insert(c.record - 2, {});
            l.identities.insert(c.record - 2, {});
            l.phones.insert(c.record - 2, {});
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
        l.addresses.replace(r - 1, st.read(lf::Address).text);
        if (r == 1)
            continue;
        l.names.replace(r - 2, st.read(lf::Name).text);
        l.accounts.replace(r - 2, QString::number(st.read(lf::Account).i));
        l.identities.replace(r - 2, st.read(lf::IdNumber).text);
        l.phones.replace(r - 2, st.read(lf::Phone).text);
    }
    if (before >= 1 && before <= st.recordCount())
        st.go(before);
    return ok;
}

int firstWithPrefix(const PackedTexts &items, QStringView prefix)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).startsWith(prefix, Qt::CaseInsensitive))
            return int(i);
    return -1;
}

int typedChoice(const PackedTexts &items, QStringView typed)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i) == typed)
            return firstWithPrefix(items, typed);
    return -1;
}

}  // namespace hsb
