#include "StdoutCapture.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "environment/SetupManager.h"
#include "spelling/DictionariesManager.h"

class TestSetupManager : public QObject
{
    Q_OBJECT

private:
    static constexpr const char *WRITTEN[] = {"QT_QPA_PLATFORM",
                                              "QT_SCALE_FACTOR",
                                              "QT_AUTO_SCREEN_SCALE_FACTOR",
                                              "QTWEBENGINE_DICTIONARIES_PATH",
                                              "QT_OPENGL",
                                              "QTWEBENGINE_CHROMIUM_FLAGS",
                                              "QT_SCALE_FACTOR_ROUNDING_POLICY",
                                              "XDG_SESSION_TYPE"};

    // "key=value" pairs: settings, or variables inherited from the parent.
    static void store(const QStringList &pairs)
    {
        for (const QString &pair : pairs)
            SettingsManager::set(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    }
    static void inherit(const QStringList &pairs)
    {
        for (const QString &pair : pairs)
            qputenv(pair.section(u'=', 0, 0).toUtf8().constData(), pair.section(u'=', 1).toUtf8());
    }

private slots:
    void init()
    {
        SettingsManager::reset();
        for (const char *name : WRITTEN)
            qunsetenv(name);
        SetupManager::set_flatpak_for_testing(false);
    }

    void cleanupTestCase() { SetupManager::set_flatpak_for_testing(std::nullopt); }

    void apply_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("inherited");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("opengl");

        const QString base = QStringLiteral("--process-per-site --disable-features=FFmpegAllowLists");
        QTest::newRow("defaults") << QStringList() << QStringList() << base << "1.00"
                                  << "";
        QTest::newRow("inherited and set GPU flag appears once")
            << QStringList {QStringLiteral("performance/disable_gpu=true")}
            << QStringList {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")}
            << QStringLiteral("--disable-gpu ") + base << "1.00"
            << "";
        QTest::newRow("inherited ozone platform is dropped")
            << QStringList()
            << QStringList {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--foo --ozone-platform=wayland --foo")}
            << QStringLiteral("--foo --foo ") + base << "1.00"
            << "";
        QTest::newRow("settings flags follow inherited ones, repeats kept")
            << QStringList {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--a  --ozone-platform-hint=auto --a")}
            << QStringList {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--b")}
            << QStringLiteral("--b --a --a ") + base << "1.00"
            << "";
        QTest::newRow("software rendering")
            << QStringList {QStringLiteral("performance/software_rendering=true"),
                            QStringLiteral("performance/disable_gpu=true")}
            << QStringList() << QStringLiteral("--disable-gpu ") + base << "1.00"
            << "software";
        QTest::newRow("every GPU and process switch, in order")
            << QStringList {QStringLiteral("performance/in_process_gpu=true"),
                            QStringLiteral("performance/disable_gpu_vsync=true"),
                            QStringLiteral("performance/single_process=true"),
                            QStringLiteral("performance/process_per_site=false"),
                            QStringLiteral("web/disable_pinch=true")}
            << QStringList()
            << "--in-process-gpu --disable-gpu-vsync --single-process --disable-pinch "
               "--disable-features=FFmpegAllowLists"
            << "1.00"
            << "";
        QTest::newRow("throttling off")
            << QStringList {QStringLiteral("web/background_throttling=false")} << QStringList()
            << "--process-per-site --disable-background-timer-throttling --disable-renderer-backgrounding "
               "--disable-features=FFmpegAllowLists"
            << "1.00"
            << "";
        QTest::newRow("animations off")
            << QStringList {QStringLiteral("web/disable_animations=true")} << QStringList()
            << "--process-per-site --force-prefers-reduced-motion --disable-features=FFmpegAllowLists"
            << "1.00"
            << "";
        QTest::newRow("heap index 1")
            << QStringList {QStringLiteral("performance/js_memory_limit_index=1")} << QStringList()
            << "--process-per-site --js-flags=--max-old-space-size=256 "
               "--disable-features=FFmpegAllowLists"
            << "1.00"
            << "";
        QTest::newRow("heap index 2")
            << QStringList {QStringLiteral("performance/js_memory_limit_index=2")} << QStringList()
            << "--process-per-site --js-flags=--max-old-space-size=1024 "
               "--disable-features=FFmpegAllowLists"
            << "1.00"
            << "";
        QTest::newRow("heap index 3")
            << QStringList {QStringLiteral("performance/js_memory_limit_index=3")} << QStringList()
            << "--process-per-site --js-flags=--max-old-space-size=4096 "
               "--disable-features=FFmpegAllowLists"
            << "1.00"
            << "";
        QTest::newRow("heap index out of range or not a number")
            << QStringList {QStringLiteral("performance/js_memory_limit_index=lots")} << QStringList() << base
            << "1.00"
            << "";
        QTest::newRow("scale 125") << QStringList {QStringLiteral("system/scale=125")} << QStringList()
                                   << base << "1.25"
                                   << "";
        QTest::newRow("scale 200") << QStringList {QStringLiteral("system/scale=200")} << QStringList()
                                   << base << "2.00"
                                   << "";
        QTest::newRow("scale not a number")
            << QStringList {QStringLiteral("system/scale=125 %")} << QStringList() << base << "1.00"
            << "";

        // Chromium reads only the last of a repeated feature switch.
        const QString capture = QStringLiteral("WebRTCPipeWireCapturer");
        const QString wayland = QStringLiteral("XDG_SESSION_TYPE=wayland");
        const QString x11 = QStringLiteral("XDG_SESSION_TYPE=x11");
        QTest::newRow("Wayland session turns portal capture on")
            << QStringList() << QStringList {wayland}
            << QStringLiteral("--process-per-site --enable-features=") + capture
                + QStringLiteral(" --disable-features=FFmpegAllowLists")
            << "1.00"
            << "";
        QTest::newRow("Wayland merges the user's enable-features from both places")
            << QStringList {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--enable-features=ParallelDownloading,"
                                           "OverlayScrollbar")}
            << QStringList {wayland,
                            QStringLiteral(
                                "QTWEBENGINE_CHROMIUM_FLAGS=--foo --enable-features=OverlayScrollbar")}
            << QStringLiteral("--foo --enable-features=OverlayScrollbar,ParallelDownloading,") + capture
                + QStringLiteral(" --process-per-site --disable-features=FFmpegAllowLists")
            << "1.00"
            << "";
        QTest::newRow("Wayland leaves the capturer off when the user turned it off")
            << QStringList()
            << QStringList {wayland,
                            QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-features=") + capture}
            << QStringLiteral("--disable-features=") + capture
                + QStringLiteral(",FFmpegAllowLists --process-per-site")
            << "1.00"
            << "";
        QTest::newRow("X11 leaves the user's enable-features as they are")
            << QStringList()
            << QStringList {x11,
                            QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--enable-features=OverlayScrollbar")}
            << QStringLiteral("--enable-features=OverlayScrollbar ") + base << "1.00"
            << "";
        QTest::newRow("the user's disable-features merge with the program's")
            << QStringList {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-features=Translate")}
            << QStringList {x11, QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-features=MediaRouter")}
            << "--disable-features=MediaRouter,Translate,FFmpegAllowLists --process-per-site"
            << "1.00"
            << "";
        QTest::newRow("repeated and empty feature switches become one of each")
            << QStringList()
            << QStringList {QStringLiteral(
                   "QTWEBENGINE_CHROMIUM_FLAGS=--enable-features=A --enable-features= "
                   "--bar --disable-features=B,,A --enable-features=C,A")}
            << "--enable-features=A,C --bar --disable-features=B,A,FFmpegAllowLists --process-per-site"
            << "1.00"
            << "";
        QTest::newRow("a list the user turned on stays on")
            << QStringList()
            << QStringList {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--enable-features=FFmpegAllowLists")}
            << "--enable-features=FFmpegAllowLists --process-per-site"
            << "1.00"
            << "";
    }

    void apply()
    {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, inherited);
        QFETCH(QString, flags);
        QFETCH(QString, scale);
        QFETCH(QString, opengl);
        store(settings);
        inherit(inherited);

        SetupManager::apply();

        QCOMPARE(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
        QCOMPARE(qEnvironmentVariable("QT_SCALE_FACTOR"), scale);
        QCOMPARE(qEnvironmentVariable("QT_OPENGL"), opengl);
        QCOMPARE(qEnvironmentVariable("QT_AUTO_SCREEN_SCALE_FACTOR"), QStringLiteral("1"));
        QCOMPARE(qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH"), DictionariesManager::get_path());
        QVERIFY(!qEnvironmentVariableIsSet("QT_SCALE_FACTOR_ROUNDING_POLICY"));
    }

    void platform_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("inherited");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("flatpak");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("printed");
        // Whether the engine is told to share the screen through the portal.
        QTest::addColumn<bool>("portal_capture");

        const QStringList wayland {QStringLiteral("XDG_SESSION_TYPE=wayland")};
        QTest::newRow("X11 desktop") << QStringList() << QStringList {QStringLiteral("XDG_SESSION_TYPE=x11")}
                                     << QStringList() << false << "xcb"
                                     << "XDG_SESSION_TYPE: x11\n"
                                     << false;
        QTest::newRow("no session type") << QStringList() << QStringList() << QStringList() << false << "xcb"
                                         << "XDG_SESSION_TYPE: \n"
                                         << false;
        QTest::newRow("Wayland without opting in")
            << QStringList() << wayland << QStringList() << false << "xcb"
            << "XDG_SESSION_TYPE: wayland\n"
            << true;
        QTest::newRow("Wayland opted in") << QStringList {QStringLiteral("system/wayland=true")} << wayland
                                          << QStringList() << false << "wayland"
                                          << "XDG_SESSION_TYPE: wayland\n"
                                          << true;
        QTest::newRow("--wayland whatever the setting")
            << QStringList {QStringLiteral("system/wayland=false")}
            << QStringList {QStringLiteral("XDG_SESSION_TYPE=x11")}
            << QStringList {QStringLiteral("tavelo"), QStringLiteral("--wayland")} << false << "wayland"
            << "" << false;
        QTest::newRow("the user's choice stays")
            << QStringList {QStringLiteral("system/wayland=true")}
            << QStringList {QStringLiteral("XDG_SESSION_TYPE=wayland"),
                            QStringLiteral("QT_QPA_PLATFORM=eglfs")}
            << QStringList {QStringLiteral("--wayland")} << false << "eglfs"
            << "" << true;
        QTest::newRow("Flatpak writes no platform")
            << QStringList {QStringLiteral("system/wayland=true")} << wayland
            << QStringList {QStringLiteral("--wayland")} << true << ""
            << "" << true;
    }

    void platform()
    {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, inherited);
        QFETCH(QStringList, arguments);
        QFETCH(bool, flatpak);
        QFETCH(QString, expected);
        QFETCH(QString, printed);
        QFETCH(bool, portal_capture);
        store(settings);
        inherit(inherited);
        SetupManager::set_flatpak_for_testing(flatpak);

        StdoutCapture out;
        SetupManager::apply(arguments);

        const QStringList flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(u' ');
        QCOMPARE(flags.contains(QStringLiteral("--enable-features=WebRTCPipeWireCapturer")), portal_capture);

        QCOMPARE(qEnvironmentVariable("QT_QPA_PLATFORM"), expected);
        QCOMPARE(out.text(), printed);
        // The rest is written inside Flatpak too.
        QCOMPARE(qEnvironmentVariable("QT_SCALE_FACTOR"), QStringLiteral("1.00"));
    }

    void roundingPolicyComesSeparately()
    {
        SetupManager::apply_qt_scale_factor_rounding_policy();
        QCOMPARE(qEnvironmentVariable("QT_SCALE_FACTOR_ROUNDING_POLICY"), QStringLiteral("RoundPreferFloor"));
        QVERIFY(SetupManager::get_argv().isEmpty());
    }
};

TAVELO_TEST_GUILESS_MAIN(TestSetupManager)
#include "TestSetupManager.moc"
