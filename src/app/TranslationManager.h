#pragma once

// Chooses the message catalogue once, early at start, from the user's
// language settings, and installs it for the whole program. Texts without a
// translation, or a user without a catalogue, stay in English.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class TranslationManager final
{
public:
    TranslationManager() = delete;

    static inline const QString _domain = QStringLiteral("tavelo");
    // APP_PATH/po, laid out as <language>/LC_MESSAGES/tavelo.mo.
    static QString _locale_dir();

    // Before or after the application object exists: the catalogue is
    // installed as soon as there is one.
    static void apply();

    // The languages asked for, most wanted first.
    static QStringList candidates(const QProcessEnvironment &environment
                                  = QProcessEnvironment::systemEnvironment(),
                                  const QString &systemLocale = QString());
    // The first catalogue of the candidates (each widened from
    // language_TERRITORY to the language), or an empty text.
    static QString find_catalogue(const QStringList &candidates, const QString &folder = _locale_dir());
    // The language of the installed catalogue; empty for English.
    static QString language();
};
