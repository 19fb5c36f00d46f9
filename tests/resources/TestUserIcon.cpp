/*
 * Checks the account icon both as SVG text and as a rendered picture. image() sends a text, a type
 * and a count through UserIcon::get_icon, and the tests then probe single points or compare whole
 * pictures. colourStops and withoutColourStops work on the text, separating the two colours that
 * vary by account from everything else. ICON_DEFAULT is the reference throughout: badges and
 * overlays are drawn on it, and new or stored icons must equal it apart from those two colours.
 */
#include "TestMain.h"

#include "resources/UserIcon.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>

class TestUserIcon : public QObject
{
    Q_OBJECT

private:
    using Type = UserIcon::Type;

    // Without arguments this gives the plain logo, which several tests use for comparison. The
    // fixed format lets pictures be compared with == and gives colours not premultiplied by alpha.
    static QImage image(const QString &svg = UserIcon::ICON_DEFAULT, Type type = Type::Default, int qtd = 0)
    {
        const QIcon icon = UserIcon::get_icon(svg, type, qtd);
        return icon.pixmap(128, 128).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // A pixel of the 256-unit drawing, looked up in the 128-pixel icon.
    static QColor at(const QImage &img, double x, double y) { return img.pixelColor(int(x / 2), int(y / 2)); }

    static bool isRed(const QColor &c)
    {
        // Allows for smoothing at the edges, yet excludes white, grey and half-transparent pixels.
        return c.red() > 200 && c.green() < 60 && c.blue() < 60 && c.alpha() > 200;
    }

    // Returns the stop colours of this one gradient in document order. Cutting the text at the
    // gradient's closing tag keeps the stops of the others out.
    static QStringList colourStops(const QString &svg)
    {
        const int start = svg.indexOf(QStringLiteral("id=\"linearGradient15562\""));
        const int end = svg.indexOf(QStringLiteral("</linearGradient>"), start);
        // Captures up to the next semicolon or quote, so "#209232" and "rgb(7, 200, 31)" are both
        // taken whole.
        static const QRegularExpression stop(QStringLiteral("stop-color:([^;\"]+)"));
        QStringList colours;
        for (const auto &match : stop.globalMatch(svg.mid(start, end - start)))
            colours << match.captured(1);
        return colours;
    }

    // Two icons that differ only in these colours become the same text. The argument is taken by
    // value, so the caller's text stays as it is.
    static QString withoutColourStops(QString svg)
    {
        const QStringList stops = colourStops(svg);
        for (const QString &colour : stops)
            svg.replace(colour, QStringLiteral("COLOUR"));
        return svg;
    }

private slots:
    void theLogoRendersAt128()
    {
        const QImage img = image();
        QCOMPARE(img.size(), QSize(128, 128));
        // The white face, the coloured symbol, the grey rim, transparent corners.
        QCOMPARE(at(img, 128, 30), QColor(255, 255, 255));
        const QColor symbol = at(img, 60, 122);
        // A range, because the point lies within a gradient: from #209232 to #34c640 green runs
        // from 146 to 198, red from 32 to 52 and blue from 50 to 64.
        QVERIFY2(symbol.green() > 120 && symbol.red() < 80 && symbol.blue() < 90, qPrintable(symbol.name()));
        QCOMPARE(at(img, 128, 122), QColor(255, 255, 255)); // the letter cut out of the disc
        const QColor rim = at(img, 128, 234);
        // Nearly equal red and green mean grey, with some tolerance for shading.
        QVERIFY2(rim.red() > 170 && qAbs(rim.red() - rim.green()) < 12 && rim.alpha() > 200,
                 qPrintable(rim.name()));
        QCOMPARE(at(img, 250, 4).alpha(), 0);
        // No badge.
        QVERIFY(!isRed(at(img, 240, 246)));
    }

    void theDocumentKeepsItsFixedForm()
    {
        const QString svg = UserIcon::ICON_DEFAULT;
        QVERIFY(svg.startsWith(QStringLiteral("<?xml")));
        QVERIFY(svg.contains(QStringLiteral("viewBox=\"0 0 256 256\"")));
        const int rootStart = svg.indexOf(QStringLiteral("<svg "));
        // Only the root tag is cut out, since elements inside the drawing may well have a width
        // and a height.
        const QString root = svg.mid(rootStart, svg.indexOf(u'>', rootStart) - rootStart);
        QVERIFY(!root.contains(QStringLiteral("width=")) && !root.contains(QStringLiteral("height=")));
        QVERIFY(root.contains(QStringLiteral("xmlns=\"http://www.w3.org/2000/svg\"")));
        QVERIFY(root.contains(QStringLiteral("xmlns:xlink=\"http://www.w3.org/1999/xlink\"")));
        // The single pair of braces is the placeholder for badge and overlay. Another brace
        // anywhere in the text would break that rule.
        QCOMPARE(svg.count(u'{'), 1);
        QCOMPARE(svg.count(u'}'), 1);
        // SVG paints in document order, so what is filled in right before the closing tag lies on
        // top of the logo.
        QVERIFY(svg.contains(QStringLiteral("\n{}\n</svg>")));
        // aStoredIconRendersLikeAFreshOne replaces exactly these two texts, so it depends on their
        // spelling.
        QCOMPARE(colourStops(svg), (QStringList {QStringLiteral("#209232"), QStringLiteral("#34c640")}));
        for (const char *id :
             {"linearGradient3060", "linearGradient3062", "linearGradient15562", "linearGradient15564"})
            QVERIFY(svg.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id))));
    }

    void theBadgeFollowsTheCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("digits");
        QTest::newRow("7") << 7 << 1;
        QTest::newRow("42") << 42 << 2;
        QTest::newRow("999") << 999 << 3;
        // Has three digits because it is shown as 999.
        QTest::newRow("1500") << 1500 << 3;
    }

    void theBadgeFollowsTheCount()
    {
        QFETCH(int, count);
        QFETCH(int, digits);
        const QImage img = image(UserIcon::ICON_DEFAULT, Type::Default, count);
        // Along the badge's lower strip, below the number: red from its left
        // edge (152.6, 72.5 or 3.3 by the digits) to about x 253.
        QVERIFY(isRed(at(img, 238, 246)));
        // Just right of 152.6, the left edge of the narrowest badge, so red for every count here.
        QVERIFY(isRed(at(img, 160, 246)));
        // 120 and 80 lie between the edges 72.5 and 152.6, so two digits are needed to reach them.
        // 40 and 12 lie left of 72.5 and need three.
        QCOMPARE(isRed(at(img, 120, 246)), digits >= 2);
        QCOMPARE(isRed(at(img, 80, 246)), digits >= 2);
        QCOMPARE(isRed(at(img, 40, 246)), digits >= 3);
        QCOMPARE(isRed(at(img, 12, 200)), digits >= 3);
        // The badge's top edge sits at y 116.6.
        QVERIFY(isRed(at(img, 240, 124)));
        // 124 and 110 enclose the top edge at 116.6.
        QVERIFY(!isRed(at(img, 240, 110)));
        // The white number.
        int white = 0;
        // Steps of 2 units visit each pixel once: 38 rows of 44, or 1672 pixels, of which more
        // than 20 must be pure white.
        for (int y = 150; y < 226; y += 2)
            for (int x = 160; x < 248; x += 2)
                white += at(img, x, y) == QColor(255, 255, 255) ? 1 : 0;
        QVERIFY(white > 20);
    }

    void countsFromAThousandShow999()
    {
        const QImage shown = image(UserIcon::ICON_DEFAULT, Type::Default, 999);
        QCOMPARE(image(UserIcon::ICON_DEFAULT, Type::Default, 1000), shown);
        QCOMPARE(image(UserIcon::ICON_DEFAULT, Type::Default, 1500), shown);
        // Shows that the number really affects the picture. Otherwise the two equalities above
        // would prove nothing.
        QVERIFY(image(UserIcon::ICON_DEFAULT, Type::Default, 998) != shown);
        QVERIFY(UserIcon::compose(UserIcon::ICON_DEFAULT, Type::Default, 1500)
                    .contains(QStringLiteral(">999</text>")));
    }

    void noBadgeWithoutUnreadOrWhenDisabledOrSilenced_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::newRow("zero") << int(Type::Default) << 0;
        // A negative count is treated like zero.
        QTest::newRow("negative") << int(Type::Default) << -4;
        QTest::newRow("disabled") << int(Type::Disable) << 42;
        QTest::newRow("silenced") << int(Type::Silence) << 42;
    }

    void noBadgeWithoutUnreadOrWhenDisabledOrSilenced()
    {
        QFETCH(int, type);
        QFETCH(int, count);
        const QImage img = image(UserIcon::ICON_DEFAULT, Type(type), count);
        // The bell is red itself, so the probes stay on the left of the lower strip. A badge for
        // 42 would start at 72.5 and colour the point at 100.
        for (const double x : {20.0, 60.0, 100.0})
            QVERIFY(!isRed(at(img, x, 246)));
        // The other two types draw an overlay, so only these rows can equal the plain logo.
        if (Type(type) == Type::Default)
            QCOMPARE(img, image());
    }

    void overlaysDrawThePadlockAndTheBell()
    {
        const QImage disabled = image(UserIcon::ICON_DEFAULT, Type::Disable, 3);
        QCOMPARE(at(disabled, 200, 176), QColor(110, 110, 110)); // lock body
        QCOMPARE(at(disabled, 179, 168), QColor(255, 255, 255)); // keyhole
        // Grey disc and ring over what is white in the plain logo.
        const QColor veil = at(disabled, 128, 212);
        // The same point is white without the overlay, so the grey comes from the overlay and not
        // from the logo.
        QCOMPARE(at(image(), 128, 212), QColor(255, 255, 255));
        QVERIFY2(veil.red() < 220 && veil.red() == veil.green() && veil.green() == veil.blue(),
                 qPrintable(veil.name()));

        const QImage silenced = image(UserIcon::ICON_DEFAULT, Type::Silence, 3);
        QVERIFY(isRed(at(silenced, 160, 200))); // bell body, left of the bar
        QVERIFY(isRed(at(silenced, 124, 110))); // bar end beyond the bell
        QVERIFY(!isRed(at(silenced, 40, 40)));
        QVERIFY(UserIcon::IMAGE_SILENCE.contains(QStringLiteral("<title>silence</title>")));
    }

    void newIconsChangeOnlyTheColourStops()
    {
        const QString a = UserIcon::get_new_icon_svg();
        const QString b = UserIcon::get_new_icon_svg();
        static const QRegularExpression rgb(QStringLiteral("^rgb\\((\\d{1,3}), (\\d{1,3}), (\\d{1,3})\\)$"));
        const QStringList stopsA = colourStops(a);
        const QStringList stopsB = colourStops(b);
        QCOMPARE(stopsA.size(), 2);
        for (const QString &colour : stopsA + stopsB) {
            const auto match = rgb.match(colour);
            QVERIFY2(match.hasMatch(), qPrintable(colour));
            for (int i = 1; i <= 3; ++i) {
                // The pattern alone would accept up to 999.
                QVERIFY(match.captured(i).toInt() <= 255);
                // "007" would come back as "7" and fail.
                QVERIFY(match.captured(i) == QString::number(match.captured(i).toInt())); // no leading zeros
            }
        }
        // Both stops differ between the two (a repeat of 24 random bits is not a worry).
        QVERIFY(stopsA.at(0) != stopsB.at(0));
        QVERIFY(stopsA.at(1) != stopsB.at(1));
        // Everything else, the grey gradient, the white face and the placeholder, stays.
        QCOMPARE(withoutColourStops(a), withoutColourStops(UserIcon::ICON_DEFAULT));
        QCOMPARE(withoutColourStops(b), withoutColourStops(UserIcon::ICON_DEFAULT));

        const QImage imgA = image(a);
        const QImage imgB = image(b);
        QCOMPARE(at(imgA, 128, 30), QColor(255, 255, 255));
        QCOMPARE(at(imgB, 128, 30), QColor(255, 255, 255));
        QCOMPARE(at(imgA, 128, 234), at(image(), 128, 234));
        // Different stops must also show in the picture, not just in the text.
        QVERIFY(at(imgA, 60, 122) != at(imgB, 60, 122));
    }

    void aStoredIconRendersLikeAFreshOne()
    {
        // An icon text kept in the accounts database by an earlier run.
        QFile file(QStringLiteral(TAVELO_FIXTURES_DIR "/icons/stored_account_icon.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString stored = QString::fromUtf8(file.readAll());
        const QStringList stops = colourStops(stored);
        QCOMPARE(stops,
                 (QStringList {QStringLiteral("rgb(7, 200, 31)"), QStringLiteral("rgb(240, 18, 129)")}));

        // Puts the stored colours into today's logo. Equal pictures then mean that the stored text
        // still works with the current badges and overlays.
        QString fresh = UserIcon::ICON_DEFAULT;
        fresh.replace(QStringLiteral("#209232"), stops.at(0));
        fresh.replace(QStringLiteral("#34c640"), stops.at(1));
        // No badge, one digit and two digits.
        for (const int count : {0, 5, 42})
            QCOMPARE(image(stored, Type::Default, count), image(fresh, Type::Default, count));
        QCOMPARE(image(stored, Type::Silence), image(fresh, Type::Silence));
    }

    void undecodableTextGivesAnEmptyIcon()
    {
        QVERIFY(UserIcon::get_icon(QStringLiteral("not svg at all")).isNull());
        // Without the placeholder the text renders unchanged.
        QString noPlaceholder = UserIcon::ICON_DEFAULT;
        noPlaceholder.remove(QStringLiteral("{}"));
        // A count of 9 would normally add a badge, but without the placeholder it has nowhere to
        // go.
        QCOMPARE(image(noPlaceholder, Type::Default, 9), image());
    }
};

TAVELO_TEST_MAIN(TestUserIcon)
#include "TestUserIcon.moc"
