#pragma once

// The desktop's tray for a test: runs the fake StatusNotifier watcher
// (org.kde.StatusNotifierWatcher with a host) on the test's private session
// bus, and gives it up when stopped, as a tray that goes away does.

#include <QProcess>
#include <QStringList>

class FakeStatusNotifierWatcher final
{
public:
    static const QString SERVICE;

    FakeStatusNotifierWatcher() = default;
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher &) = delete;
    FakeStatusNotifierWatcher &operator=(const FakeStatusNotifierWatcher &) = delete;

    // Runs the watcher and waits for its name on the bus.
    bool start();
    // Ends it and waits for the name to go.
    void stop();

    // The items (tray icons) that registered since the last start.
    QStringList items();

private:
    QProcess m_process;
    QByteArray m_output;
};
