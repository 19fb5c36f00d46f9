#pragma once

// The program's start-up and shut-down sequence, in the fixed order the
// services depend on: settings from the command line, the engine's
// environment, the application object, the windows, then the event loop.

#include <QStringList>

class SingleApplication;

class Startup final
{
public:
    Startup() = delete;

    static int run(int argc, char **argv);
    // The fatal-signal log for the main thread and every thread the program
    // starts; the first thing a start does.
    static void prepareCrashReports();
    // Links handed over by a second start go to the top-level window.
    static void connectChatLinks(SingleApplication &app);
    // A file the program keeps that could not be written is told to the user.
    static void connectWriteFailures(SingleApplication &app);
    // Data files every account page needs that are not in the data folder.
    static QStringList missingDataFiles();
    // Deals with an accounts database that cannot be read or written before
    // any account is loaded, telling the user; false when the program cannot
    // go on (the database is locked, or could not be kept aside).
    static bool checkAccountsDatabase();
};
