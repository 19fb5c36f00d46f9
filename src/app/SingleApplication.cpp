#include "app/SingleApplication.h"

#include "core/Console.h"
#include "debug/engine/CrashDumpHandler.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// A name in a shared folder may be served by another user's program, whatever
// the file's owner said a moment before; the channel's own end tells for sure.
bool peerIsThisUser(const QLocalSocket *socket)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}
#else
bool peerIsThisUser(const QLocalSocket *)
{
    return true;
}
#endif

// In a folder that every user can write to, a name may have been taken by
// someone else: handing a link to their socket would give it away, and
// ending as if an instance ran would keep this user from starting at all.
bool isFreeOrOurs(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#else
    Q_UNUSED(path);
    return true;
#endif
}

void passOver(const QString &name)
{
    Console::printLine(
        QStringLiteral("Single instance: %1 does not belong to this user alone; ignoring it.").arg(name));
}

} // namespace

QStringList SingleApplication::candidateNames(const QString &appid)
{
#ifdef Q_OS_WIN
    // Pipe names are shared by every session of the machine.
    return {QStringLiteral("%1-%2").arg(appid, qEnvironmentVariable("USERNAME"))};
#else
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return {QDir(runtime).filePath(appid)};
    // The temporary folder is shared by every user: the name carries the user,
    // and a name held by someone else is passed over for the next one, so
    // every start of this user settles on the same name.
    const QString base = QDir(QDir::tempPath()).filePath(appid + u'-' + QString::number(::getuid()));
    QStringList names {base};
    for (int attempt = 1; attempt <= FALLBACK_NAMES; ++attempt)
        names << base + u'-' + QString::number(attempt);
    return names;
#endif
}

QString SingleApplication::serverName(const QString &appid)
{
    for (const QString &name : candidateNames(appid)) {
        if (isFreeOrOurs(name))
            return name;
        passOver(name);
    }
    return QString();
}

SingleApplication::SingleApplication(const QString &appid, int &argc, char **argv)
    : QApplication(argc, argv)
    , _appid(appid)
{
    for (const QString &name : candidateNames(appid)) {
        if (!isFreeOrOurs(name)) {
            passOver(name);
            continue;
        }
        if (useName(name))
            return;
    }
    Console::printLine(QStringLiteral("Single instance: no name is left that only this user can reach; "
                                      "starting without the single-instance channel, so later starts "
                                      "do not reach this one."));
}

bool SingleApplication::useName(const QString &name)
{
    _outSocket = new QLocalSocket(this);
    _outSocket->connectToServer(name);
    const bool connected = _outSocket->waitForConnected(WAIT_MS);
    if (connected ? !peerIsThisUser(_outSocket) : !isFreeOrOurs(name)) {
        // Taken by someone else since the name was looked at.
        delete _outSocket;
        _outSocket = nullptr;
        passOver(name);
        return false;
    }
    if (connected) {
        _isRunning = true;
        handOver();
    }

    if (_outSocket->state() == QLocalSocket::ConnectingState) {
        // Someone listens but takes no connection: a running instance that
        // hangs. A second full instance beside it would fight over the profiles.
        Console::printLine(QStringLiteral("Tavelo is already running but does not answer; "
                                          "not starting a second instance."));
        end(1);
    }

    if (_outSocket->error() == QLocalSocket::ConnectionRefusedError) {
        // A server file left by an instance that ended without cleaning up.
        close();
        QLocalServer::removeServer(name);
    }
    delete _outSocket;
    _outSocket = nullptr;

    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &SingleApplication::onNewConnection);
    if (_server->listen(name))
        return true;
    // Someone else may have taken the name meanwhile; never a reason not to start.
    Console::printLine(
        QStringLiteral("Single instance: cannot listen on %1 (%2).").arg(name, _server->errorString()));
    delete _server;
    _server = nullptr;
    return false;
}

