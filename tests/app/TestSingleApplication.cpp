/*
 * Checks that a further start of the program hands its chat link to the instance already running,
 * and what happens when that channel is slow, misused, stale or held by someone else. This process
 * holds the channel itself: links arrive from child processes through secondStart() or as raw
 * bytes through rawClient(), come out as messageReceived, and are then looked up in the fake page
 * with openChat(). The cases that need a hung, foreign or killed holder run real programs in a
 * separate session instead. A message that must not arrive cannot be waited for, so several tests
 * send a good link afterwards and check that it comes next. The window, view and instance are
 * shared by the test methods, so each one leaves them usable for the next.
 */
#include "LockPassword.h"
#include "StdoutCapture.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "app/MessageLineReader.h"
#include "app/SingleApplication.h"
#include "app/Startup.h"
#include "core/Constants.h"
#include "gui/accounts/Browser.h"
#include "gui/window/MainWindow.h"
#include "lock/AppLock.h"
#include "models/User.h"
#include "webengine/WebView.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace WebEngineTest;

namespace {

// A listening Unix socket that never takes a connection by itself, as a hung
// instance or another user's program would hold one.
struct RawServer
{
    // Owned by this object and closed in the destructor, also when listen() failed halfway. A copy
    // would close the same descriptor twice, so objects are kept in place or behind a pointer.
    int fd = -1;
    ~RawServer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Binds a new socket to path, which must not exist yet, as bind() fails on a name that is
    // taken. Call it once per object, since fd is overwritten.
    bool listen(const QString &path, int backlog)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        // A path of exactly the array's size is refused too: the zeroed address then keeps at
        // least one zero byte after the copied name.
        if (fd < 0 || size_t(encoded.size()) >= sizeof address.sun_path)
            return false;
        std::copy(encoded.begin(), encoded.end(), address.sun_path);
        return ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(fd, backlog) == 0;
    }
    // The file stays this process's, but the listening end is another user's:
    // what a connecting client learns of its peer is who called listen().
    bool listenAsAnotherUser(const QString &path, int backlog, uid_t uid)
    {
        // Binding happens here, under this process's own user, so the file's owner stays
        // unchanged. The child below only repeats listen() on the same socket, which it shares
        // through fork().
        if (!listen(path, 0))
            return false;
        const pid_t child = ::fork();
        if (child == 0) {
            // The group has to change first, because after giving up the user id the child would
            // no longer have the right to change its group. _exit() leaves without running the
            // exit handlers and flushing the buffers copied from the parent. Its status 0 means
            // that both the change and listen() worked.
            const bool changed = ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
            ::_exit(changed && ::listen(fd, backlog) == 0 ? 0 : 1);
        }
        int status = 0;
        // A failed fork() gives -1 and ends the check before waitpid(), where -1 would mean any
        // child.
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
            && WEXITSTATUS(status) == 0;
    }
    bool hasPendingConnection() const
    {
        // A listening socket counts as readable when a connection waits in its queue. The timeout
        // of 0 makes this a look at the present state, without waiting for a client to come.
        pollfd entry {fd, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }
    // Everything written so far on the connections waiting to be taken.
    QByteArray received() const
    {
        QByteArray bytes;
        // Asking first matters because accept() on an empty queue would block. The call uses up
        // what it finds: each connection is taken and closed, so a second call sees only clients
        // that came later.
        while (hasPendingConnection()) {
            const int connection = ::accept(fd, nullptr, nullptr);
            if (connection < 0)
                break;
            char buffer[4096];
            // MSG_DONTWAIT ends the loop for a client that is still connected but has written
            // nothing more; a plain recv() would hang there. A closed peer gives 0 and ends it as
            // well.
            for (ssize_t got; (got = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                bytes.append(buffer, got);
            ::close(connection);
        }
        return bytes;
    }
};

} // namespace

// This test process is the first instance, with a window on the fake client;
// second starts are the real program, started with chat links.
class TestSingleApplication : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;
    // Not owned: the view belongs to the window's browser and is valid only while m_window is.
    WebView *m_view = nullptr;

    static SingleApplication *app() { return SingleApplication::instance(); }

    // Gives the chat the fake page last opened, or an empty string when none was opened since
    // resetChat(), because the page's null converts to an empty string.
    QString openChat() const
    {
        return js(m_view->page(), QStringLiteral("window.__fixture.chat")).toString();
    }

    // Starts the real program and waits for it to end.
    static int secondStart(const QStringList &arguments, QProcessEnvironment environment = {})
    {
        QProcess process;
        if (!environment.isEmpty())
            process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(TAVELO_EXECUTABLE), arguments);
        if (!process.waitForStarted())
            return -1;
        // The first instance answers from its event loop.
        QElapsedTimer timer;
        timer.start();
        // qWait() keeps this process's events running between the checks.
        // QProcess::waitForFinished() would block them, and the child would wait for an answer
        // that cannot come.
        while (process.state() != QProcess::NotRunning && timer.elapsed() < 60000)
            QTest::qWait(50);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return -2;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    }

