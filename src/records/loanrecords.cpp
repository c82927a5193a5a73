/*
 * Turns the entry form's texts into ledger values and carries out the add, modify, delete,
 * reclassify and blacklist writes on a RecordStore. The typing aids derive dates and account
 * numbers from texts without touching the store. checkNewLoan and findBadInput run their checks in
 * a fixed order, and the first failure is the one reported. Record 1 is the header, holding the
 * blacklist notes and the last-change date. Borrowers start at record 2, so scans and navigation
 * start there. Each multi-step write runs through inOneBatch, and on failure the code tries to
 * make the previous current record current again.
 */
#include "records/loanrecords.h"

#include "core/gbtext.h"

#include "core/numbers.h"
#include "store/ledger.h"

namespace hsb {

namespace {

QString dateOrEmpty(const QString &text, const std::function<DateTime(DateTime)> &shift)
{
    // A blank text stays blank instead of shifting the empty date.
    if (text.trimmed().isEmpty())
        return {};
    return dateText(shift(parseDate(text.trimmed())));
}

// These converters feed newRecordValues; the date converter trims before parsing, like
// dateOrEmpty.
std::optional<Value> text(const QString &v) { return Value::ofText(v); }
std::optional<Value> date(const QString &v) { return Value::ofDate(parseDate(v.trimmed())); }
std::optional<Value> number(const QString &v) { return Value::ofDouble(readNumber(v)); }

qint64 accountNumber(const QString &v)
{
    return qint64(truncToInt(readNumber(v)));
}

// Runs `work` as one batch of the current store: committed when it
// succeeds, rolled back (leaving the store as it was) when it fails.
bool inOneBatch(RecordStore &st, const std::function<bool()> &work)
{
    RecordStore::Batch batch(st);
    // Because && short-circuits, work does not run when the batch did not open, and commit is only
    // tried after work has returned true.
    return batch.ok() && work() && batch.commit();
}

}  // namespace

QString derivedSettledTo(const QString &loanDate)
{
    return dateOrEmpty(loanDate, [](DateTime d) { return d - 1.0; });
}

QString derivedTimeLimit(const QString &dueDate)
{
    return dateOrEmpty(dueDate, [](DateTime d) { return addYears(d, 2); });
}

QString derivedGuarantee(const QString &dueDate)
{
    return dateOrEmpty(dueDate, [](DateTime d) { return addMonths(d, 6); });
}

QString normalisedDateText(const QString &typed)
{
    DateTime d = kEmptyDate;
    // Text that is not a date is handed back unchanged, so the user still sees what was typed and
    // can correct it.
    if (typed.trimmed().isEmpty() || !tryParseDate(typed.trimmed(), d))
        return typed;
    return dateText(d);
}

std::optional<QString> accountFromSubject(const QString &typed, int ledgerRecords)
{
    const QString t = typed.trimmed();
    // The digit loop before toLongLong means the whole text is read as the number; signs, spaces
    // inside and letters give nothing.
    if (t.isEmpty() || t.size() > 6)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const qint64 subject = t.toLongLong();
    // 100000 itself is refused. The accepted range is 100001 to 999999.
    if (subject <= 100000 || subject > 999999)
        return std::nullopt;
    // Example: subject "123000" in a ledger of 57 records gives 123000 × 1,000,000 + 57 =
    // "123000000057", twelve digits, which is the length the window allows the account box.
    return QString::number(subject * 1000000 + ledgerRecords);
}

QString duplicateNameMessage(const QString &name)
{
    return QStringLiteral("资料库中已经有“") + name + QStringLiteral("”贷户名称建议填写为:“") + name +
           QStringLiteral("1”或“") + name + QStringLiteral("2...”");
}

QString scanDuplicateNames(const RecordStore &ledger, const QString &typed,
                           const std::function<void(const QString &)> &warn)
{
    if (typed.isEmpty())
        return typed;
    QStringList names;
    // Record 1 is the header and holds no borrower name.
    ledger.scanFields({lf::Name}, [&](int no, const std::vector<Value> &v) {
        if (no >= 2)
            names << v[0].text;
    });
    QString name = typed;
    // The names are collected first and then compared in record order against the growing name.
    // With 张三 and 张三1 in the ledger, typing 张三 warns and becomes 张三1, which then matches the
    // second record, warns again and ends as 张三11.
    for (const QString &n : std::as_const(names)) {
        if (n == name) {
            warn(duplicateNameMessage(name));
            name += QLatin1Char('1');
        }
    }
    return name;
}

bool mortgageDatesDisagree(const QString &loanDate, const QString &dueDate)
{
    const DateTime a = parseDate(loanDate.trimmed());
    const DateTime b = parseDate(dueDate.trimmed());
    // Only the month and day are compared, so a loan due one or more whole years after it was lent
    // passes.
    return monthOf(a) != monthOf(b) || dayOf(a) != dayOf(b);
}

bool isBlacklisted(const QString &blacklist, const QString &id)
{
    // This is a plain substring search over the whole blacklist text, so an id that appears inside
    // a longer entry also counts.
    return !id.isEmpty() && blacklist.contains(id, Qt::CaseSensitive);
}

bool hasRegisteredVillage(const QString &address, const QStringList &villages)
{
    // The test is a case-sensitive substring match; the first registered name found in the address
    // is enough.
    for (const QString &v : villages)
        if (address.contains(v, Qt::CaseSensitive))
            return true;
    return false;
}

AddRefusal checkNewLoan(const LoanForm &f, const QString &blacklist, const QStringList &villages)
{
    // The checks run in this order and the first failure wins, because the window handles each
    // refusal differently.
    if (f.idNumber.isEmpty())
        return AddRefusal::NoIdNumber;
    if (isBlacklisted(blacklist, f.idNumber))
        return AddRefusal::Blacklisted;
    if (f.name.isEmpty() || f.amount.isEmpty())
        return AddRefusal::NoNameOrAmount;
    if (!hasRegisteredVillage(f.address, villages))
        return AddRefusal::NoVillage;
    return AddRefusal::None;
}

QString refusalMessage(AddRefusal r)
{
    switch (r) {
    case AddRefusal::NoIdNumber:
        return QStringLiteral("身份证号是检测黑名单的重要依据,请务必据实填写");
    case AddRefusal::Blacklisted:
        return QStringLiteral("用户的身份证号已被列入黑名单");
    case AddRefusal::NoNameOrAmount:
        return QStringLiteral("不能没有姓名和金额!");
    case AddRefusal::NoVillage:
        return QStringLiteral("检测到即将加入的用户所在村名没有注册，请先注册好村名");
    case AddRefusal::None:
        break;
    }
    return {};
}

std::optional<BadInput> findBadInput(const LoanForm &f)
{
    auto number = [](const QString &caption, const QString &text) -> std::optional<BadInput> {
        // readTypedNumber decides readability; the caption is reused as the box key the window
        // focuses.
        if (readTypedNumber(text))
            return std::nullopt;
        return BadInput{caption, caption + QStringLiteral("填写有误,请填入数字")};
    };
    if (auto bad = number(QStringLiteral("借款金额"), f.amount))
        return bad;
    // Only digits are allowed after trimming, so an empty account passes this check.
    const QString account = f.account.trimmed();
    for (const QChar c : account)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return BadInput{QStringLiteral("会计科目"), QStringLiteral("科目帐号只能填写数字")};
    const std::pair<const char *, const QString *> dates[] = {
        {"借款日期", &f.loanDate}, {"到期日期", &f.dueDate},   {"展期日期", &f.extension},
        {"息止日期", &f.settledTo}, {"贷款时效", &f.timeLimit}, {"担保时效", &f.guarantee},
    };
    // The dates are checked in table order, and the first one that does not parse is reported.
    for (const auto &d : dates) {
        DateTime ignored = kEmptyDate;
        if (!tryParseDate(*d.second, ignored)) {
            const QString caption = QString::fromUtf8(d.first);
            return BadInput{caption, caption + QStringLiteral("填写有误,") + kDateFormatMessage};
        }
    }
    if (auto bad = number(QStringLiteral("原始利率"), f.rate))
        return bad;
    // A text is written as typed or not at all: a character the ledger's
    // GB18030 texts cannot hold, or more than the field holds, is refused,
    // never dropped or cut off on the way in.
    struct TextBox {
        const char *caption;
        const QString *text;
        int field;
    };
    // The order of this table decides which box's problem is reported, and so which box gets the
    // focus. For each box the character check comes before the length check.
    const TextBox texts[] = {
        {"客户名称", &f.name, lf::Name},         {"客户地址", &f.address, lf::Address},
        {"借款用途", &f.purpose, lf::Purpose},   {"贷款方式", &f.method, lf::Method},
        {"贷款种类", &f.kind, lf::Kind},         {"所属行业", &f.industry, lf::Industry},
        {"抵债资产", &f.assets, lf::Assets},     {"客户经理", &f.manager, lf::Manager},
        {"其他备注", &f.remark, lf::Remark},     {"身份证号", &f.idNumber, lf::IdNumber},
        {"电话号码", &f.phone, lf::Phone},       {"利率表", &f.rateTable, lf::RateTable},
    };
    for (const TextBox &t : texts) {
        const QString caption = QString::fromUtf8(t.caption);
        if (!fitsGb(*t.text))
            return BadInput{caption, caption + QStringLiteral("中有资料库无法保存的字符,请改写")};
        const QString tooLong = textTooLong(caption, *t.text, t.field);
        if (!tooLong.isEmpty())
            return BadInput{caption, tooLong};
    }
    return std::nullopt;
}

QString textTooLong(const QString &caption, const QString &text, int field)
{
    const FieldList &fields = ledgerFieldList();
    // Field numbers are 1-based. A number out of range, or a field that is not text, gives the
    // empty text, meaning no limit applies.
    if (field < 1 || field > int(fields.size()) || fields[size_t(field - 1)].type != FieldType::Text)
        return {};
    return overLengthMessage(caption, text, fields[size_t(field - 1)].length);
}

std::vector<std::optional<Value>> newRecordValues(const LoanForm &f)
{
    // The vector has lf::Class4 slots, the highest field set here. Slots that are not set stay
    // nullopt.
    std::vector<std::optional<Value>> v(size_t(lf::Class4));
    // A field numbered n goes into slot n - 1.
    auto set = [&](int field, std::optional<Value> value) { v[size_t(field - 1)] = std::move(value); };
    set(lf::Name, text(f.name));
    set(lf::Address, text(f.address));
    set(lf::Balance, number(f.amount));
    set(lf::LoanDate, date(f.loanDate));
    set(lf::DueDate, date(f.dueDate));
    set(lf::TimeLimit, date(f.timeLimit));
    set(lf::SettledTo, date(f.settledTo));
    set(lf::Account, Value::ofInt(accountNumber(f.account)));
    set(lf::Class5, text(f.class5));
    set(lf::Remark, text(f.remark));
    set(lf::Method, text(f.method));
    set(lf::Guarantee, date(f.guarantee));
    set(lf::Manager, text(f.manager));
    set(lf::Extension, date(f.extension));
    set(lf::Industry, text(f.industry));
    set(lf::Kind, text(f.kind));
    set(lf::Nature, text(f.nature));
    set(lf::Assets, text(f.assets));
    set(lf::IdNumber, text(f.idNumber));
    set(lf::Purpose, text(f.purpose));
    set(lf::Phone, text(f.phone));
    set(lf::Rate, Value::ofFloat(float(readNumber(f.rate))));
    set(lf::Class4, text(f.class4));
    return v;
}

namespace {

// The whole new record: the 38 form fields, then the photos, rate table,
// instalment flag and method and the amount first lent.
std::vector<std::optional<Value>> wholeNewRecord(const LoanForm &f, const LoanPhotos &photos)
{
    auto v = newRecordValues(f);
    // Resizing to lf::Count adds nullopt slots, which are then filled for the fields that are not
    // on the form.
    v.resize(size_t(lf::Count));
    auto set = [&](int field, Value value) { v[size_t(field - 1)] = std::move(value); };
    set(lf::Photo1, Value::ofBytes(photos.customer));
    set(lf::Photo2, Value::ofBytes(photos.guarantor));
    set(lf::RateTable, Value::ofText(f.rateTable));
    set(lf::Mortgage, Value::ofText(isInstalmentLoan(f.mortgage) ? kInstalmentMark : QStringLiteral("否")));
    set(lf::RepayMethod, Value::ofText(f.repayMethod));
    set(lf::Original, Value::ofDouble(readNumber(f.amount)));
    return v;
}

}  // namespace

int addLoan(RecordStore &ledger, const LoanForm &f, const LoanPhotos &photos, DateTime stamp, int insertBefore)
{
    const int before = ledger.recordNumber();
    const int count = ledger.recordCount();
    // Only record numbers 2 to count are places to insert; 0, the header record or anything past
    // the end means append. With count 10, insertBefore 4 gives at = 4, and insertBefore 0 gives
    // at = 11.
    const bool insert = insertBefore >= 2 && insertBefore <= count;
    int placed = 0;
    const bool ok = inOneBatch(ledger, [&] {
        // In front of the chosen borrower, or at the end: the store moves
        // the later records one on and puts the new one in their place, all
        // within the batch's one transaction.
        const int at = insert ? insertBefore : count + 1;
        if (!ledger.insertRecord(at, wholeNewRecord(f, photos)))
            return false;
        placed = at;
        // The last-change stamp belongs to the header record. After stamping, the code goes back
        // so the new record is current when the batch commits.
        if (!ledger.go(1) || !ledger.writeDate(lf::DayInterestAt, stamp))
            return false;
        return ledger.go(placed);
    });
    if (!ok) {
        // The earlier current record is made current again only if that number still exists in the
        // ledger.
        if (before >= 1 && before <= ledger.recordCount())
            ledger.go(before);
        return 0;
    }
    return placed;
}

bool modifyLoan(RecordStore &ledger, const LoanForm &f, const LoanPhotos &photos)
{
    if (!loanIsCurrent(ledger))
        return false;
    auto v = newRecordValues(f);
    v.resize(size_t(lf::Count));
    // The rate table is always written. The photo slots are set only when a new picture was
    // chosen.
    v[size_t(lf::RateTable - 1)] = Value::ofText(f.rateTable);
    if (!photos.guarantor.isEmpty())
        v[size_t(lf::Photo2 - 1)] = Value::ofBytes(photos.guarantor);
    if (!photos.customer.isEmpty())
        v[size_t(lf::Photo1 - 1)] = Value::ofBytes(photos.customer);
    return ledger.modify(v);
}

bool deleteLoan(RecordStore &ledger, DateTime stamp)
{
    if (!loanIsCurrent(ledger))
        return false;
    const int before = ledger.recordNumber();
    const bool ok = inOneBatch(ledger, [&] {
        // The header record is the one stamped after the deletion, which leaves it current.
        return ledger.deleteRecord() && ledger.purge() && ledger.go(1) &&
               ledger.writeDate(lf::DayInterestAt, stamp);
    });
    if (!ok && before <= ledger.recordCount())
        ledger.go(before);
    return ok;
}

LoanForm formFromRecord(const RecordStore &ledger)
{
    // Text fields come through read().toText(), and date fields through dateText, so they fill the
    // form as text.
    auto t = [&](int field) { return ledger.read(field).toText(); };
    auto d = [&](int field) { return dateText(ledger.readDate(field)); };
    LoanForm f;
    f.name = t(lf::Name);
    f.address = t(lf::Address);
    f.amount = t(lf::Balance);
    f.loanDate = d(lf::LoanDate);
    f.dueDate = d(lf::DueDate);
    f.timeLimit = d(lf::TimeLimit);
    f.account = t(lf::Account);
    f.class5 = t(lf::Class5);
    f.method = t(lf::Method);
    f.guarantee = d(lf::Guarantee);
    f.manager = t(lf::Manager);
    f.settledTo = d(lf::SettledTo);
    f.remark = t(lf::Remark);
    f.extension = d(lf::Extension);
    f.industry = t(lf::Industry);
    f.kind = t(lf::Kind);
    f.nature = t(lf::Nature);
    f.assets = t(lf::Assets);
    f.idNumber = t(lf::IdNumber);
    f.purpose = t(lf::Purpose);
    f.phone = t(lf::Phone);
    f.rate = t(lf::Rate);
    f.class4 = t(lf::Class4);
    f.rateTable = t(lf::RateTable);
    f.mortgage = t(lf::Mortgage);
    f.repayMethod = t(lf::RepayMethod);
    return f;
}

int reclassify(RecordStore &ledger, int select, const QString &selectValue, int target, const QString &newValue)
{
    // With only the header record there are no borrowers to look at.
    if (ledger.recordCount() < 2)
        return 0;
    int changed = 0;
    const bool ok = inOneBatch(ledger, [&] {
        // The walk starts at the first borrower and ends when skip fails past the last record.
        for (bool more = ledger.go(2); more; more = ledger.skip())
            if (ledger.readText(select) == selectValue && ledger.writeText(target, newValue))
                ++changed;
        // Work always reports success, so the batch commits whatever writes succeeded.
        return true;
    });
    // If the commit fails, 0 is reported even though writes were counted.
    return ok ? changed : 0;
}

std::optional<QString> appendToBlacklist(RecordStore &ledger, const QString &text)
{
    const int back = ledger.recordNumber();
    std::optional<QString> out;
    // The blacklist is the Notes memo of the header record; each entry is followed by CRLF.
    if (ledger.go(1) && ledger.appendMemo(lf::Notes, {text, QStringLiteral("\r\n")}))
        out = ledger.readText(lf::Notes);
    // The record that was current before the append is made current again if it still exists.
    if (back >= 1 && back <= ledger.recordCount())
        ledger.go(back);
    return out;
}

QString blacklistPrompt()
{
    return QStringLiteral("自然人请输姓名和身份证号,法人请输企业名称和机构代码号.比如欲将我入黑名单,请填 ") +
           QStringLiteral("张三320583xxxxxxxxxxxx") + QStringLiteral(" 号码请务必填写准确");
}

}  // namespace hsb
