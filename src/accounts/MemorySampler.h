#pragma once

// Measures, away from the GUI thread, the memory of a few processes (the
// accounts' renderers) and of the whole program. Reading a large process's
// memory map takes the kernel a while; a panel that refreshes every few
// seconds must not stutter for it.

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QThreadPool>
#include <optional>
#include <utility>

class MemorySampler final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemorySampler)

public:
    struct Sample
    {
        // Proportional set size in KiB by process id; -1 where unknown.
        QHash<qint64, qint64> processes;
        // The whole program (this process and all it started); -1 unknown.
        qint64 total = -1;
    };

    explicit MemorySampler(QObject *parent = nullptr);
    ~MemorySampler() override;

    // One measurement at a time: asked again while one runs, the latest
    // request is measured right after it.
    void sample(const QList<qint64> &pids);
    bool busy() const { return m_running; }

signals:
    void sampled(const MemorySampler::Sample &sample);

private:
    void start(const QList<qint64> &pids);

    QThreadPool m_workers;
    bool m_running = false;
    std::optional<QList<qint64>> m_next;
};

Q_DECLARE_METATYPE(MemorySampler::Sample)
