#include "resources/PlainText.h"

#include <QTextDocument>

namespace PlainText {

QString forRichTextWidget(const QString &text)
{
    // Plain text that does not look like markup is shown as it is already.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString forMnemonicWidget(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace PlainText
