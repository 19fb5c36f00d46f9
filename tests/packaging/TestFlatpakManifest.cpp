#include "TestMain.h"

#include "core/Constants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

// The Flatpak manifest cannot be built here (no runtime, no network), so it
// is read the way flatpak-builder reads it, and everything it relies on is
// checked against the tree: the files it names, the program and data it
// exports, the sandbox paths the program expects, and permissions no wider
// than what the program uses.
class TestFlatpakManifest : public QObject
{
    Q_OBJECT

private:
    const QString m_manifest = QStringLiteral(TAVELO_SOURCE_DIR "/io.github.tavelo.tavelo.yml");
    QJsonObject m_root;

    // Every module, nested ones included, in order.
    static void collectModules(const QJsonArray &modules, QList<QJsonObject> &into, QStringList &files)
    {
        for (const QJsonValue &module : modules) {
            if (module.isString()) {
                files << module.toString();
                continue;
            }
            into << module.toObject();
            collectModules(module.toObject().value(QStringLiteral("modules")).toArray(), into, files);
        }
    }

    QList<QJsonObject> modules(QStringList *moduleFiles = nullptr) const
    {
        QList<QJsonObject> found;
        QStringList files;
        collectModules(m_root.value(QStringLiteral("modules")).toArray(), found, files);
        if (moduleFiles)
            *moduleFiles = files;
        return found;
    }

