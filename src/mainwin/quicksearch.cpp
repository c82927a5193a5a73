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
