#pragma once

// Collects what the process writes to standard output while it lives, so a
// test can check the program's printed lines.

#include <QString>
#include <QTemporaryFile>

class StdoutCapture final
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Everything written so far.
    QString text();

private:
    QTemporaryFile m_file;
    int m_savedFd = -1;
};
