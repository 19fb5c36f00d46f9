#include "TestMain.h"

#include "accounts/ProcessMemory.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

// The memory limit for idle accounts adds up this process and every process
// it started, as the web engine's are.
class TestProcessMemory : public QObject
{
    Q_OBJECT

    static QByteArray procComm(qint64 pid)
    {
        return TestSupport::fileContents(QStringLiteral("/proc/%1/comm").arg(pid));
    }

private slots:
    void theTreeHoldsChildrenAndGrandchildren()
    {
        // A shell that starts a sleeper of its own: a child and a grandchild.
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $!; wait")});
        QVERIFY(shell.waitForStarted());
        QVERIFY(shell.waitForReadyRead(10000));
        const qint64 grandchild = shell.readLine().trimmed().toLongLong();
        QVERIFY(grandchild > 0);
        // Until then it is still a copy of the shell, sharing all its pages.
        QTRY_COMPARE(procComm(grandchild), QByteArray("sleep\n"));

        const QList<qint64> tree = ProcessMemory::tree(QCoreApplication::applicationPid());
        QCOMPARE(tree.first(), QCoreApplication::applicationPid());
        QVERIFY(tree.contains(shell.processId()));
        QVERIFY(tree.contains(grandchild));

        // Each of the three read, or the sum below would hold without them.
        const qint64 own = ProcessMemory::pss_kib(QCoreApplication::applicationPid());
        const qint64 child = ProcessMemory::pss_kib(shell.processId());
        const qint64 grand = ProcessMemory::pss_kib(grandchild);
        QVERIFY(own > 0);
        QVERIFY(child > 0);
        QVERIFY(grand > 0);
        // The shell's own tree is the two of them. Readings a moment apart
        // differ (shared pages change hands as processes start, exec and
        // end), so the sum is judged only on what shows the grandchild was
        // counted: over the child and half the grandchild.
        const qint64 subtree = ProcessMemory::tree_pss_kib(shell.processId());
        QVERIFY2(subtree > child + grand / 2,
                 qPrintable(QStringLiteral("%1 of %2 + %3").arg(subtree).arg(child).arg(grand)));
        QVERIFY(ProcessMemory::tree_pss_kib() > subtree);

        shell.kill();
        QVERIFY(shell.waitForFinished(10000));
        QProcess::execute(QStringLiteral("kill"), {QString::number(grandchild)});
    }

    void aProcessThatIsGoneIsUnknown()
    {
        QProcess gone;
        gone.start(QStringLiteral("/bin/true"));
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        QCOMPARE(ProcessMemory::pss_kib(pid), -1);
        QVERIFY(!ProcessMemory::tree(QCoreApplication::applicationPid()).contains(pid));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestProcessMemory)
#include "TestProcessMemory.moc"
