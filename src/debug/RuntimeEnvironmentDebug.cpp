#include "debug/RuntimeEnvironmentDebug.h"

#include "config/PrivateFiles.h"
#include "core/Constants.h"
#include "debug/JsonText.h"
#include "packaging/EnvironmentDetector.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimeZone>
#include <gnu/libc-version.h>

namespace {

QJsonValue variable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return QJsonValue::Null;
    return RuntimeEnvironmentDebug::redact_credentials(qEnvironmentVariable(name));
}

QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QString runtimeVersion()
{
    QString compiler;
#if defined(__clang__)
    compiler = QStringLiteral("clang ") + QStringLiteral(__clang_version__);
#elif defined(__GNUC__)
    compiler = QStringLiteral("GCC ") + QStringLiteral(__VERSION__);
#endif
    QString text
        = QStringLiteral("glibc %1; C++ %2; built with %3")
              .arg(QString::fromLatin1(gnu_get_libc_version()), QString::number(__cplusplus), compiler);
    return text.replace(u'\n', u' ');
}

} // namespace

RuntimeEnvironmentDebug::RuntimeEnvironmentDebug(const QString &root)
    : m_root(root)
{
}

QString RuntimeEnvironmentDebug::path(const QString &absolute) const
{
    if (m_root == QLatin1String("/"))
        return absolute;
    return m_root + absolute;
}

std::optional<QString> RuntimeEnvironmentDebug::_read_file(const QString &path)
{
    QFile file(path);
    if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(file.readAll());
    // Bytes that are not text are dropped, not replaced.
    text.remove(QChar::ReplacementCharacter);
    return text;
}

QJsonObject RuntimeEnvironmentDebug::_parse_os_release(const std::optional<QString> &content)
{
    QJsonObject result;
    if (!content || content->isEmpty())
        return result;
    for (const QString &line : content->split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.startsWith(u'#'))
            continue;
        QString value = line.mid(equals + 1).trimmed();
        while (value.startsWith(u'"'))
            value.remove(0, 1);
        while (value.endsWith(u'"'))
            value.chop(1);
        result.insert(line.left(equals), value);
    }
    return result;
}

QString RuntimeEnvironmentDebug::redact_credentials(const QString &text)
{
    // user:password@ after a scheme ("http://u:p@host"), or at the start of
    // a word or value ("--proxy-server=u:p@host", "u:p@host"). The password
    // runs to the last "@" of the address: one typed with an "@" in it is
    // hidden whole, and hiding a host too is the safe mistake.
    static const QRegularExpression withScheme(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.-]*://[^\s/:@]*):[^\s/]*@)"));
    static const QRegularExpression bare(QStringLiteral(R"((^|[\s=,;"'])([^\s/:@=,;"']+):[^\s/]*@)"));
    QString result = text;
    result.replace(withScheme, QStringLiteral("\\1:***@"));
    result.replace(bare, QStringLiteral("\\1\\2:***@"));
    return result;
}

std::optional<QString> RuntimeEnvironmentDebug::package_version(const QString &statusFile,
                                                                const QString &package)
{
    const std::optional<QString> status = _read_file(statusFile);
    if (!status)
        return std::nullopt;
    const QString header = QStringLiteral("Package: ") + package;
    for (const QString &stanza : status->split(QStringLiteral("\n\n"))) {
        const QStringList lines = stanza.split(u'\n');
        if (!lines.contains(header))
            continue;
        bool installed = false;
        QString version;
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("Status: ")))
                installed = line.endsWith(QStringLiteral(" installed"));
            else if (line.startsWith(QStringLiteral("Version: ")))
                version = line.mid(9).trimmed();
        }
        if (installed && !version.isEmpty())
            return version;
    }
    return std::nullopt;
}

QJsonObject RuntimeEnvironmentDebug::AppConfigReport::build() const
{
    return {
        {QStringLiteral("qt"),
         QJsonObject {
             {QStringLiteral("qt_qpa_platform"), variable("QT_QPA_PLATFORM")},
             {QStringLiteral("qt_scale_factor"), variable("QT_SCALE_FACTOR")},
             {QStringLiteral("qt_auto_screen_scale"), variable("QT_AUTO_SCREEN_SCALE_FACTOR")},
             {QStringLiteral("qt_scale_rounding_policy"), variable("QT_SCALE_FACTOR_ROUNDING_POLICY")},
         }},
        {QStringLiteral("qt_webengine"),
         QJsonObject {
             {QStringLiteral("chromium_flags"), variable("QTWEBENGINE_CHROMIUM_FLAGS")},
             {QStringLiteral("dictionaries_path"), variable("QTWEBENGINE_DICTIONARIES_PATH")},
             {QStringLiteral("process_path"), variable("QTWEBENGINEPROCESS_PATH")},
         }},
        {QStringLiteral("graphics_session"),
         QJsonObject {
             {QStringLiteral("xdg_session_type"), variable("XDG_SESSION_TYPE")},
             {QStringLiteral("display"), variable("DISPLAY")},
             {QStringLiteral("wayland_display"), variable("WAYLAND_DISPLAY")},
         }},
    };
}

