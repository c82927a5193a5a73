// Putting a newly built store pair in place of an old one.
//
// A store pair (main file + companion) is rebuilt under temporary names in
// the same folder and then renamed over the old pair. The two renames cannot
// be one step, so the switch is announced by a marker file beside the main
// file, written (and synced) before the first rename and removed after the
// last. Whoever next looks at the pair (an open, a probe, another rebuild)
// finishes a switch whose marker it finds, so a crash at any moment leaves
// either the old pair or the new one, never a mix. Without a marker the
// temporaries are never used.
#pragma once

#include <QString>
#include <functional>

namespace hsb::storefiles {

// The marker of a switch into the pair whose main file is `main`.
QString markerPath(const QString &main);

// Renames tmpMain/tmpCompanion over main/companion under the marker.
// False (with errno-text in *why) when a rename fails; a switch cut short
// by a failure is finished by the next recoverPair().
bool switchPair(const QString &tmpMain, const QString &tmpCompanion, const QString &main,
                const QString &companion, QString *why);

// Finishes a switch into `main` that a crash cut short; nothing without its
// marker.
void recoverPair(const QString &main);

// Test seam: called with the name of each step of a switch ("marker",
// "companion", "main") just before that step, so a test can stop the process
// there. Empty by default.
void setSwitchHook(std::function<void(const char *step)> hook);

}  // namespace hsb::storefiles
