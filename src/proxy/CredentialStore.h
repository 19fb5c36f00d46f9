#pragma once

// Keeps secrets (proxy passwords) in the desktop's credential store: the
// Secret Service on Linux, the credential manager on Windows. The rest of the
// program sees only this class, not the library behind it. Where no store can
// be reached, a secret lives in memory for this run only; it is never written
// to the settings file. The store answers over the session bus and may take
// its time (a locked keyring asks the user), so every operation answers
// later, through a callback on the GUI thread; nothing here waits.

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class CredentialStore final
{
public:
    CredentialStore() = delete;

    // Nothing when no secret is kept under the key. The callback is dropped
    // when `context` is gone by then.
    using ReadCallback = std::function<void(const std::optional<QString> &password)>;
    static void read_password(const QString &key, const QObject *context, ReadCallback done);
    // `stored` is false when no store could be reached and the secret is
    // only remembered for this run.
    using WriteCallback = std::function<void(bool stored)>;
    static void write_password(const QString &key, const QString &password, const QObject *context = nullptr,
                               WriteCallback done = {});
    static void delete_password(const QString &key, const QObject *context = nullptr,
                                std::function<void()> done = {});
    // Whether the last operation reached a credential store.
    static bool is_available();

private:
    static void note_unavailable();

    static QHash<QString, QString> s_memory;
    static bool s_unavailable;
    static bool s_told;
};
