// The report's many key names read best as plain literals here.
#undef QT_NO_CAST_FROM_ASCII

#include "TestMain.h"

#include "core/Constants.h"
#include "debug/RuntimeEnvironmentDebug.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The runtime environment report: its sections and keys, what it reads from
// the environment and from files under a root of the test's own, its JSON
// text, and credentials kept out of it.
class TestRuntimeEnvironmentDebug : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    bool put(const QString &path, const QByteArray &content)
    {
        const QString full = m_root.path() + path;
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QJsonObject report() const { return RuntimeEnvironmentDebug(m_root.path()).build_report(); }

private slots:
    void init()
    {
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
        for (const char *name : {"FLATPAK_ID", "FLATPAK_SANDBOX_DIR", "FLATPAK_BRANCH", "FLATPAK_ARCH",
                                 "container", "QTWEBENGINE_CHROMIUM_FLAGS", "LC_ALL"})
            qunsetenv(name);
    }

    void everySectionAndKey()
    {
        const QJsonObject r = report();
        QStringList sections = r.keys();
        sections.sort();
        QCOMPARE(sections,
                 (QStringList {"app", "app_config", "audio", "distro", "executable", "locale", "meta", "qt",
                               "runtime", "sandbox"}));
        const QHash<QString, QStringList> keys {
            {"app", {"build_channel", "build_provider", "build_repository", "name", "version"}},
            {"sandbox",
             {"container", "flatpak_arch", "flatpak_branch", "flatpak_id", "is_flatpak", "pwd",
              "sandbox_dir"}},
            {"distro", {"host_distro", "runtime_distro"}},
            {"runtime", {"flatpak_metadata", "manifest_json"}},
            {"qt",
             {"qt_package_version", "qt_runtime_version", "qt_version", "qt_webengine_package_version"}},
            {"app_config", {"graphics_session", "qt", "qt_webengine"}},
            {"audio", {"alsa_config_path", "gstreamer_plugin_path", "pulse_client_config", "pulse_server"}},
            {"locale", {"gdm_lang", "lang", "lc_all"}},
            {"executable", {"path", "runtime_version", "user_plugin_path"}},
            {"meta", {"generated_at"}},
        };
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            QStringList found = r.value(it.key()).toObject().keys();
            found.sort();
            QCOMPARE(found, it.value());
        }
        const QJsonObject config = r.value("app_config").toObject();
        QCOMPARE(config.value("qt").toObject().keys().size(), 4);
        QCOMPARE(config.value("qt_webengine").toObject().keys().size(), 3);
        QCOMPARE(config.value("graphics_session").toObject().keys().size(), 3);

        QCOMPARE(r.value("app").toObject().value("name").toString(), APP_NAME);
        QCOMPARE(r.value("app").toObject().value("version").toString(), APP_VERSION);
        QCOMPARE(r.value("qt").toObject().value("qt_version").toString(), QStringLiteral(QT_VERSION_STR));
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$)"))
                    .match(r.value("meta").toObject().value("generated_at").toString())
                    .hasMatch());
        QVERIFY(!r.value("executable").toObject().value("path").toString().isEmpty());
    }

    // Read when the report is built: a variable set now shows, an unset one
    // is null.
    void variablesAtTheMomentOfTheReport()
    {
        qputenv("LANG", "pt_BR.UTF-8");
        QCOMPARE(report().value("locale").toObject().value("lang").toString(), QStringLiteral("pt_BR.UTF-8"));
        QVERIFY(report().value("locale").toObject().value("lc_all").isNull());
        qputenv("QT_QPA_PLATFORM", "xcb");
        QCOMPARE(report()
                     .value("app_config")
                     .toObject()
                     .value("qt")
                     .toObject()
                     .value("qt_qpa_platform")
                     .toString(),
                 QStringLiteral("xcb"));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void outsideFlatpak()
    {
        QVERIFY(put("/etc/os-release", "ID=debian\n"));
        const QJsonObject r = report();
        const QJsonObject sandbox = r.value("sandbox").toObject();
        QCOMPARE(sandbox.value("is_flatpak").toBool(true), false);
        for (const char *key : {"container", "flatpak_id", "flatpak_branch", "flatpak_arch", "sandbox_dir"})
            QVERIFY2(sandbox.value(QLatin1String(key)).isNull(), key);
        QCOMPARE(r.value("distro").toObject().value("host_distro").toObject(), QJsonObject());
        QVERIFY(r.value("runtime").toObject().value("flatpak_metadata").isNull());
        QVERIFY(r.value("runtime").toObject().value("manifest_json").isNull());
    }

    void insideFlatpak_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("FLATPAK_ID") << QByteArray("FLATPAK_ID") << QByteArray("io.github.tavelo.tavelo");
        QTest::newRow("FLATPAK_SANDBOX_DIR") << QByteArray("FLATPAK_SANDBOX_DIR") << QByteArray("/run/x");
        QTest::newRow("container") << QByteArray("container") << QByteArray("flatpak");
    }

    void insideFlatpak()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        qputenv(variable.constData(), value);
        QVERIFY(put("/run/host/etc/os-release", "NAME=\"Fedora Linux\"\nVERSION_ID=39\n"));
        QVERIFY(put("/usr/lib/flatpak/metadata", "[Runtime]\nname=org.kde.Platform\n"));
        QVERIFY(put("/usr/manifest.json", "{\"id\": \"x\"}"));
        const QJsonObject r = report();
        QCOMPARE(r.value("sandbox").toObject().value("is_flatpak").toBool(), true);
        QCOMPARE(r.value("distro").toObject().value("host_distro").toObject().value("NAME").toString(),
                 QStringLiteral("Fedora Linux"));
        QCOMPARE(r.value("runtime").toObject().value("flatpak_metadata").toString(),
                 QStringLiteral("[Runtime]\nname=org.kde.Platform\n"));
        // The manifest stays text.
        QCOMPARE(r.value("runtime").toObject().value("manifest_json").toString(),
                 QStringLiteral("{\"id\": \"x\"}"));
    }

    void osRelease_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("double quotes go") << "NAME=\"Debian GNU/Linux\""
                                          << "NAME" << QVariant("Debian GNU/Linux");
        QTest::newRow("single quotes stay") << "NAME='Debian'"
                                            << "NAME" << QVariant("'Debian'");
        QTest::newRow("comment") << "#NAME=x\nID=debian"
                                 << "#NAME" << QVariant();
        QTest::newRow("equals in the value") << "URL=\"https://x.org/?a=b\""
                                             << "URL" << QVariant("https://x.org/?a=b");
        QTest::newRow("spaces around") << "ID=  debian  "
                                       << "ID" << QVariant("debian");
        QTest::newRow("no equals") << "JUNK\nID=debian"
                                   << "JUNK" << QVariant();
        QTest::newRow("later wins") << "ID=a\nID=b"
                                    << "ID" << QVariant("b");
    }

    void osRelease()
    {
        QFETCH(QString, content);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const QJsonObject parsed = RuntimeEnvironmentDebug::_parse_os_release(content);
        if (value.isValid())
            QCOMPARE(parsed.value(key).toString(), value.toString());
        else
            QVERIFY(!parsed.contains(key));
        QCOMPARE(RuntimeEnvironmentDebug::_parse_os_release(std::nullopt), QJsonObject());
        QCOMPARE(RuntimeEnvironmentDebug::_parse_os_release(QString()), QJsonObject());
    }

    void anEmptyOsReleaseFallsBack()
    {
        QVERIFY(put("/etc/os-release", ""));
        QVERIFY(put("/usr/lib/os-release", "ID=fallback\n"));
        QCOMPARE(
            report().value("distro").toObject().value("runtime_distro").toObject().value("ID").toString(),
            QStringLiteral("fallback"));
        QFile::remove(m_root.path() + "/usr/lib/os-release");
        QCOMPARE(report().value("distro").toObject().value("runtime_distro").toObject(), QJsonObject());
    }

    void unreadableBytesAreDropped()
    {
        QVERIFY(put("/etc/os-release",
                    QByteArray("ID=deb\xff"
                               "ian\n")));
        QCOMPARE(
            report().value("distro").toObject().value("runtime_distro").toObject().value("ID").toString(),
            QStringLiteral("debian"));
    }

    // Sorted keys at every level, two spaces, non-ASCII as it is; two
    // reports differ only in their time.
    void theJsonText()
    {
        qputenv("LC_ALL", "pt_BR.UTF-8 ação");
        RuntimeEnvironmentDebug debug(m_root.path());
        const QString first = debug.to_json();
        QVERIFY(first.contains(QStringLiteral("\"lc_all\": \"pt_BR.UTF-8 ação\"")));
        QVERIFY(first.startsWith(QStringLiteral("{\n  \"app\": {\n    \"build_channel\": ")));
        QStringList topKeys;
        for (const QString &line : first.split(u'\n')) {
            if (line.startsWith(QStringLiteral("  \"")))
                topKeys << line.section(u'"', 1, 1);
        }
        QStringList sorted = topKeys;
        sorted.sort();
        QCOMPARE(topKeys, sorted);
        QJsonParseError error;
        QVERIFY(QJsonDocument::fromJson(first.toUtf8(), &error).isObject());
        QCOMPARE(error.error, QJsonParseError::NoError);

        QTest::qWait(5);
        const QString second = debug.to_json();
        const auto withoutTime = [](QString text) {
            return text.remove(QRegularExpression(QStringLiteral("\"generated_at\": \"[^\"]*\"")));
        };
        QCOMPARE(withoutTime(second), withoutTime(first));

        const QString path = m_root.filePath("report.json");
        QVERIFY(debug.save_json(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(saved.readAll()).object().contains("locale"));
    }

    void credentials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("scheme") << "http://u:secret@127.0.0.1:3128"
                                << "http://u:***@127.0.0.1:3128";
        QTest::newRow("engine flag") << "--a --proxy-server=http://u:secret@h:1 --b"
                                     << "--a --proxy-server=http://u:***@h:1 --b";
        QTest::newRow("no scheme") << "--proxy-server=u:secret@h:1"
                                   << "--proxy-server=u:***@h:1";
        QTest::newRow("socks") << "socks5://ana:p4ss@proxy.example.org"
                               << "socks5://ana:***@proxy.example.org";
        QTest::newRow("an @ in the password") << "http://u:p@ss@host:3128"
                                              << "http://u:***@host:3128";
        QTest::newRow("an @ in the password, no scheme") << "--proxy-server=u:p@ss@h:1 --b"
                                                         << "--proxy-server=u:***@h:1 --b";
        QTest::newRow("no password") << "http://proxy:3128"
                                     << "http://proxy:3128";
        QTest::newRow("user only") << "http://ana@proxy:3128"
                                   << "http://ana@proxy:3128";
        QTest::newRow("plain text") << "/usr/share/qt6"
                                    << "/usr/share/qt6";
    }

    void credentials()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(RuntimeEnvironmentDebug::redact_credentials(text), shown);
    }

    void aProxyFlagKeepsItsSecret()
    {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--proxy-server=http://u:secret@127.0.0.1:3128");
        const QString text = RuntimeEnvironmentDebug(m_root.path()).to_json();
        QVERIFY(!text.contains(QStringLiteral("secret")));
        QVERIFY(text.contains(QStringLiteral("http://u:***@127.0.0.1:3128")));
    }

    void installedPackages()
    {
        QVERIFY(put("/status",
                    "Package: libqt6core6\nStatus: install ok installed\nVersion: 6.4.2+dfsg-10\n\n"
                    "Package: libqt6webenginecore6\nStatus: deinstall ok config-files\nVersion: 6.4.2\n"));
        const QString status = m_root.path() + "/status";
        QCOMPARE(RuntimeEnvironmentDebug::package_version(status, "libqt6core6"),
                 QStringLiteral("6.4.2+dfsg-10"));
        QCOMPARE(RuntimeEnvironmentDebug::package_version(status, "libqt6webenginecore6"), std::nullopt);
        QCOMPARE(RuntimeEnvironmentDebug::package_version(status, "libqt6core"), std::nullopt);
        QCOMPARE(RuntimeEnvironmentDebug::package_version(m_root.path() + "/missing", "libqt6core6"),
                 std::nullopt);
    }
};

TAVELO_TEST_GUILESS_MAIN(TestRuntimeEnvironmentDebug)
#include "TestRuntimeEnvironmentDebug.moc"
