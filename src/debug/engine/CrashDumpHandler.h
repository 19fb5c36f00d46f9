#pragma once

// Turns an error that escaped every handler into a ZIP report in the crash
// folder (the error's stack, the runtime environment report, the settings of
// every live web profile and the fatal-signal log), then tells the user
// where it is. One shared handler for the process, installed by start-up.

#include "core/Constants.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QWebEngineProfile;

class CrashDumpHandler final
{
public:
    explicit CrashDumpHandler(const QString &app_name = APP_NAME, const QString &dump_dir = QString(),
                              bool show_dialog = false, bool fault_log = true);
    Q_DISABLE_COPY_MOVE(CrashDumpHandler)

    // The process's handler: APP_NAME, the dialog on.
    static CrashDumpHandler &crash_handler();

    QString app_name;
    bool show_dialog = false;
    bool fault_log = true;
    QString dump_dir;

    static QString fatalLogName() { return QStringLiteral("fatal-signals.log"); }
    QString fatal_log_path() const;

    // Errors nothing else caught reach this handler from now on: those that
    // escape the event loop's handlers (through the application object's
    // guarded dispatch) and every other one (through the terminate handler).
    void install();
    void register_profile(QWebEngineProfile *profile);
    void unregister_profile(QWebEngineProfile *profile);
    QList<QPointer<QWebEngineProfile>> profiles() const { return _profiles; }

    // Builds the report; the path of the ZIP, or empty when none was made.
    QString _handle_exception(const QString &type, const QString &value, const QStringList &stack);

    // For the guarded dispatch: reports the exception being handled with
    // the handler that was installed, if any. Never throws.
    static void handle_current_exception();

    // Who tells the user where a report is, when `show_dialog` says so
    // (start-up sets it, as the dialog is a widget); without one a report
    // is only written.
    using Dialog = std::function<void(const QString &report)>;
    static void set_dialog(Dialog show);

private:
    void writeProfile(int index, QWebEngineProfile *profile, const QString &folder) const;
    static void writeZip(const QString &folder, const QString &target);
    static void onTerminate();
    static Dialog &dialog();

    QList<QPointer<QWebEngineProfile>> _profiles;
};
