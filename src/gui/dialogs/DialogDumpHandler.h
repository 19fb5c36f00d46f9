#pragma once

// The message that tells the user a crash report was written, where it is
// and where to send it, with a button that opens its folder.

#include <QString>

class DialogDumpHandler final
{
public:
    DialogDumpHandler() = delete;

    static const QString ISSUE_URL;
    static const QString SUPPORT_EMAIL;

    static void show_dialog(const QString &dump_path);
    static QString informativeText(const QString &dump_path);
};
