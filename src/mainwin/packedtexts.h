// Many short texts kept in one buffer: the finder boxes list a text of every
// loan, and a million loans as a million strings would be a million
// allocations and several hundred megabytes. Here a text costs its
// characters and eight bytes.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace hsb {

class PackedTexts {
public:
    qsizetype size() const { return qsizetype(spans_.size()); }
    bool isEmpty() const { return spans_.empty(); }
    QStringView at(qsizetype i) const
    {
        const Span s = spans_[size_t(i)];
        return QStringView(chars_.data() + s.start, qsizetype(s.size));
    }

    void reserve(qsizetype texts) { spans_.reserve(size_t(texts)); }
    void append(QStringView text);
    // The decimal text of n.
    void appendNumber(qint64 n);
    void insert(qsizetype i, QStringView text);
    void replace(qsizetype i, QStringView text);
    void removeAt(qsizetype i);
    void clear();

    // Texts equal one by one (however they are laid out in the buffer).
    bool operator==(const PackedTexts &other) const;
    QStringList toList() const;

private:
    struct Span {
        quint32 start;
        quint32 size;
    };
    Span put(QStringView text);
    void compactIfWasteful();

    std::vector<char16_t> chars_;
    std::vector<Span> spans_;
    size_t unused_ = 0;  // characters of the buffer no text refers to any more
};

}  // namespace hsb
