/*
 * Helpers that every finding query shares. They resolve a ledger field name in a store whose
 * fields carry short or long names, give the matching filter names, test substrings ignoring Latin
 * case only, and supply a condition that matches nothing.
 */
#include "find/listquery.h"

#include "lists/listfile.h"

namespace hsb {

namespace {

inline QChar foldLatin(QChar c)
{
    const char16_t u = c.unicode();
    // Only A-Z move, to a-z by adding 32; every other character is returned unchanged.
    return u >= u'A' && u <= u'Z' ? QChar(char16_t(u + 32)) : c;
}

}  // namespace

int fieldIn(const RecordStore &store, const QString &ledgerName)
{
    if (const int n = store.fieldNumber(ledgerName))
        return n;
    for (const auto &[shortName, longName] : longNamePairs())
        if (shortName == ledgerName)
            return store.fieldNumber(longName);
    return 0;
}

RecordFilter::Names fieldNamesOf(const QString &ledgerName)
{
    RecordFilter::Names names{ledgerName};
    for (const auto &[shortName, longName] : longNamePairs())
        if (shortName == ledgerName)
            names << longName;
    return names;
}

bool containsIgnoringLatinCase(const QString &haystack, const QString &needle)
{
    const qsizetype n = needle.size();
    const qsizetype h = haystack.size();
    if (n == 0)
        return true;
    const QChar *hp = haystack.constData();
    const QChar *np = needle.constData();
    // Tries each start where the needle still fits, so a needle longer than the haystack never
    // enters the loop and gives false. Example: "AbC" in "xabcx" matches at i = 1.
    for (qsizetype i = 0; i + n <= h; ++i) {
        qsizetype j = 0;
        while (j < n && foldLatin(hp[i + j]) == foldLatin(np[j]))
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

RecordStore::Condition noRecord()
{
    return [](RecordStore &) { return false; };
}

}  // namespace hsb
