#include "resources/PlainText.h"

#include <QTextDocument>

namespace PlainText {

QString for_rich_text_widget(const QString &text)
{
    // Plain text that does not look like markup is shown as it is already.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString for_mnemonic_widget(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace PlainText
