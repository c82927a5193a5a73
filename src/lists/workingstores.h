// The working stores lists, queries, sorts and the summary make in the data
// folder (each with its companion), and their removal when a command of the
// admin tool that made them ends.
#pragma once

#include <QString>
#include <array>

namespace hsb {

inline const char *const kWorkingStoreFiles[] = {"ddd.dd", "ddd.edt", "xdqd.kbt", "xdqd.edt",
                                                 "lsk.kbt", "lsk.edt", "xdkm.kbt", "xdkm.edt"};
inline constexpr size_t kWorkingStoreCount = std::size(kWorkingStoreFiles);

// Notes which working stores stand in the data folder when made; sweep()
// removes those made or rewritten since (with any journal beside them) and
// leaves those it found untouched, which belong to whoever made them.
class WorkingStoreSweep {
public:
    explicit WorkingStoreSweep(const QString &dataDir);
    void sweep();

private:
    struct Seen {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Seen &) const = default;
    };
    static Seen look(const QString &path);
    QString dataDir_;
    std::array<Seen, kWorkingStoreCount> before_{};
};

}  // namespace hsb
