#include "config/WriteFailures.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QUuid>

#include <utility>

WriteFailures *WriteFailures::instance()
{
    static WriteFailures failures;
    return &failures;
}

void WriteFailures::report(Store store, const QString &path, const QString &reason, const QString &kept)
{
    // Before start-up listens (a setting from the command line) nobody is
    // told yet, so the next failure is still news.
    if (!isSignalConnected(QMetaMethod::fromSignal(&WriteFailures::failed)))
        return;
    switch (store) {
    case Store::Settings:
        if (std::exchange(m_settings_failing, true))
            return;
        break;
    case Store::Database:
        if (std::exchange(m_database_failing, true))
            return;
        break;
    case Store::Download:
        break;
    }
    emit failed(store, path, reason, kept);
}

void WriteFailures::cleared(Store store)
{
    if (store == Store::Settings)
        m_settings_failing = false;
    else if (store == Store::Database)
        m_database_failing = false;
}

bool WriteFailures::failing(Store store) const
{
    return store == Store::Settings ? m_settings_failing : store == Store::Database && m_database_failing;
}

QString WriteFailures::probe_reason(const QString &folder)
{
    // A full file system often still has room for a new, empty file: the
    // probe writes a few blocks so that "no space" shows too.
    QFile probe(QDir(folder).filePath(QStringLiteral(".tavelo-write-probe-")
                                      + QUuid::createUuid().toString(QUuid::Id128)));
    QString reason;
    if (!probe.open(QIODevice::WriteOnly))
        reason = probe.errorString();
    else if (probe.write(QByteArray(16 * 1024, '\0')) != 16 * 1024 || !probe.flush())
        reason = probe.errorString();
    if (probe.exists())
        probe.remove();
    return reason;
}
