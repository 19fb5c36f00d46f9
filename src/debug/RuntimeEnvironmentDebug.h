#pragma once

// What a bug report needs to know about the environment the program runs in:
// identity and build channel, the Flatpak sandbox, the distributions of the
// runtime and the host, Qt, the settings start-up put into the environment,
// graphics, audio and locale, and the executable. Built fresh on demand, as
// a nested map and as JSON. Credentials inside addresses never leave it.

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <optional>

class RuntimeEnvironmentDebug
{
public:
    // `root` is where the file system starts ("/" for the real one); tests
    // give a folder of their own.
    explicit RuntimeEnvironmentDebug(const QString &root = QStringLiteral("/"));

    // The `app_config` section: the toolkit, engine and session settings.
    class AppConfigReport
    {
    public:
        QJsonObject build() const;
    };

    QJsonObject build_report() const;
    // Keys sorted at every level, indented by 2 spaces, non-ASCII kept.
    QString to_json() const;
    bool save_json(const QString &path) const;

    // The whole file as text (invalid bytes dropped), or nothing when the
    // path does not exist.
    static std::optional<QString> _read_file(const QString &path);
    static QJsonObject _parse_os_release(const std::optional<QString> &content);
    // "user:password@" inside an address becomes "user:***@".
    static QString redact_credentials(const QString &text);
    // The version of an installed Debian package, from dpkg's status file.
    static std::optional<QString> package_version(const QString &statusFile, const QString &package);

private:
    QString path(const QString &absolute) const;

    QString m_root;
};
