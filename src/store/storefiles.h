// Putting a newly built store pair in place of an old one.
//
// A store pair (main file + companion) is rebuilt under temporary names in
// the same folder and then switched into place under a marker beside the
// main file (core/fileswitch.h): companion first, main file last. Whoever
// next looks at the pair (an open, a probe, another rebuild) finishes a
// switch whose marker it finds, so a crash at any moment leaves either the
// old pair or the new one, never a mix. Without a marker the temporaries are
// never used.
#pragma once

#include <QString>

namespace hsb::storefiles {

// The marker of a switch into the pair whose main file is `main`.
QString markerPath(const QString &main);

// Switches tmpMain/tmpCompanion into main/companion under the marker.
// False (with the reason in *why) when something fails; a switch cut short
// after its marker was written is finished by the next recoverPair().
bool switchPair(const QString &tmpMain, const QString &tmpCompanion, const QString &main,
                const QString &companion, QString *why);

// Finishes a switch into `main` that a crash cut short; nothing without its
// marker.
void recoverPair(const QString &main);

}  // namespace hsb::storefiles
