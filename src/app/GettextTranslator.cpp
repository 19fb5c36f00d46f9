#include "app/GettextTranslator.h"

#include <QFile>
#include <QtEndian>
#include <optional>

namespace {

constexpr quint32 MAGIC = 0x950412de;

} // namespace

bool GettextTranslator::loadCatalogue(const QString &path)
{
    m_messages.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return loadData(file.readAll());
}

bool GettextTranslator::loadData(const QByteArray &data)
{
    m_messages.clear();
    if (data.size() < 28)
        return false;

    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    bool bigEndian = false;
    if (qFromLittleEndian<quint32>(bytes) == MAGIC)
        bigEndian = false;
    else if (qFromBigEndian<quint32>(bytes) == MAGIC)
        bigEndian = true;
    else
        return false;
    const auto word = [&](qsizetype offset) -> std::optional<quint32> {
        if (offset < 0 || offset + 4 > data.size())
            return std::nullopt;
        return bigEndian ? qFromBigEndian<quint32>(bytes + offset)
                         : qFromLittleEndian<quint32>(bytes + offset);
    };
    const auto string = [&](qsizetype tableOffset) -> std::optional<QByteArray> {
        const auto length = word(tableOffset);
        const auto offset = word(tableOffset + 4);
        if (!length || !offset || qsizetype(*offset) + qsizetype(*length) > data.size())
            return std::nullopt;
        return data.mid(*offset, *length);
    };

    const auto count = word(8);
    const auto originals = word(12);
    const auto translations = word(16);
    if (!count || !originals || !translations)
        return false;
    QHash<QByteArray, QStringList> messages;
    for (quint32 i = 0; i < *count; ++i) {
        const auto original = string(qsizetype(*originals) + 8 * qsizetype(i));
        const auto translated = string(qsizetype(*translations) + 8 * qsizetype(i));
        if (!original || !translated)
            return false;
        // The header (empty original) carries no text of the program.
        if (original->isEmpty())
            continue;
        // "context\x04original" for texts with a context; plural originals
        // hold "singular\0plural".
        QByteArray key
            = original->left(original->indexOf('\0') < 0 ? original->size() : original->indexOf('\0'));
        if (const qsizetype separator = key.indexOf('\x04'); separator >= 0)
            key = key.mid(separator + 1);
        QStringList forms;
        for (const QByteArray &form : translated->split('\0'))
            forms << QString::fromUtf8(form);
        if (!forms.isEmpty() && !forms.first().isEmpty())
            messages.insert(key, forms);
    }
    m_messages = messages;
    return true;
}

QString GettextTranslator::lookup(const QByteArray &original, int n) const
{
    const auto found = m_messages.constFind(original);
    if (found == m_messages.constEnd())
        return QString();
    const QStringList &forms = *found;
    return n > 1 && forms.size() > 1 ? forms.at(1) : forms.first();
}

QString GettextTranslator::translate(const char *, const char *sourceText, const char *, int n) const
{
    if (!sourceText)
        return QString();
    return lookup(QByteArray(sourceText), n);
}