    // Writes raw bytes to the channel as some local client would.
    static std::unique_ptr<QLocalSocket> rawClient(const QByteArray &bytes)
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(SingleApplication::serverName(APP_ID));
        if (!socket->waitForConnected(5000))
            return nullptr;
        socket->write(bytes);
        socket->flush();
        return socket;
    }

    // A separate user session: its own runtime folder and home.
    static QProcessEnvironment sessionEnvironment(const QTemporaryDir &session)
    {
        for (const char *folder : {"runtime", "home", "config", "data", "cache"})
            QDir(session.path()).mkpath(QLatin1String(folder));
        QFile::setPermissions(session.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("HOME"), session.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("TMPDIR"), session.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), session.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), session.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), session.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("TAVELO_WEB_CLIENT_URL"), QStringLiteral("http://127.0.0.1:9/"));
        // Needs the config folder made above, and must run before the program starts, so that the
        // start finds this setup in its own XDG_CONFIG_HOME.
        TestSupport::completeOnboarding(session.filePath(QStringLiteral("config")));
        return environment;
    }

    // Tells a live server from a mere socket file: the file a killed process leaves behind still
    // exists, but connecting to it is refused. The probe writes nothing and disconnects on return.
    static bool answers(const QString &server)
    {
        QLocalSocket probe;
        probe.connectToServer(server);
        return probe.waitForConnected(1000);
    }

    // The value true at the end only gives the script a plain result to return.
    void resetChat() { js(m_view->page(), QStringLiteral("window.__fixture.chat = null; true")); }

