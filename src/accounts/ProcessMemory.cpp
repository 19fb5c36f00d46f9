/*
 * Adds up the memory of a process tree from /proc. tree_pss_kib takes the pids from tree and sums
 * what pss_kib reads for each. Each call scans afresh, and a process whose figure cannot be read
 * is left out of the sum.
 */
#include "accounts/ProcessMemory.h"

#include "core/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

QList<qint64> ProcessMemory::tree(qint64 root)
{
    QList<qint64> tree {root};
    if (!IS_LINUX)
        return tree;
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The name in parentheses may hold spaces and parentheses itself;
        // the fields after the last ")" are the state, then the parent.
        const QByteArray line = stat.readAll();
        // Skips ") ": "12 (a) b) S 7 ..." leaves "S 7 ...", so field 1 is the parent, 7. An empty
        // read gives a single field and is passed over.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()] << pid;
    }
    // The list grows while it is walked, so this uses an index and a fresh size each round;
    // appending may invalidate iterators. Root 10 with children 11 and 12, and 13 under 11, gives
    // 10, 11, 12, 13.
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.value(tree.at(i));
    return tree;
}

qint64 ProcessMemory::pss_kib(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!IS_LINUX || !rollup.open(QIODevice::ReadOnly))
        return -1;
    qint64 kib = -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        // The colon keeps out longer names such as "Pss_Anon:". The maximum lifts the -1 to 0
        // before the first addition, or the sum would be one short.
        if (line.startsWith("Pss:"))
            kib = std::max<qint64>(kib, 0) + line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return kib;
}

qint64 ProcessMemory::tree_pss_kib(qint64 root)
{
    if (root < 0)
        root = QCoreApplication::applicationPid();
    qint64 total = -1;
    for (const qint64 pid : tree(root)) {
        // A process may end between listing and reading.
        if (const qint64 own = pss_kib(pid); own >= 0)
            total = std::max<qint64>(total, 0) + own;
    }
    return total;
}

void ProcessMemory::release_free_heap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
