// The values the whole program shares for one run, in three parts: the
// services (where the data is, the record store with the ledger, the seams
// to the outside world), the office's settings read at login, and what
// the run itself carries (the blacklist in memory, the interest
// calculator's results, the program's end). What the main window shows
// (the ledger or a list) is the main window's own (app/ledgerview.h);
// windows report how they ended to their opener instead of leaving codes
// here.
#pragma once

#include <QString>
#include <functional>

#include "core/datetime.h"
#include "core/seams.h"
#include "interest/daycount.h"

namespace hsb {

class RecordStore;

// Where the data is and the seams every window and command works through.
struct Services {
    QString dataDir;
    RecordStore *store = nullptr;
    Dialogs *dialogs = nullptr;
    const Clock *clock = nullptr;
    Printer *printer = nullptr;
    // The removable drives backups go to (tests give a folder).
    const DriveFinder *drives = nullptr;

    // `name` in the data folder.
    QString path(const QString &name) const;
};

// The office's settings, from the settings file at login.
struct OfficeSettings {
    QString unitName;
    int autoPrintFlag = 1;
    DateTime settingsCreated = kEmptyDate;
};

struct AppContext : Services, OfficeSettings {
    // The header record's blacklist, as last read or written.
    QString blacklistText;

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
};

}  // namespace hsb