void SingleApplication::handOver()
{
    // The program's own path is not an argument, whatever folder it is in.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &argument : arguments) {
        if (!argument.contains(QStringLiteral("whatsapp")))
            continue;
        if (argument.toUtf8().size() > MAX_MESSAGE_BYTES) {
            // The running instance would drop it, and this start would seem to have worked.
            Console::printLine(
                QStringLiteral("Tavelo is already running, but the chat link is longer than %1 "
                               "bytes and was not handed over.")
                    .arg(MAX_MESSAGE_BYTES));
            end(1);
        }
        if (!sendMessage(argument)) {
            Console::printLine(QStringLiteral("Tavelo is already running but did not take the link; "
                                              "try again once it answers."));
            end(1);
        }
        break;
    }
    end(0);
}

void SingleApplication::end(int status)
{
    // Nothing of this process is needed any more, and tearing the half-started
    // program down properly would only risk a report.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

SingleApplication::~SingleApplication()
{
    close();
}

SingleApplication *SingleApplication::instance()
{
    return qobject_cast<SingleApplication *>(QCoreApplication::instance());
}

void SingleApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    _activationWindow = window;
    _activateOnMessage = activateOnMessage;
}

void SingleApplication::activateWindow()
{
    if (!_activationWindow)
        return;
    _activationWindow->setWindowState(_activationWindow->windowState() & ~Qt::WindowMinimized);
    _activationWindow->show();
    _activationWindow->raise();
    _activationWindow->activateWindow();
}

bool SingleApplication::sendMessage(const QString &message)
{
    const QByteArray line = message.toUtf8();
    if (!_outSocket || _outSocket->state() != QLocalSocket::ConnectedState || line.size() > MAX_MESSAGE_BYTES)
        return false;
    _outSocket->write(line + '\n');
    _outSocket->flush();
    return _outSocket->bytesToWrite() == 0 || _outSocket->waitForBytesWritten(WAIT_MS);
}

void SingleApplication::close()
{
    if (_inSocket)
        _inSocket->disconnectFromServer();
    if (_outSocket)
        _outSocket->disconnectFromServer();
    if (_server)
        _server->close();
}

void SingleApplication::dropIncoming()
{
    // What a client left before it went is never the start of the next line.
    _inReader.clear();
    if (!_inSocket)
        return;
    disconnect(_inSocket, &QLocalSocket::readyRead, this, &SingleApplication::onReadyRead);
    _inSocket->abort();
    _inSocket->deleteLater();
    _inSocket = nullptr;
}

void SingleApplication::onNewConnection()
{
    // Only the latest connection is read; one that stalls blocks nothing.
    dropIncoming();
    QLocalSocket *socket = _server->nextPendingConnection();
    if (!socket)
        return;
    if (!peerIsThisUser(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    _inSocket = socket;
    connect(socket, &QLocalSocket::readyRead, this, &SingleApplication::onReadyRead);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        if (_inSocket != socket)
            return;
        // Whole lines that came with the end still count; half a line does not.
        onReadyRead();
        _inReader.clear();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (_activateOnMessage)
        activateWindow();
    if (socket->bytesAvailable() > 0)
        onReadyRead();
}

void SingleApplication::onReadyRead()
{
    if (!_inSocket)
        return;
    const QStringList lines = _inReader.feed(_inSocket->readAll());
    for (const QString &line : lines) {
        emit messageReceived(line);
        if (!_inSocket)
            return;
    }
    if (_inReader.state() == MessageLineReader::State::Overlong) {
        Console::printLine(QStringLiteral("Single instance: a message longer than %1 bytes was dropped.")
                               .arg(MAX_MESSAGE_BYTES));
        dropIncoming();
    }
}

bool SingleApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (abi::__forced_unwind &) {
        // A cancelled thread unwinds through here; that is no error.
        throw;
    } catch (...) {
        CrashDumpHandler::handle_current_exception();
        return false;
    }
}
