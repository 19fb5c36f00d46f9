/*
 * Collects language names from the environment and the system locale, takes the first one that has
 * a catalogue file, and loads that file into the single translator held here. With an application
 * object the translator is installed at once; without one, a routine installs it when the object
 * is constructed. A failed search or load leaves no translator held, so texts stay untranslated.
 */
#include "app/TranslationManager.h"

#include "app/GettextTranslator.h"
#include "core/Constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <memory>

namespace {

std::unique_ptr<GettextTranslator> &installed()
{
    static std::unique_ptr<GettextTranslator> translator;
    return translator;
}

void installTranslator()
{
    if (installed())
        QCoreApplication::installTranslator(installed().get());
}

QString catalogueIn(const QString &folder, const QString &language)
{
    return QDir(folder).filePath(
        QStringLiteral("%1/LC_MESSAGES/%2.mo").arg(language, TranslationManager::_domain));
}

} // namespace

QString TranslationManager::_locale_dir()
{
    return QDir(APP_PATH()).filePath(QStringLiteral("po"));
}

QStringList TranslationManager::candidates(const QProcessEnvironment &environment,
                                           const QString &systemLocale)
{
    QStringList result;
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment.value(QLatin1String(name));
        if (value.isEmpty())
            continue;
        for (QString item : value.split(u':')) {
            // Cuts off encoding and modifier: "de_AT.UTF-8@euro" becomes "de_AT", "ca@valencia"
            // becomes "ca".
            item = item.section(u'.', 0, 0).section(u'@', 0, 0).trimmed();
            if (!item.isEmpty())
                result << item;
        }
    }
    const QString system = systemLocale.isEmpty() ? QLocale::system().name() : systemLocale;
    if (!system.isEmpty())
        result << system;
    // Keeps the first of equal names, so the order of preference holds.
    result.removeDuplicates();
    return result;
}

QString TranslationManager::find_catalogue(const QStringList &candidates, const QString &folder)
{
    for (const QString &candidate : candidates) {
        QStringList tries {candidate};
        // The bare language comes before the next candidate: "de_AT" looks for de_AT, then de.
        if (const qsizetype territory = candidate.indexOf(u'_'); territory > 0)
            tries << candidate.left(territory);
        for (const QString &language : std::as_const(tries)) {
            const QString path = catalogueIn(folder, language);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return QString();
}

QString TranslationManager::language()
{
    return installed() ? installed()->catalogueLanguage() : QString();
}

void TranslationManager::apply()
{
    if (installed()) {
        // Taken out of the application before the reset destroys it.
        QCoreApplication::removeTranslator(installed().get());
        installed().reset();
    }
    // "C" and "POSIX" name no language.
    QStringList wanted = candidates();
    wanted.removeIf([](const QString &name) { return name == u"C" || name == u"POSIX"; });
    const QString path = find_catalogue(wanted);
    if (path.isEmpty())
        return;
    auto translator = std::make_unique<GettextTranslator>();
    if (!translator->loadCatalogue(path))
        return;
    // The second-last part of the catalogue's folder is the language: "/po/de/LC_MESSAGES" gives
    // "de".
    translator->setLanguage(QFileInfo(path).dir().absolutePath().section(u'/', -2, -2));
    installed() = std::move(translator);

    if (QCoreApplication::instance()) {
        installTranslator();
        return;
    }
    // Added once, however often this runs: the routine looks up the held translator when it is
    // called, so it installs the latest one, or none.
    static bool routineAdded = false;
    if (!routineAdded) {
        routineAdded = true;
        qAddPreRoutine(installTranslator);
    }
}
