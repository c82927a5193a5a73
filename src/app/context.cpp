#include "app/context.h"

#include "app/paths.h"

namespace hsb {

QString AppContext::path(const QString &name) const
{
    return dataPath(dataDir, name);
}

}  // namespace hsb
