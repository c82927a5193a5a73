#include "safety/bundle.h"

#include <vector>

#include "safety/packedblock.h"

namespace hsb {

QByteArray buildBundle(const BundleContents &contents)
{
    QByteArray out;
    for (const QByteArray &c : contents) {
        const QByteArray block = packBlock(c);
        if (block.isEmpty())
            return {};
        out += block;
        out += kBundleSeparator;
    }
    return out;
}

namespace {

// Depth-first over the occurrences of the separator: piece `index` starts
// at `from`; each later occurrence is a candidate end.
bool splitFrom(const QByteArray &bundle, qsizetype from, int index, BundleSplit &out)
{
    if (index == kBundlePieces)
        return from == bundle.size();
    for (qsizetype at = bundle.indexOf(kBundleSeparator, from); at >= 0;
         at = bundle.indexOf(kBundleSeparator, at + 1)) {
        auto piece = unpackBlock(bundle.mid(from, at - from));
        if (!piece)
            continue;
        out.contents[size_t(index)] = std::move(*piece);
        out.packedSizes[size_t(index)] = at - from;
        if (splitFrom(bundle, at + kBundleSeparator.size(), index + 1, out))
            return true;
    }
    return false;
}

}  // namespace

std::optional<BundleSplit> splitBundle(const QByteArray &bundle)
{
    BundleSplit split;
    if (!splitFrom(bundle, 0, 0, split))
        return std::nullopt;
    return split;
}

}  // namespace hsb
