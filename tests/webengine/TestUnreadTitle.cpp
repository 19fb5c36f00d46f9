#include "TestMain.h"

#include "webengine/UnreadTitle.h"

// The unread count read from the client's page title: the count it writes
// at the head, in whichever script's digits it writes them, and nothing
// made of the title's other digits.
class TestUnreadTitle : public QObject
{
    Q_OBJECT

private slots:
    void count_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("count");
        const auto text = [](const char16_t *title) { return QString::fromUtf16(title); };

        QTest::newRow("no count") << QStringLiteral("WhatsApp") << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("one") << QStringLiteral("(1) WhatsApp") << 1;
        QTest::newRow("twelve") << QStringLiteral("(12) WhatsApp") << 12;
        QTest::newRow("zero") << QStringLiteral("(0) WhatsApp") << 0;
        QTest::newRow("leading zeros") << QStringLiteral("(007) WhatsApp") << 7;
        QTest::newRow("nothing after") << QStringLiteral("(5)") << 5;
        QTest::newRow("blank before") << QStringLiteral("  (4) WhatsApp") << 4;

        // Only the leading count: never the title's other digits joined to it.
        QTest::newRow("two groups") << QStringLiteral("(3)(4)") << 3;
        QTest::newRow("digits later in the title") << QStringLiteral("(1) chats, 2 calls") << 1;
        QTest::newRow("digits only later") << QStringLiteral("WhatsApp 2 calls") << 0;
        QTest::newRow("count at the end") << QStringLiteral("WhatsApp (3)") << 0;
        QTest::newRow("two numbers inside") << QStringLiteral("(1 2) WhatsApp") << 0;

        // Not a count the client writes.
        QTest::newRow("negative") << QStringLiteral("(-5)") << 0;
        QTest::newRow("plus sign") << QStringLiteral("(+5) WhatsApp") << 0;
        QTest::newRow("hexadecimal") << QStringLiteral("(0x10)") << 0;
        QTest::newRow("fraction") << QStringLiteral("(1.5) WhatsApp") << 0;
        QTest::newRow("unclosed") << QStringLiteral("(12 WhatsApp") << 0;
        QTest::newRow("unclosed at the end") << QStringLiteral("(12") << 0;
        QTest::newRow("empty parenthesis") << QStringLiteral("() WhatsApp") << 0;
        QTest::newRow("superscript digit") << text(u"(\u00b2) WhatsApp") << 0;

        // The count itself past what the badge shows (its tooltip says it);
        // a number longer than any client writes stays at the cap, however
        // long.
        QTest::newRow("1500") << QStringLiteral("(1500) WhatsApp") << 1500;
        QTest::newRow("the cap") << QStringLiteral("(999999) WhatsApp") << UnreadTitle::MAX_COUNT;
        QTest::newRow("one past the cap") << QStringLiteral("(1000000) WhatsApp") << UnreadTitle::MAX_COUNT;
        QTest::newRow("twelve digits") << QStringLiteral("(123456789012) WhatsApp") << UnreadTitle::MAX_COUNT;
        QTest::newRow("past any integer")
            << QStringLiteral("(99999999999999999999999999999999) WhatsApp") << UnreadTitle::MAX_COUNT;

        // The digits of the user's script.
        QTest::newRow("Arabic-Indic") << text(u"(\u0661\u0662) WhatsApp") << 12;
        QTest::newRow("Persian") << text(u"(\u06f3\u06f4) WhatsApp") << 34;
        QTest::newRow("Devanagari") << text(u"(\u0967\u0966\u0966) WhatsApp") << 100;
        QTest::newRow("Bengali") << text(u"(\u09ea) WhatsApp") << 4;
        QTest::newRow("full width") << text(u"(\uff17) WhatsApp") << 7;
        QTest::newRow("outside the basic plane (Adlam)") << text(u"(\U0001e953) WhatsApp") << 3;
        QTest::newRow("Arabic-Indic past the cap")
            << text(u"(\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660\u0661\u0662)")
            << UnreadTitle::MAX_COUNT;
        QTest::newRow("right-to-left marks around the count")
            << text(u"\u200f(\u2068\u0665\u2069) \u0648\u0627\u062a\u0633\u0627\u0628") << 5;
        // Two scripts in one number is no number the client writes.
        QTest::newRow("Arabic-Indic and ASCII") << text(u"(\u06612) WhatsApp") << 0;
        QTest::newRow("Arabic-Indic and Persian") << text(u"(\u0661\u06f2) WhatsApp") << 0;
    }

    void count()
    {
        QFETCH(QString, title);
        QFETCH(int, count);
        QCOMPARE(UnreadTitle::count(title), count);
    }
};

TAVELO_TEST_GUILESS_MAIN(TestUnreadTitle)
#include "TestUnreadTitle.moc"
