#pragma once

// A compiled GNU gettext catalogue (.mo) as the toolkit's translator: every
// text that goes through tr() or QCoreApplication::translate is looked up by
// its English original. The toolkit's context is not part of the key, as in
// gettext.

#include <QHash>
#include <QString>
#include <QTranslator>

class GettextTranslator final : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    // False, and nothing loaded, for a missing or malformed file.
    bool loadCatalogue(const QString &path);
    // The same from the catalogue's bytes.
    bool loadData(const QByteArray &data);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_messages.isEmpty(); }
    QString catalogueLanguage() const { return m_language; }
    void setLanguage(const QString &language) { m_language = language; }

    // The translation of `original`, or an empty text.
    QString lookup(const QByteArray &original, int n = -1) const;

private:
    // Original (singular form) → translated forms.
    QHash<QByteArray, QStringList> m_messages;
    QString m_language;
};
