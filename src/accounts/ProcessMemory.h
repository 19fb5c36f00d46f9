#pragma once

// The memory of the whole program: this process and every process it
// started (the web engine's renderers, GPU and utility processes), as
// proportional set size, so that pages shared between them count once.

#include <QList>
#include <QtGlobal>

class ProcessMemory final
{
public:
    ProcessMemory() = delete;

    // `root` and all its descendants; only `root` where the system cannot
    // say.
    static QList<qint64> tree(qint64 root);
    // One process's proportional set size in KiB, or -1 when unknown.
    static qint64 pss_kib(qint64 pid);
    // The sum over the tree of `root` (by default this process) in KiB, or
    // -1 when unknown (on systems without /proc).
    static qint64 tree_pss_kib(qint64 root = -1);

    // Hands the heap's free pages back to the system. Start-up frees much of
    // what it allocated (pictures rendered at full size, parsed files) in
    // the middle of the heap, where the allocator would otherwise keep it.
    static void release_free_heap();
};
