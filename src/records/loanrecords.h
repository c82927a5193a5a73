// Writing loan records from the entry form: the values typed in the form,
// the checks a new loan must pass, the dates the form derives while typing,
// the account number, the duplicate-name scan, and the commands that add,
// insert, modify and delete a loan in the ledger.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/datetime.h"
#include "store/recordstore.h"

namespace hsb {

// The modes of the entry form (the opening command passes one).
namespace entry {
enum : int { Add = 6, Insert = 116, Modify = 7, Delete = 8, Lookup = 9999 };
}

// What the form's controls hold, as typed. Dates and numbers stay texts
// here; they are converted when the record is written (an empty or
// unreadable date is the empty date, an empty or unreadable number 0).
struct LoanForm {
    QString name, address, account, amount;
    QString loanDate, dueDate, extension, settledTo, timeLimit, guarantee;
    QString class5, class4;  // selected items, empty when none
    QString mortgage;        // the 按揭 list: "是", "否" or empty
    QString repayMethod;
    QString rate, rateTable;
    QString purpose, method, nature, kind, industry, assets, manager, remark;
    QString idNumber, phone;
};

// The pictures chosen for the borrower and the guarantor; empty when none.
struct LoanPhotos {
    QByteArray customer, guarantor;
    bool empty() const { return customer.isEmpty() && guarantor.isEmpty(); }
};

// --- aids while typing (add mode) -------------------------------------------

// The interest-settled date of a new loan: the day before the loan date.
// Empty when the text is empty.
QString derivedSettledTo(const QString &loanDate);
// The enforcement time limit: two years after the due date.
QString derivedTimeLimit(const QString &dueDate);
// The guarantee time limit: six months after the due date.
QString derivedGuarantee(const QString &dueDate);
// A typed date in date-text form; a text that is no date stays as typed.
QString normalisedDateText(const QString &typed);

// A six-digit subject code (100001 to 999999) becomes an account number:
// subject x 1,000,000 + the number of records in the ledger (the header
// record included). Anything else is no subject: nothing.
std::optional<QString> accountFromSubject(const QString &typed, int ledgerRecords);

// The message shown for each borrower already called `name`.
QString duplicateNameMessage(const QString &name);
// Compares every borrower of the ledger (record 2 on, in record order) with
// the typed name; for each equal name `warn` gets the message built with the
// name as it stands and "1" is appended to it. Returns the resulting name.
// An empty name never matches.
QString scanDuplicateNames(const RecordStore &ledger, const QString &typed,
                           const std::function<void(const QString &)> &warn);

// An instalment loan falls due on the same month and day as it was lent.
bool mortgageDatesDisagree(const QString &loanDate, const QString &dueDate);

// --- checks of a new loan ---------------------------------------------------

enum class AddRefusal { None, NoIdNumber, Blacklisted, NoNameOrAmount, NoVillage };

// True when `id` occurs anywhere in the blacklist (exact substring). An
// empty number is never looked up.
bool isBlacklisted(const QString &blacklist, const QString &id);
// True when the address contains one of the registered village names.
bool hasRegisteredVillage(const QString &address, const QStringList &villages);
// The checks of the add command, in their order: identity number,
// blacklist, name and amount, village.
AddRefusal checkNewLoan(const LoanForm &f, const QString &blacklist, const QStringList &villages);
QString refusalMessage(AddRefusal r);

// A box whose text cannot be what it stands for: an amount or rate that is
// no finite number, an account with other characters than digits, a date
// box holding text that is no date, a text longer than its field or with a
// character the ledger cannot hold. Empty boxes pass (they are 0 or the
// empty date). Nothing when every box is readable.
struct BadInput {
    QString box;      // the box's caption without spaces, e.g. "借款金额"
    QString message;
};
std::optional<BadInput> findBadInput(const LoanForm &f);
// The refusal of a text typed for ledger field `field` (a text field) that
// is longer than the field, naming the box by `caption`; empty when it fits.
QString textTooLong(const QString &caption, const QString &text, int field);

// --- writing ----------------------------------------------------------------

// The values of fields 1 to 38 of a new record (the fields not taken from
// the form are absent, so they keep the store's empty values).
std::vector<std::optional<Value>> newRecordValues(const LoanForm &f);

// Adds the loan to the ledger (the current store) as one transaction,
// stamping `stamp` as the ledger's last change. With insertBefore = R > 1
// the new record takes number R and the records from R on move one place
// back; otherwise it is appended. On success the new record is current and
// its number is returned; on failure the ledger is as it was and 0 is
// returned.
int addLoan(RecordStore &ledger, const LoanForm &f, const LoanPhotos &photos, DateTime stamp,
            int insertBefore = 0);

// Writes the form's fields into the current record (the fields the form
// shows, the rate table, and the photos that were chosen), as one
// transaction. The repayment history, year totals, notes and instalment
// state stay as they are. False (and nothing written) on failure.
bool modifyLoan(RecordStore &ledger, const LoanForm &f, const LoanPhotos &photos);

// Deletes the current record, removing it from the file at once, and stamps
// the last change; one transaction. The header record is never deleted.
// Afterwards the header record is current.
bool deleteLoan(RecordStore &ledger, DateTime stamp);

// The form as filled from the current record (modify and delete mode).
LoanForm formFromRecord(const RecordStore &ledger);

// --- bulk reclassification -----------------------------------------------

// Every borrower record (record 2 on) whose field `select` equals
// `selectValue` gets `newValue` in field `target`. Returns how many records
// were changed; refused records are skipped. The ledger is left after its
// last record.
int reclassify(RecordStore &ledger, int select, const QString &selectValue, int target,
               const QString &newValue);

// --- blacklist ----------------------------------------------------------------

// Appends `text` and a line break to the blacklist in the header record and
// returns the blacklist as stored now; the current record stays current.
// Nothing on failure.
std::optional<QString> appendToBlacklist(RecordStore &ledger, const QString &text);
// The sample entry of the add prompt and the prompt itself.
QString blacklistPrompt();

}  // namespace hsb
