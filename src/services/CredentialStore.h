#pragma once

// Keeps secrets (proxy passwords) in the desktop's credential store: the
// Secret Service on Linux, the credential manager on Windows. The rest of the
// program sees only this class, not the library behind it. Where no store can
// be reached, a secret lives in memory for this run only; it is never written
// to the settings file.

#include <QHash>
#include <QString>
#include <optional>

class CredentialStore final
{
public:
    CredentialStore() = delete;

    // Nothing when no secret is kept under the key.
    static std::optional<QString> readPassword(const QString &key);
    // False when no store could be reached and the secret is only remembered
    // for this run.
    static bool writePassword(const QString &key, const QString &password);
    static void deletePassword(const QString &key);
    // Whether the last operation reached a credential store.
    static bool isAvailable();

private:
    static void noteUnavailable();

    static QHash<QString, QString> s_memory;
    static bool s_unavailable;
    static bool s_told;
};
