#include "TestMain.h"

#include "accounts/AccountStates.h"
#include "config/SettingsManager.h"
#include "gui/accounts/PageButton.h"
#include "resources/UserIcon.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QTextDocument>

class TestPageButton : public QObject
{
    Q_OBJECT

private:
    static QImage picture(const QIcon &icon)
    {
        return icon.pixmap(128, 128).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // The text a tooltip shows: rich text when it looks like markup.
    static QString shownTooltip(const QString &tip)
    {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    }

private slots:
    void init() { SettingsManager::reset(); }

    void iconAndTooltip_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("silenced");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("iconType");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("spoken");
        const QString disabledLine
            = QStringLiteral("Account disabled - click to activate or right-click to manage");
        QTest::newRow("plain") << true << false << QStringLiteral("Ana") << 0 << int(UserIcon::Type::Default)
                               << QStringLiteral("Ana") << QStringLiteral("Ana");
        QTest::newRow("unread") << true << false << QStringLiteral("Ana") << 3 << int(UserIcon::Type::Default)
                                << QStringLiteral("Ana (3)") << QStringLiteral("Ana, 3 unread");
        QTest::newRow("fifteen hundred")
            << true << false << QStringLiteral("Ana") << 1500 << int(UserIcon::Type::Default)
            << QStringLiteral("Ana (1500)") << QStringLiteral("Ana, 1500 unread");
        QTest::newRow("silenced") << true << true << QStringLiteral("Bo") << 4 << int(UserIcon::Type::Silence)
                                  << QStringLiteral("Bo (4)") << QStringLiteral("Bo, 4 unread");
        QTest::newRow("disabled, no name")
            << false << false << QString() << 0 << int(UserIcon::Type::Disable)
            << QStringLiteral("Account 7\n") + disabledLine << QStringLiteral("Account 7, disabled");
        QTest::newRow("unread, no name")
            << true << false << QString() << 3 << int(UserIcon::Type::Default)
            << QStringLiteral("Account 7 (3)") << QStringLiteral("Account 7, 3 unread");
        QTest::newRow("disabled with unread")
            << false << true << QStringLiteral("Ana") << 3 << int(UserIcon::Type::Disable)
            << QStringLiteral("Ana (3)\n") + disabledLine << QStringLiteral("Ana, 3 unread, disabled");
        QTest::newRow("markup in the name")
            << true << false << QStringLiteral("<b>Bold</b>") << 2 << int(UserIcon::Type::Default)
            << QStringLiteral("<b>Bold</b> (2)") << QStringLiteral("<b>Bold</b>, 2 unread");
        QTest::newRow("markup, disabled")
            << false << false << QStringLiteral("<i>x</i> & y") << 0 << int(UserIcon::Type::Disable)
            << QStringLiteral("<i>x</i> & y\n") + disabledLine << QStringLiteral("<i>x</i> & y, disabled");
    }

    void iconAndTooltip()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, silenced);
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(int, iconType);
        QFETCH(QString, tooltip);
        QFETCH(QString, spoken);
        const QString svg = UserIcon::get_new_icon_svg();
        auto user = std::make_shared<User>(3, name, svg, enabled);
        if (silenced)
            SettingsManager::set(QStringLiteral("3/notification"), false);
        AccountStates *states = AccountStates::instance();
        states->track(user, 7);
        PageButton button(user, 7);
        // The button follows what the account's page reports.
        states->report_count(user->id(), count);
        QCOMPARE(shownTooltip(button.toolTip()), tooltip);
        QCOMPARE(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Name), spoken);
        QCOMPARE(button.count(), count);
        QCOMPARE(picture(button.icon()), picture(UserIcon::get_icon(svg, UserIcon::Type(iconType), count)));
        QCOMPARE(button.size(), QSize(40, 40));
        QCOMPARE(button.iconSize(), QSize(25, 25));
        states->forget(user->id());
    }

    void aNewRecordRedraws()
    {
        auto user = std::make_shared<User>(2, QStringLiteral("Old"), UserIcon::ICON_DEFAULT);
        AccountStates::instance()->track(user, 2);
        AccountStates::instance()->report_count(user->id(), 5);
        PageButton button(user, 2);
        auto renamed = std::make_shared<User>(2, QStringLiteral("New"), UserIcon::ICON_DEFAULT, false);
        button.setUser(renamed);
        QCOMPARE(button.user(), renamed);
        QVERIFY(button.toolTip().startsWith(QStringLiteral("New (5)\n")));
        AccountStates::instance()->forget(user->id());
    }

    void looksFollowSelectionAndPointer()
    {
        PageButton button(std::make_shared<User>(2, QStringLiteral("A"), UserIcon::ICON_DEFAULT), 2);
        const auto enter = [&] {
            QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&button, &event);
        };
        const auto leave = [&] {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(&button, &event);
        };
        QCOMPARE(button.styleSheet(), PageButton::STYLE_NORMAL);
        enter();
        QCOMPARE(button.styleSheet(), PageButton::STYLE_HOVER);
        leave();
        QCOMPARE(button.styleSheet(), PageButton::STYLE_NORMAL);

        button.selected();
        QVERIFY(button.isSelected);
        enter();
        QCOMPARE(button.styleSheet(), PageButton::STYLE_SELECTED);
        leave();
        QCOMPARE(button.styleSheet(), PageButton::STYLE_SELECTED);
        button.unselected();
        QCOMPARE(button.styleSheet(), PageButton::STYLE_NORMAL);
        QCOMPARE(button.iconSize(), QSize(25, 25));
    }
};

TAVELO_TEST_MAIN(TestPageButton)
#include "TestPageButton.moc"