QJsonObject RuntimeEnvironmentDebug::build_report() const
{
    QJsonObject report;
    report.insert(QStringLiteral("meta"),
                  QJsonObject {{QStringLiteral("generated_at"),
                                QString(QDateTime::currentDateTimeUtc().toString(
                                            QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000"))
                                        + u'Z')}});
    report.insert(QStringLiteral("app"),
                  QJsonObject {
                      {QStringLiteral("name"), APP_NAME},
                      {QStringLiteral("version"), APP_VERSION},
                      {QStringLiteral("build_channel"), EnvironmentDetector::CHANNEL()},
                      {QStringLiteral("build_provider"), EnvironmentDetector::PROVIDER()},
                      {QStringLiteral("build_repository"), EnvironmentDetector::BUILD_REPOSITORY()},
                  });

    const bool flatpak = qEnvironmentVariableIsSet("FLATPAK_ID")
        || qEnvironmentVariableIsSet("FLATPAK_SANDBOX_DIR")
        || qEnvironmentVariable("container") == QLatin1String("flatpak");
    report.insert(QStringLiteral("sandbox"),
                  QJsonObject {
                      {QStringLiteral("is_flatpak"), flatpak},
                      {QStringLiteral("container"), variable("container")},
                      {QStringLiteral("flatpak_id"), variable("FLATPAK_ID")},
                      {QStringLiteral("flatpak_branch"), variable("FLATPAK_BRANCH")},
                      {QStringLiteral("flatpak_arch"), variable("FLATPAK_ARCH")},
                      {QStringLiteral("sandbox_dir"), variable("FLATPAK_SANDBOX_DIR")},
                      {QStringLiteral("pwd"), variable("PWD")},
                  });

    std::optional<QString> osRelease = _read_file(path(QStringLiteral("/etc/os-release")));
    if (!osRelease || osRelease->isEmpty())
        osRelease = _read_file(path(QStringLiteral("/usr/lib/os-release")));
    report.insert(QStringLiteral("distro"),
                  QJsonObject {
                      {QStringLiteral("runtime_distro"), _parse_os_release(osRelease)},
                      {QStringLiteral("host_distro"),
                       _parse_os_release(_read_file(path(QStringLiteral("/run/host/etc/os-release"))))},
                  });
    report.insert(QStringLiteral("runtime"),
                  QJsonObject {
                      {QStringLiteral("flatpak_metadata"),
                       optionalText(_read_file(path(QStringLiteral("/usr/lib/flatpak/metadata"))))},
                      {QStringLiteral("manifest_json"),
                       optionalText(_read_file(path(QStringLiteral("/usr/manifest.json"))))},
                  });

    // A C++ program binds to Qt directly: the "binding" is the Qt library
    // loaded at run time, and the packages are Debian's.
    const QString status = path(QStringLiteral("/var/lib/dpkg/status"));
    report.insert(QStringLiteral("qt"),
                  QJsonObject {
                      {QStringLiteral("qt_version"), QStringLiteral(QT_VERSION_STR)},
                      {QStringLiteral("qt_runtime_version"), QString::fromLatin1(qVersion())},
                      {QStringLiteral("qt_package_version"),
                       optionalText(package_version(status, QStringLiteral("libqt6core6")))},
                      {QStringLiteral("qt_webengine_package_version"),
                       optionalText(package_version(status, QStringLiteral("libqt6webenginecore6")))},
                  });
    report.insert(QStringLiteral("app_config"), AppConfigReport().build());
    report.insert(QStringLiteral("audio"),
                  QJsonObject {
                      {QStringLiteral("pulse_server"), variable("PULSE_SERVER")},
                      {QStringLiteral("pulse_client_config"), variable("PULSE_CLIENTCONFIG")},
                      {QStringLiteral("gstreamer_plugin_path"), variable("GST_PLUGIN_PATH")},
                      {QStringLiteral("alsa_config_path"), variable("ALSA_CONFIG_PATH")},
                  });
    report.insert(QStringLiteral("locale"),
                  QJsonObject {
                      {QStringLiteral("lang"), variable("LANG")},
                      {QStringLiteral("lc_all"), variable("LC_ALL")},
                      {QStringLiteral("gdm_lang"), variable("GDM_LANG")},
                  });

    QString executable = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (executable.isEmpty())
        executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    report.insert(QStringLiteral("executable"),
                  QJsonObject {
                      {QStringLiteral("path"), executable},
                      {QStringLiteral("runtime_version"), runtimeVersion()},
                      {QStringLiteral("user_plugin_path"), qEnvironmentVariable("QT_PLUGIN_PATH")},
                  });
    return report;
}

QString RuntimeEnvironmentDebug::to_json() const
{
    return JsonText::sorted(build_report());
}

bool RuntimeEnvironmentDebug::save_json(const QString &path) const
{
    return PrivateFiles::write(path, to_json().toUtf8());
}
