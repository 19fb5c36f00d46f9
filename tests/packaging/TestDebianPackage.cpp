/*
 * Builds the package once and inspects it with the system's own dpkg tools. initTestCase runs the
 * slow build and fills the members, which the other slots only read; if it fails, Qt Test runs
 * none of them. The expected paths are then looked up in the file listing, the Depends field is
 * compared with fixed names and with the packages that own certain files on this machine, and the
 * lintian report is held against the README.
 */
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

// Builds the Debian package as a packager would (scripts/package-deb, from
// the committed tree) and looks into the result: what it installs, what it
// depends on and what lintian says of it.
class TestDebianPackage : public QObject
{
    Q_OBJECT

private:
    // Holds the package and the lintian report, and deletes them with the test object, so m_deb is
    // valid for every slot.
    QTemporaryDir m_out;
    QString m_deb;
    // Paths as the package lists them, without the leading "./".
    QStringList m_contents;
    QString m_lintian;

    // Returns standard output and error together, so the text can also serve as a failure message.
    // The status is -1 when the program did not start, ran over time or crashed; a caller that
    // passes no pointer learns of this only through the text.
    static QString run(const QString &program, const QStringList &arguments, int *status = nullptr)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // The limit is two minutes. If the start fails, the second wait is skipped.
        const bool finished = process.waitForStarted() && process.waitForFinished(120000);
        if (status)
            *status = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAll());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        QProcess build;
        build.setWorkingDirectory(QStringLiteral(TAVELO_SOURCE_DIR));
        build.setProcessChannelMode(QProcess::MergedChannels);
        build.start(QStringLiteral(TAVELO_SOURCE_DIR "/scripts/package-deb"), {m_out.path()});
        QVERIFY(build.waitForStarted());
        // 25 minutes in milliseconds; the default of waitForFinished, 30 seconds, would cut a full
        // build short.
        const bool finished = build.waitForFinished(25 * 60 * 1000);
        // Read before the check, so that a failure can show the last 6000 bytes, where a build
        // that stops usually says why.
        const QByteArray output = build.readAll();
        QVERIFY2(finished && build.exitStatus() == QProcess::NormalExit && build.exitCode() == 0,
                 output.right(6000).constData());

        const QStringList debs = QDir(m_out.path()).entryList({QStringLiteral("tavelo_*.deb")});
        // With more than one match, first() could pick a package other than the one meant.
        QCOMPARE(debs.size(), 1);
        m_deb = m_out.filePath(debs.first());
        const QStringList lines = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb})
                                      .split(u'\n', Qt::SkipEmptyParts);
        // The path is the last field of a line: "./usr/bin/tavelo" is taken after the last space,
        // and cutting at "./" leaves "usr/bin/tavelo".
        for (const QString &line : lines)
            m_contents << line.section(u' ', -1).section(QStringLiteral("./"), 1);
        // The build script leaves this report beside the package, so lintian is not run again
        // here.
        QFile report(m_out.filePath(QStringLiteral("lintian.txt")));
        QVERIFY(report.open(QIODevice::ReadOnly));
        m_lintian = QString::fromUtf8(report.readAll());
    }

    // Qt Test calls this first and then runs the slot of the same name once per row, so one
    // missing file does not hide another.
    void theDebHoldsWhatTheDesktopNeeds_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path :
             {"usr/bin/tavelo", "usr/share/tavelo/webengine/theme_controller.js",
              "usr/share/tavelo/webengine/webrtc_shield.js",
              "usr/share/tavelo/po/pt_BR/LC_MESSAGES/tavelo.mo",
              "usr/share/applications/io.github.tavelo.tavelo.desktop",
              "usr/share/metainfo/io.github.tavelo.tavelo.metainfo.xml", "usr/share/man/man1/tavelo.1.gz",
              "usr/share/icons/hicolor/scalable/apps/io.github.tavelo.tavelo.svg",
              "usr/share/doc/tavelo/copyright"})
            QTest::newRow(path) << QString::fromLatin1(path);
        // arg() replaces every %1, so 16 gives the folder "16x16".
        for (int size : {16, 24, 32, 48, 64, 128, 256, 512})
            QTest::addRow("icon %d", size)
                << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/io.github.tavelo.tavelo.png").arg(size);
    }

    void theDebHoldsWhatTheDesktopNeeds()
    {
        QFETCH(QString, path);
        // Compares whole entries, so a longer path that merely contains this one does not count.
        QVERIFY2(m_contents.contains(path), qPrintable(m_contents.join(u'\n')));
    }

    // What the program loads at run time, which no library link names, in
    // the packages that hold it on the release built on.
    void itDependsOnWhatTheProgramLoads()
    {
        // The tool's output ends in a newline, which would otherwise become part of every path
        // built from it.
        const QString libraries = QStringLiteral("/usr/lib/")
            + run(QStringLiteral("dpkg-architecture"), {QStringLiteral("-qDEB_HOST_MULTIARCH")}).trimmed();
        QStringList loaded;
        // libzip.so is a link that belongs to the development package. Following it to the real
        // file makes dpkg-query name the runtime package instead.
        const QStringList files {QFileInfo(libraries + QStringLiteral("/libzip.so")).canonicalFilePath(),
                                 QString(libraries + QStringLiteral("/qt6/plugins/imageformats/libqsvg.so"))};
        for (const QString &file : files) {
            int status = -1;
            const QString owner = run(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), file}, &status);
            QVERIFY2(status == 0, qPrintable(file + QStringLiteral(": ") + owner));
            // The answer has the form "package:arch: path" or "package: path"; the part before the
            // first colon is the package name in both.
            loaded << owner.section(u':', 0, 0);
        }
        const QString depends
            = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, QStringLiteral("Depends")});
        // The pattern wants a space, a comma or the end after the name, so
        // "libqt6webenginecore6-bin" does not pass for "libqt6webenginecore6", while a version in
        // brackets may follow.
        for (const QString &package :
             QStringList {QStringLiteral("libqt6sql6-sqlite"), QStringLiteral("libqt6webenginecore6-bin"),
                          QStringLiteral("libqt6webenginecore6"), QStringLiteral("libqt6keychain1")}
                 + loaded)
            QVERIFY2(depends.contains(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(package))),
                     qPrintable(package + QStringLiteral(" in ") + depends));
    }

    // No error; a warning only with its reason in the README.
    void lintianFindsNoErrorAndEveryWarningIsExplained()
    {
        // The multiline option lets ^ match at each line start; without it only the first line of
        // the report would be tested.
        QVERIFY2(!m_lintian.contains(
                     QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)),
                 qPrintable(m_lintian));
        QFile readme(QStringLiteral(TAVELO_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString explained = QString::fromUtf8(readme.readAll());
        // From "W: tavelo: some-tag details" this captures "some-tag".
        const QRegularExpression warning(QStringLiteral("^W: [^:]+: (\\S+)"),
                                         QRegularExpression::MultilineOption);
        for (auto match = warning.globalMatch(m_lintian); match.hasNext();) {
            const QString tag = match.next().captured(1);
            // The backticks are part of the search, so a tag must stand in the README as a
            // complete code word, not inside a longer one.
            QVERIFY2(explained.contains(u'`' + tag + u'`'),
                     qPrintable(tag + QStringLiteral(" is not explained")));
        }
    }
};

TAVELO_TEST_GUILESS_MAIN(TestDebianPackage)
#include "TestDebianPackage.moc"
