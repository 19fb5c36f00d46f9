#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Read end and write end of the pipe between the handler and the event loop.
int s_fds[2] = {-1, -1};

#ifndef _WIN32
// Only async-signal-safe work here: one byte into the pipe.
void onSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(s_fds[1], &byte, 1);
    errno = saved;
}
#endif

} // namespace

void TerminationSignals::install()
{
#ifndef _WIN32
    if (s_fds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0) {
        s_fds[0] = s_fds[1] = -1;
        return;
    }
    // A full pipe must never block the handler; one pending byte is enough.
    ::fcntl(s_fds[1], F_SETFL, ::fcntl(s_fds[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(s_fds[0], F_SETFL, ::fcntl(s_fds[0], F_GETFL) | O_NONBLOCK);
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
#endif
}

TerminationSignals *TerminationSignals::instance()
{
    // Owned by the application object and gone with it.
    static QPointer<TerminationSignals> object;
    if (!object && QCoreApplication::instance())
        object = new TerminationSignals();
    return object;
}

TerminationSignals::TerminationSignals()
    : QObject(QCoreApplication::instance())
{
    if (s_fds[0] < 0)
        return;
    m_notifier = new QSocketNotifier(qintptr(s_fds[0]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

void TerminationSignals::readPending()
{
#ifndef _WIN32
    char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(s_fds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(int(bytes[i]));
    }
#endif
}
