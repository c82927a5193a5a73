#include "mainwin/packedtexts.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

namespace hsb {

PackedTexts::Span PackedTexts::put(QStringView text)
{
    // Spans count in 32 bits: far beyond what a ledger's five short fields
    // per loan can fill.
    if (chars_.size() + size_t(text.size()) > 0xFFFFFFFFu)
        throw std::length_error("too many characters for the finder lists");
    const Span s{quint32(chars_.size()), quint32(text.size())};
    const char16_t *from = text.utf16();
    if (!chars_.empty() && from >= chars_.data() && from < chars_.data() + chars_.size()) {
        // One of our own texts: copied out first, the buffer may move.
        const std::u16string own(from, size_t(text.size()));
        chars_.insert(chars_.end(), own.begin(), own.end());
    } else {
        chars_.insert(chars_.end(), from, from + text.size());
    }
    return s;
}

void PackedTexts::append(QStringView text)
{
    spans_.push_back(put(text));
}

void PackedTexts::appendNumber(qint64 n)
{
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    char16_t wide[24];
    const qsizetype size = end - digits;
    for (qsizetype i = 0; i < size; ++i)
        wide[i] = char16_t(uchar(digits[i]));
    append(QStringView(wide, size));
}

void PackedTexts::insert(qsizetype i, QStringView text)
{
    const Span s = put(text);
    spans_.insert(spans_.begin() + i, s);
}

void PackedTexts::replace(qsizetype i, QStringView text)
{
    Span &s = spans_[size_t(i)];
    if (size_t(text.size()) <= s.size) {
        // Written over the old characters; what is left of them goes unused.
        std::copy(text.utf16(), text.utf16() + text.size(), chars_.begin() + s.start);
        unused_ += s.size - size_t(text.size());
        s.size = quint32(text.size());
        return;
    }
    unused_ += s.size;
    s = put(text);
    compactIfWasteful();
}

void PackedTexts::removeAt(qsizetype i)
{
    unused_ += spans_[size_t(i)].size;
    spans_.erase(spans_.begin() + i);
    compactIfWasteful();
}

void PackedTexts::clear()
{
    chars_.clear();
    spans_.clear();
    unused_ = 0;
}

void PackedTexts::compactIfWasteful()
{
    // Rewritten once at least half the buffer lies unused, so the waste
    // stays bounded and the copying is paid for by the writes that made it.
    if (unused_ < 4096 || unused_ * 2 < chars_.size())
        return;
    std::vector<char16_t> chars;
    chars.reserve(chars_.size() - unused_);
    for (Span &s : spans_) {
        const auto from = chars_.begin() + s.start;
        s.start = quint32(chars.size());
        chars.insert(chars.end(), from, from + s.size);
    }
    chars_ = std::move(chars);
    unused_ = 0;
}

bool PackedTexts::operator==(const PackedTexts &other) const
{
    if (size() != other.size())
        return false;
    for (qsizetype i = 0; i < size(); ++i)
        if (at(i) != other.at(i))
            return false;
    return true;
}

QStringList PackedTexts::toList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << at(i).toString();
    return out;
}

}  // namespace hsb
