// The values the whole program shares for one run: where the data is, the
// record store with the ledger, the seams to the outside world, the
// operator's settings and the codes the windows pass each other.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "core/datetime.h"
#include "core/seams.h"
#include "interest/daycount.h"

namespace hsb {

class RecordStore;

struct AppContext {
    QString dataDir;
    RecordStore *store = nullptr;
    Dialogs *dialogs = nullptr;
    const Clock *clock = nullptr;
    Printer *printer = nullptr;
    // The removable drives backups go to (tests give a folder).
    const DriveFinder *drives = nullptr;

    // From the settings file at login.
    QString unitName;
    int autoPrintFlag = 1;
    DateTime settingsCreated = kEmptyDate;

    // Codes the windows pass each other; the main window's refresh resets
    // them to 0.
    int pendingOperation = 0;
    int openPurpose = 0;
    int queryKind = 0;
    int intervalKind = 0;

    int currentRecordNumber = 169;
    QString blacklistText;
    QStringList loanFieldNames;

    // The interest calculator's results (InterestTotal, InterestPrincipal,
    // InterestLastDay), handed to posting and notices.
    InterestSession interest;

    // Ends the program (after a settings change, a failed check, the close
    // command). Tests look at `ended`.
    bool ended = false;
    int exitCode = 0;
    std::function<void(int)> onEnd;
    void endProgram(int code = 0)
    {
        ended = true;
        exitCode = code;
        if (onEnd)
            onEnd(code);
    }

    QString path(const QString &name) const;
};

}  // namespace hsb
