#include "TestMain.h"

#include "theme/SystemThemeMonitor.h"

// No session bus and no GUI application: nothing can tell the scheme.
class TestSystemThemeMonitorWithoutDesktop : public QObject
{
    Q_OBJECT

private slots:
    void unknownAndCannotWatch()
    {
        SystemThemeMonitor monitor;
        QCOMPARE(monitor.get_current_color_scheme(), compat::ColorScheme::Unknown);
        monitor.setEnabled(true);
        QVERIFY(!monitor.enabled());
        QVERIFY(!monitor.isPortalMonitoring());
        QVERIFY(!monitor.isStyleHintsMonitoring());
    }
};

TAVELO_TEST_GUILESS_MAIN(TestSystemThemeMonitorWithoutDesktop)
#include "TestSystemThemeMonitorWithoutDesktop.moc"
