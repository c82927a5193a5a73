#include "mainwin/quicksearch.h"

#include <algorithm>

#include "store/ledger.h"

namespace hsb {

BrowserLists readBrowserLists(RecordStore &st)
{
    BrowserLists l;
    const int back = st.recordNumber();
    const int count = st.recordCount();
    const int loans = std::max(0, count - 1);
    l.names.reserve(loans);
    l.accounts.reserve(loans);
    l.identities.reserve(loans);
    l.phones.reserve(loans);
    l.records.reserve(size_t(loans));
    l.addresses.reserve(std::max(0, count));
    for (int r = 1; r <= count && st.go(r); ++r) {
        l.addresses << st.readText(lf::Address);
        if (r == 1)
            continue;
        l.names << st.readText(lf::Name);
        l.accounts << QString::number(st.readInt(lf::Account));
        l.identities << st.readText(lf::IdNumber);
        l.phones << st.readText(lf::Phone);
        l.records.push_back(r);
    }
    if (back >= 1 && back <= count)
        st.go(back);
    return l;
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
