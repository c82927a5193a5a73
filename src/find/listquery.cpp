#include "find/listquery.h"

#include <QHash>

namespace hsb {

namespace {

const QHash<QString, QString> &longNames()
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("b"), QStringLiteral("本年收本")},  {QStringLiteral("x"), QStringLiteral("本年收息")},
        {QStringLiteral("科"), QStringLiteral("贷款科目")}, {QStringLiteral("名"), QStringLiteral("客户名称")},
        {QStringLiteral("金"), QStringLiteral("借款金额")}, {QStringLiteral("借"), QStringLiteral("借款日期")},
        {QStringLiteral("到"), QStringLiteral("到期日期")}, {QStringLiteral("时"), QStringLiteral("时效日期")},
        {QStringLiteral("止"), QStringLiteral("利息结止")}, {QStringLiteral("式"), QStringLiteral("贷款方式")},
        {QStringLiteral("管"), QStringLiteral("管户经理")}, {QStringLiteral("行"), QStringLiteral("所属行业")},
        {QStringLiteral("种"), QStringLiteral("贷款种类")}, {QStringLiteral("性"), QStringLiteral("客户性质")},
        {QStringLiteral("产"), QStringLiteral("抵债资产")}, {QStringLiteral("址"), QStringLiteral("地址电话")},
        {QStringLiteral("类"), QStringLiteral("五级分类")}, {QStringLiteral("旧类"), QStringLiteral("四级分类")},
    };
    return names;
}

inline QChar foldLatin(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? QChar(char16_t(u + 32)) : c;
}

}  // namespace

int fieldIn(const RecordStore &store, const QString &ledgerName)
{
    if (const int n = store.fieldNumber(ledgerName))
        return n;
    const auto it = longNames().constFind(ledgerName);
    return it == longNames().cend() ? 0 : store.fieldNumber(*it);
}

bool containsIgnoringLatinCase(const QString &haystack, const QString &needle)
{
    const qsizetype n = needle.size();
    const qsizetype h = haystack.size();
    if (n == 0)
        return true;
    const QChar *hp = haystack.constData();
    const QChar *np = needle.constData();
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
