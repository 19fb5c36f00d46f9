#include "accounts/MemorySampler.h"

#include "accounts/ProcessMemory.h"

MemorySampler::MemorySampler(QObject *parent)
    : QObject(parent)
{
    m_workers.setMaxThreadCount(1);
}

MemorySampler::~MemorySampler()
{
    // A measurement still running finishes before the object goes; its
    // result is dropped with the object.
    m_workers.waitForDone();
}

void MemorySampler::sample(const QList<qint64> &pids)
{
    if (m_running) {
        m_next = pids;
        return;
    }
    start(pids);
}

void MemorySampler::start(const QList<qint64> &pids)
{
    m_running = true;
    m_workers.start([this, pids] {
        Sample sample;
        for (const qint64 pid : pids) {
            if (pid > 0)
                sample.processes.insert(pid, ProcessMemory::pss_kib(pid));
        }
        sample.total = ProcessMemory::tree_pss_kib();
        QMetaObject::invokeMethod(
            this,
            [this, sample] {
                m_running = false;
                emit sampled(sample);
                if (m_next) {
                    const QList<qint64> next = *std::exchange(m_next, std::nullopt);
                    start(next);
                }
            },
            Qt::QueuedConnection);
    });
}
