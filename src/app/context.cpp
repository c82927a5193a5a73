/*
 * Resolves file names in the data folder for the shared services.
 */
#include "app/context.h"

#include "core/paths.h"

namespace hsb {

QString Services::path(const QString &name) const
{
    return dataPath(dataDir, name);
}

}  // namespace hsb