private slots:
    void initTestCase()
    {
        QVERIFY(app());
        QVERIFY(!app()->isRunning());
        QCOMPARE(app()->appid(), APP_ID);
        const QString name = SingleApplication::serverName(APP_ID);
        // The exact name matters beyond this check, since the session tests put their own sockets
        // at the same file name below another runtime folder.
        QCOMPARE(name, qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tavelo-application"));
        QVERIFY(QFileInfo::exists(name));
        // Only this user may connect.
        QCOMPARE(QFileInfo(name).permissions()
                     & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFileDevice::Permissions());

        // The fake client and the user come before the window, whose first view needs both an
        // account and a page to load. The links are connected before any test runs, and the last
        // lines wait until the page is ready for scripts.
        startFakeClient(this);
        QVERIFY(User::create_new_user());
        m_window = std::make_unique<MainWindow>();
        app()->setWindow(m_window.get());
        app()->setActivationWindow(m_window.get());
        Startup::connectChatLinks(*app());
        m_window->show();
        QTRY_VERIFY(!m_window->browser->web_views().isEmpty());
        m_view = m_window->browser->web_views().first();
        QVERIFY(m_view);
        QVERIFY(waitForClient(m_view->page()));
    }

    void cleanupTestCase() { WindowFixture::close(m_window); }

    void init() { resetChat(); }

    void secondStartHandsItsLinkOver()
    {
        // Minimized first, so that the later checks show that the hand-over brought the window
        // back and not just that it was open.
        m_window->showMinimized();
        QVERIFY(m_window->windowState() & Qt::WindowMinimized);
        QSignalSpy received(app(), &SingleApplication::messageReceived);

        QCOMPARE(secondStart({QStringLiteral("whatsapp://send?phone=5511999999999")}), 0);

        QTRY_COMPARE(received.count(), 1);
        QVERIFY(!(m_window->windowState() & Qt::WindowMinimized));
        QVERIFY(m_window->isVisible());
        QTRY_COMPARE(openChat(), QStringLiteral("5511999999999"));
    }

    // Locked, the link waits for the unlock and then opens as usual.
    void aLinkWaitsForTheUnlock()
    {
        AppLock *lock = AppLock::instance();
        QVERIFY(TestSupport::set_lock_password(QStringLiteral("pass")));
        lock->lock();
        QSignalSpy received(app(), &SingleApplication::messageReceived);

        QCOMPARE(secondStart({QStringLiteral("whatsapp://send?phone=5511955554444")}), 0);

        // The signal comes even while locked, so its count says only that the link has arrived.
        // The empty chat after it shows that the link is being held back.
        QTRY_COMPARE(received.count(), 1);
        // A script run after the link was handed over is answered after any
        // the link would have started in the page.
        QCOMPARE(openChat(), QString());
        QVERIFY(TestSupport::unlock_with(QStringLiteral("pass")));
        QTRY_COMPARE(openChat(), QStringLiteral("5511955554444"));
        // The spy is made before the call so that the signal cannot be missed. Waiting for it
        // leaves no password behind, which would keep the links of the following tests waiting.
        QSignalSpy removed(lock, &AppLock::password_changed);
        lock->remove_password(QStringLiteral("pass"));
        QVERIFY(removed.wait(10000));
    }

    void onlyTheFirstLinkIsSent()
    {
        QSignalSpy received(app(), &SingleApplication::messageReceived);
        QCOMPARE(secondStart({QStringLiteral("--hideStart"), QStringLiteral("whatsapp://send?phone=111"),
                              QStringLiteral("https://api.whatsapp.com/send?phone=222")}),
                 0);
        // Three arguments give one message: the option is no link, and phone=222 comes after the
        // first link. Had 222 been sent too, it would stand at index 1 below, where 444 is
        // expected.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("whatsapp://send?phone=111"));
        QTRY_COMPARE(openChat(), QStringLiteral("111"));
        // A later start is the barrier: its link is the very next message.
        QCOMPARE(secondStart({QStringLiteral("whatsapp://send?phone=444")}), 0);
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(1).first().toString(), QStringLiteral("whatsapp://send?phone=444"));
    }

    void halfALineOfAGoneClientIsNeverSpliced()
    {
        QSignalSpy received(app(), &SingleApplication::messageReceived);
        auto gone = rawClient("whatsapp://send?phone=111");
        QVERIFY(gone);
        gone.reset();
        QCOMPARE(secondStart({QStringLiteral("whatsapp://send?phone=5511999999999")}), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("whatsapp://send?phone=5511999999999"));
        QTRY_COMPARE(openChat(), QStringLiteral("5511999999999"));
    }

    void startWithoutLinkStillRaises()
    {
        m_window->hide();
        QSignalSpy received(app(), &SingleApplication::messageReceived);
        // The window coming back is the only sign of this hand-over: without a link the running
        // instance is raised but emits no message.
        QCOMPARE(secondStart({}), 0);
        QTRY_VERIFY(m_window->isVisible());
        QCOMPARE(received.count(), 0);
    }

    void linksOfOthersAreIgnored_data()
    {
        // Each row contains the word whatsapp, so a filter that only searched for the word would
        // let them through. The plain http row even has the right host and fails on its scheme
        // alone.
        QTest::addColumn<QString>("link");
        QTest::newRow("script") << QStringLiteral("javascript:document.title='whatsapp'");
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd?whatsapp");
        QTest::newRow("another host") << QStringLiteral("https://whatsapp.example/send?phone=1");
        QTest::newRow("plain http") << QStringLiteral("http://api.whatsapp.com/send?phone=1");
        QTest::newRow("text") << QStringLiteral("hello whatsapp");
    }

    void linksOfOthersAreIgnored()
    {
        QFETCH(QString, link);
        QSignalSpy received(app(), &SingleApplication::messageReceived);
        StdoutCapture out;
        // A good link after it on the same connection is the barrier.
        const auto client = rawClient(link.toUtf8() + "\nwhatsapp://send?phone=808\n");
        QVERIFY(client);
        // Both lines are reported as messages, the refused one included, because the choice
        // between them is made after messageReceived. So the count is 2, while only 808 reaches
        // the page.
        QTRY_COMPARE(received.count(), 2);
        QVERIFY(out.text().contains(QStringLiteral("Ignoring a link that is not a WhatsApp chat link")));
        QTRY_COMPARE(openChat(), QStringLiteral("808"));
        // The script row would put the word into the title if it were ever run.
        QCOMPARE(js(m_view->page(), QStringLiteral("document.title")).toString().contains(u"whatsapp"),
                 false);
    }

    void overlongAndStalledClientsChangeNothing()
    {
        QSignalSpy received(app(), &SingleApplication::messageReceived);
        StdoutCapture out;
        // Longer than a message may be, with and without its line end.
        const QByteArray overlong
            = "whatsapp://send?phone=" + QByteArray(SingleApplication::MAX_MESSAGE_BYTES, '7');
        const auto endless = rawClient(overlong);
        QVERIFY(endless);
        // The instance ends the connection itself as soon as the limit is passed; this client
        // sends no line end that could trigger it.
        QTRY_COMPARE(endless->state(), QLocalSocket::UnconnectedState);
        const auto longLine = rawClient(overlong + '\n');
        QVERIFY(longLine);
        QTRY_COMPARE(longLine->state(), QLocalSocket::UnconnectedState);
        // A client that never ends its line and stays connected.
        const auto stalled = rawClient("whatsapp://send?phone=999");
        QVERIFY(stalled);

        // The program keeps answering, and only with the later start's link.
        QCOMPARE(secondStart({QStringLiteral("whatsapp://send?phone=333")}), 0);
        QTRY_COMPARE(openChat(), QStringLiteral("333"));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("whatsapp://send?phone=333"));
        // One line for each of the two overlong clients. The stalled one is within the limit and
        // adds none.
        QCOMPARE(out.text().count(
                     QStringLiteral("Single instance: a message longer than 8192 bytes was dropped.")),
                 2);
    }

    // A link the running instance would drop is not handed over, and the start says so.
    void aLinkOverTheLimitEndsTheSecondStartWithAnError_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<int>("status");
        QTest::newRow("at the limit") << SingleApplication::MAX_MESSAGE_BYTES << 0;
        QTest::newRow("one byte over") << SingleApplication::MAX_MESSAGE_BYTES + 1 << 1;
    }

    void aLinkOverTheLimitEndsTheSecondStartWithAnError()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(int, status);
        QSignalSpy received(app(), &SingleApplication::messageReceived);
        QString link = QStringLiteral("whatsapp://send?phone=");
        // Fills the link up to the wanted total: at the limit of 8192 that is 8192 - 22 = 8170
        // sevens, one byte over it is 8171.
        link += QString(bytes - link.size(), u'7');

        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(TAVELO_EXECUTABLE), {link});
        QVERIFY(second.waitForStarted());
        // Waits with the event loop running, as secondStart() does, because this process is the
        // instance that has to answer. The process is run here directly since its output is needed
        // too.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
        const QByteArray output = second.readAll();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), status);
        QCOMPARE(output.contains("chat link is longer than 8192 bytes and was not handed over"), status != 0);

        // A later start is the barrier: its link comes next.
        QCOMPARE(secondStart({QStringLiteral("whatsapp://send?phone=555")}), 0);
        // At the limit both links arrive, so 2; one byte over, only the later link does, so 1.
        QTRY_COMPARE(received.count(), status == 0 ? 2 : 1);
        if (status == 0)
            QCOMPARE(received.first().first().toString(), link);
        QCOMPARE(received.last().first().toString(), QStringLiteral("whatsapp://send?phone=555"));
    }

    // A line may come in any number of reads.
    void theReaderJoinsAllPiecesOfALine()
    {
        const QByteArray bytes = "whatsapp://send?phone=5511999999999&text=ol%C3%A1\r\n";
        // The 51 bytes are cut into pieces of 1 to 50, so each round takes at least two calls.
        // With 50 the line end itself is split: the first piece ends in the carriage return and
        // the second is the line feed alone.
        for (qsizetype piece = 1; piece < bytes.size(); ++piece) {
            MessageLineReader reader(SingleApplication::MAX_MESSAGE_BYTES);
            QStringList lines;
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                lines += reader.feed(bytes.mid(at, piece));
            QCOMPARE(lines,
                     QStringList {QStringLiteral("whatsapp://send?phone=5511999999999&text=ol%C3%A1")});
            // Back in the reading state, the reader is ready for a further line. The percent signs
            // above show that it passes the text on without decoding it.
            QCOMPARE(reader.state(), MessageLineReader::State::Reading);
        }
    }

    void aLineInTwoWritesArrivesWhole()
    {
        QLocalServer *server = app()->findChild<QLocalServer *>();
        QVERIFY(server);
        // Connections of earlier tests may still be listed under the server, so the new one is
        // found by comparing with this list.
        const QList<QLocalSocket *> before = server->findChildren<QLocalSocket *>();
        QSignalSpy received(app(), &SingleApplication::messageReceived);
        const auto client = rawClient(QByteArray());
        QVERIFY(client);
        // The instance's end of this connection, once it has taken it.
        QLocalSocket *incoming = nullptr;
        // The lambda is called on the spot, and the macro repeats the whole expression, so each
        // try searches the current sockets again.
        QTRY_VERIFY([&] {
            for (QLocalSocket *socket : server->findChildren<QLocalSocket *>()) {
                if (!before.contains(socket) && socket->state() == QLocalSocket::ConnectedState)
                    incoming = socket;
            }
            return incoming != nullptr;
        }());
        QSignalSpy read(incoming, &QLocalSocket::readyRead);

        client->write("whatsapp://send?phone=55119");
        QVERIFY(client->waitForBytesWritten(5000));
        // The instance has read the first half: its handler ran before this spy's.
        QTRY_VERIFY(read.count() > 0);
        // Nothing left in the socket means that the first half now lies with the reader. Without
        // this check both writes could be read at once, and joining them, 55119 and 87654321,
        // would not be tested.
        QCOMPARE(incoming->bytesAvailable(), 0);
        client->write("87654321\n");
        QVERIFY(client->waitForBytesWritten(5000));

        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("whatsapp://send?phone=5511987654321"));
        QTRY_COMPARE(openChat(), QStringLiteral("5511987654321"));
    }

    // An instance that hangs: it holds the name but takes no connection.
    void aHungInstanceEndsTheSecondStartWithAnError()
    {
        QTemporaryDir session;
        const QProcessEnvironment environment = sessionEnvironment(session);
        RawServer hung;
        QVERIFY(hung.listen(session.filePath(QStringLiteral("runtime/tavelo-application")), 0));
        // One connection fills its queue; the next has to wait.
        QLocalSocket filler;
        filler.connectToServer(session.filePath(QStringLiteral("runtime/tavelo-application")));
        QVERIFY(filler.waitForConnected(5000));

        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(TAVELO_EXECUTABLE), {QStringLiteral("whatsapp://send?phone=1")});
        QVERIFY(second.waitForStarted());
        // Blocking is fine here, as the child talks to the hung socket of its own session and not
        // to this process.
        QVERIFY(second.waitForFinished(60000));
        const QByteArray output = second.readAll();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(output.contains("Tavelo is already running but does not answer"), output.constData());
        // It never became an instance of its own.
        QVERIFY(!QFileInfo::exists(session.filePath(QStringLiteral("data/Tavelo/db"))));
    }

    // Without a runtime folder the name lies in the shared temporary folder,
    // where another user may have taken it first.
    void aNameHeldByOthersIsPassedOver_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("another user's socket") << QStringLiteral("owner");
        QTest::newRow("writable by everybody") << QStringLiteral("mode");
        QTest::newRow("another user listens") << QStringLiteral("listener");
    }

    void aNameHeldByOthersIsPassedOver()
    {
        QFETCH(QString, holder);
        // Changing the mode of one's own file needs no special right, so that row runs for any
        // user; the other two are skipped without root.
        if (holder != u"mode" && ::getuid() != 0)
            QSKIP("giving a socket to another user needs root");
        QTemporaryDir session;
        QProcessEnvironment environment = sessionEnvironment(session);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // For user id 1000 this is home/tavelo-application-1000, and the name tried next ends in
        // -1000-1.
        const QString taken = session.filePath(QStringLiteral("home/tavelo-application-%1").arg(::getuid()));
        RawServer foreign;
        if (holder == u"listener") {
            QVERIFY(foreign.listenAsAnotherUser(taken, 8, 65534));
        } else {
            QVERIFY(foreign.listen(taken, 8));
            if (holder == u"owner")
                QCOMPARE(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
            else
                QCOMPARE(::chmod(QFile::encodeName(taken).constData(), 0777), 0);
        }

        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QStringLiteral(TAVELO_EXECUTABLE), {QStringLiteral("--hideStart")});
        QVERIFY(first.waitForStarted());
        const QString fresh = taken + QStringLiteral("-1");
        QTRY_VERIFY_WITH_TIMEOUT(answers(fresh), 60000);
        // The line is printed before the name is taken, but may still be on its way.
        QByteArray output;
        QTRY_VERIFY((output += first.readAll()).contains("does not belong to this user alone; ignoring it."));
        // A further start of this user finds the same fresh name and hands over.
        QCOMPARE(secondStart({QStringLiteral("whatsapp://send?phone=1")}, environment), 0);
        QCOMPARE(first.state(), QProcess::Running);
        // Checks the bytes, not the connections: a start may connect to find out who listens, but
        // it must not write its link there.
        QCOMPARE(foreign.received(), QByteArray());
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
    }

    // With every name taken by someone else, the link goes nowhere and the
    // program starts on its own.
    void withEveryNameHeldByOthersTheProgramStartsWithoutTheChannel()
    {
        if (::getuid() != 0)
            QSKIP("giving a socket to another user needs root");
        QTemporaryDir session;
        QProcessEnvironment environment = sessionEnvironment(session);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const QString base = session.filePath(QStringLiteral("home/tavelo-application-%1").arg(::getuid()));
        std::vector<std::unique_ptr<RawServer>> foreign;
        // The bound is inclusive: the plain name at 0 and then the numbered ones up to
        // FALLBACK_NAMES. A single name left free would be taken, and the start would have its
        // channel.
        for (int attempt = 0; attempt <= SingleApplication::FALLBACK_NAMES; ++attempt) {
            const QString name = attempt == 0 ? base : base + u'-' + QString::number(attempt);
            foreign.push_back(std::make_unique<RawServer>());
            QVERIFY(foreign.back()->listen(name, 8));
            QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
        }

        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QStringLiteral(TAVELO_EXECUTABLE),
                    {QStringLiteral("whatsapp://send?phone=5511912345678")});
        QVERIFY(first.waitForStarted());
        // The accounts are read once the start has gone past the channel.
        const QString database = session.filePath(QStringLiteral("data/Tavelo/db/tavelo.db"));
        // An early end of the program also stops the wait, so that the checks below fail at once
        // instead of after a minute.
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning || QFileInfo::exists(database), 60000);
        for (const auto &server : foreign)
            QCOMPARE(server->received(), QByteArray());
        QCOMPARE(first.state(), QProcess::Running);
        // Printed long before, but it may still be on its way.
        QByteArray output;
        // readAll() empties the buffer, so the pieces are added up; the line may arrive spread
        // over several reads.
        QTRY_VERIFY((output += first.readAll())
                        .contains("Single instance: no name is left that only this user can reach; "
                                  "starting without the single-instance channel"));
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
    }

    void staleServerIsReplaced()
    {
        QTemporaryDir session;
        const QProcessEnvironment environment = sessionEnvironment(session);
        const QString server = session.filePath(QStringLiteral("runtime/tavelo-application"));

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(TAVELO_EXECUTABLE), {QStringLiteral("--hideStart")});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(answers(server), 60000);
        // Killed rather than terminated, so that it cannot clean up. The two checks after it make
        // sure that the case is real: the socket file is there, but nobody listens.
        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFileInfo::exists(server));
        QVERIFY(!answers(server));

        QProcess next;
        next.setProcessEnvironment(environment);
        next.start(QStringLiteral(TAVELO_EXECUTABLE), {QStringLiteral("--hideStart")});
        QVERIFY(next.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(answers(server), 60000);
        QCOMPARE(next.state(), QProcess::Running);
        // And it is the first instance: a further start hands over and ends.
        QCOMPARE(secondStart({QStringLiteral("whatsapp://send?phone=1")}, environment), 0);
        QCOMPARE(next.state(), QProcess::Running);
        next.terminate();
        QVERIFY(next.waitForFinished(30000));
        // This process's own instance was never involved.
        QVERIFY(QFileInfo::exists(SingleApplication::serverName(APP_ID)));
    }
};

int main(int argc, char **argv)
{
    // The sandbox check comes before anything that could touch a user's files or take the instance
    // name.
    TestSupport::requireSandbox();
    // Qt takes this attribute only before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    SingleApplication app(APP_ID, argc, argv);
    QApplication::setApplicationName(APP_NAME);
    // Declared after app, so it is destroyed first, while the application is still there for
    // whatever it holds.
    TestSingleApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSingleApplication.moc"