    QStringList finishArgs() const
    {
        QStringList arguments;
        for (const QJsonValue &value : m_root.value(QStringLiteral("finish-args")).toArray())
            arguments << value.toString();
        return arguments;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("flatpak-builder")).isEmpty())
            QFAIL("flatpak-builder is missing: run scripts/bootstrap");
        QProcess builder;
        builder.start(QStringLiteral("flatpak-builder"), {QStringLiteral("--show-manifest"), m_manifest});
        QVERIFY(builder.waitForFinished(60000));
        QVERIFY2(builder.exitStatus() == QProcess::NormalExit && builder.exitCode() == 0,
                 builder.readAllStandardError().constData());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(builder.readAllStandardOutput(), &error);
        QVERIFY2(document.isObject(), qPrintable(error.errorString()));
        m_root = document.object();
    }

    void itIsThisApplication()
    {
        QCOMPARE(m_root.value(QStringLiteral("id")).toString(), APP_DESKTOP_ID);
        QCOMPARE(m_root.value(QStringLiteral("command")).toString(),
                 QFileInfo(QStringLiteral(TAVELO_EXECUTABLE)).fileName());
        QCOMPARE(m_root.value(QStringLiteral("runtime")).toString(), QStringLiteral("org.kde.Platform"));
        QCOMPARE(m_root.value(QStringLiteral("base")).toString(),
                 QStringLiteral("io.qt.qtwebengine.BaseApp"));
        QCOMPARE(m_root.value(QStringLiteral("base-version")),
                 m_root.value(QStringLiteral("runtime-version")));
    }

    // flatpak-builder fails on a local source or module file that is not there.
    void everyFileItNamesExists()
    {
        const QDir folder = QFileInfo(m_manifest).absoluteDir();
        QStringList moduleFiles;
        const QList<QJsonObject> all = modules(&moduleFiles);
        QVERIFY(!all.isEmpty());
        for (const QString &file : moduleFiles)
            QVERIFY2(QFileInfo::exists(folder.filePath(file)), qPrintable(file));
        int local = 0;
        for (const QJsonObject &module : all) {
            for (const QJsonValue &value : module.value(QStringLiteral("sources")).toArray()) {
                const QJsonObject source = value.toObject();
                for (const QString &key : {QStringLiteral("path"), QStringLiteral("paths")}) {
                    const QJsonValue named = source.value(key);
                    const QJsonArray paths = named.isArray() ? named.toArray() : QJsonArray {named};
                    for (const QJsonValue &path : paths) {
                        if (path.isString()) {
                            ++local;
                            QVERIFY2(QFileInfo::exists(folder.filePath(path.toString())),
                                     qPrintable(path.toString()));
                        }
                    }
                }
                // Remote sources are pinned.
                if (source.contains(QStringLiteral("url"))) {
                    const bool pinned = source.contains(QStringLiteral("sha256"))
                        || source.contains(QStringLiteral("tag"))
                        || source.contains(QStringLiteral("commit"));
                    QVERIFY2(pinned, qPrintable(source.value(QStringLiteral("url")).toString()));
                }
            }
        }
        // The program itself is built from this tree.
        QVERIFY(local > 0);
    }

    // What flatpak exports comes from the program's install rules under the
    // application's id.
    void theExportedFilesAreInstalledUnderTheId()
    {
        const QString id = m_root.value(QStringLiteral("id")).toString();
        const QStringList files = {id + QStringLiteral(".desktop"), id + QStringLiteral(".metainfo.xml"),
                                   id + QStringLiteral(".svg")};
        for (const QString &file : files)
            QVERIFY2(QFileInfo::exists(QStringLiteral(TAVELO_SOURCE_DIR "/data/linux/") + file),
                     qPrintable(file));
    }

    // The program tells the sandbox by its files lying under /app, and finds
    // its dictionaries through the inherited variable.
    void theSandboxPathsAreThoseTheProgramExpects()
    {
        const QString prefix = m_root.value(QStringLiteral("build-options"))
                                   .toObject()
                                   .value(QStringLiteral("prefix"))
                                   .toString(QStringLiteral("/app"));
        QCOMPARE(prefix, QStringLiteral("/app"));
        QString dictionaries;
        for (const QString &argument : finishArgs()) {
            if (argument.startsWith(QStringLiteral("--env=QTWEBENGINE_DICTIONARIES_PATH=")))
                dictionaries = argument.section(u'=', 2);
        }
        QVERIFY(dictionaries.startsWith(QStringLiteral("/app/")));
        bool created = false;
        for (const QJsonObject &module : modules()) {
            for (const QJsonValue &command : module.value(QStringLiteral("post-install")).toArray())
                created = created || command.toString().endsWith(u' ' + dictionaries);
        }
        QVERIFY2(created, "no module makes the dictionary folder");
    }

    void thePermissionsAreOnlyThoseTheProgramUses()
    {
        const QStringList arguments = finishArgs();
        for (const QString &needed :
             {QStringLiteral("--socket=wayland"), QStringLiteral("--socket=fallback-x11"),
              QStringLiteral("--share=ipc"), QStringLiteral("--share=network"),
              // Calls: microphone and sound, the camera, and the GPU granted on
              // its own so that --nodevice=all takes the camera and leaves it.
              QStringLiteral("--socket=pulseaudio"), QStringLiteral("--device=all"),
              QStringLiteral("--device=dri"), QStringLiteral("--filesystem=xdg-download"),
              QStringLiteral("--talk-name=org.freedesktop.secrets"),
              QStringLiteral("--talk-name=org.freedesktop.ScreenSaver"),
              QStringLiteral("--system-talk-name=org.freedesktop.login1")})
            QVERIFY2(arguments.contains(needed), qPrintable(needed));
        // Nothing broader: no whole home or host, no free run of the session
        // or system bus, no second X11 socket beside Wayland, no device grant
        // past the GPU and the camera's, no PipeWire socket (the screen comes
        // through the portal's own connection), no talking to the
        // notification daemon past the portal.
        for (const QString &argument : arguments) {
            QVERIFY2(!argument.startsWith(QStringLiteral("--filesystem=home"))
                         && !argument.startsWith(QStringLiteral("--filesystem=host"))
                         && !argument.startsWith(QStringLiteral("--filesystem=xdg-run/pipewire")),
                     qPrintable(argument));
            QVERIFY2(argument != u"--socket=session-bus" && argument != u"--socket=system-bus"
                         && argument != u"--socket=x11",
                     qPrintable(argument));
            QVERIFY2(!argument.startsWith(QStringLiteral("--device=")) || argument == u"--device=dri"
                         || argument == u"--device=all",
                     qPrintable(argument));
            // On the system bus, logind alone (the app lock hears the session's Lock).
            QVERIFY2(!argument.startsWith(QStringLiteral("--system-talk-name"))
                         || argument == u"--system-talk-name=org.freedesktop.login1",
                     qPrintable(argument));
            QVERIFY2(argument != u"--talk-name=org.freedesktop.Notifications", qPrintable(argument));
        }
    }

    // Every device is the widest grant here; a reader of the manifest (and a
    // user deciding on an override) learns from its comment what it is for.
    void theGrantOfEveryDeviceSaysItIsForTheCamera()
    {
        QFile file(m_manifest);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        const qsizetype grant = lines.indexOf(QStringLiteral("  - --device=all"));
        QVERIFY(grant > 0);
        QString comment;
        for (qsizetype line = grant - 1; line >= 0 && lines.at(line).trimmed().startsWith(u'#'); --line)
            comment.prepend(lines.at(line) + u'\n');
        QVERIFY2(comment.contains(QStringLiteral("camera")), qPrintable(comment));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestFlatpakManifest)
#include "TestFlatpakManifest.moc"
