#pragma once

// Where the program learns that a file it keeps could not be written (a full
// disk, a read-only home) and tells the window layer, which tells the user.
// The stores that write (settings, accounts database, downloads) report here;
// start-up connects `failed` to a message. A store that keeps failing is
// reported once, and again only after a write of it has worked in between;
// every download is a file of its own and is always reported.

#include <QObject>
#include <QString>

class WriteFailures final : public QObject
{
    Q_OBJECT

public:
    enum class Store { Settings, Database, Download };
    Q_ENUM(Store)

    static WriteFailures *instance();

    // `kept`: where what could not be written waits instead, when anywhere.
    void report(Store store, const QString &path, const QString &reason, const QString &kept = {});
    // A write of that store worked: the next failure is news again.
    void cleared(Store store);
    bool failing(Store store) const;

    // Why a folder refuses writes, as the system words it ("No space left on
    // device", "Read-only file system"), found by writing a small probe file
    // that is removed again. Empty when the probe could be written.
    static QString probe_reason(const QString &folder);

signals:
    void failed(WriteFailures::Store store, const QString &path, const QString &reason, const QString &kept);

private:
    WriteFailures() = default;

    bool m_settings_failing = false;
    bool m_database_failing = false;
};
