/*
 * Cuts the "@-moz-document" blocks out of a style sheet by counting braces and keeps the bodies of
 * those whose header names the wanted domain. normalize() filters what
 * extract_moz_document_blocks() returns; neither keeps state between calls.
 */
#include "customizations/UserstyleNormalizer.h"

#include "core/Constants.h"

namespace {

const QString MARKER = QStringLiteral("@-moz-document");

} // namespace

QList<UserstyleNormalizer::Block> UserstyleNormalizer::extract_moz_document_blocks(const QString &css)
{
    QList<Block> blocks;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = css.indexOf(MARKER, from);
        if (start < 0)
            break;
        const qsizetype open = css.indexOf(u'{', start + MARKER.size());
        if (open < 0)
            break;
        // Braces in comments and strings count like any other.
        int depth = 1;
        qsizetype i = open + 1;
        for (; i < css.size() && depth > 0; ++i) {
            if (css.at(i) == u'{')
                ++depth;
            else if (css.at(i) == u'}')
                --depth;
        }
        if (depth > 0)
            break;
        // The loop ends one past the closing brace: in "@-moz-document x{a}" open is 16, i stops
        // at 19, close is 18 and the body is the one character at 17.
        const qsizetype close = i - 1;
        blocks.append({css.mid(start, open - start), css.mid(open + 1, close - open - 1)});
        from = close + 1;
    }
    return blocks;
}

QString UserstyleNormalizer::normalize(const QString &css, bool *ok)
{
    if (ok)
        *ok = true;
    if (!css.contains(MARKER))
        return css;
    QStringList bodies;
    bool taken = false;
    for (const Block &block : extract_moz_document_blocks(css)) {
        if (!block.header.toLower().contains(USERSTYLE_TARGET_DOMAIN))
            continue;
        // Set before the empty check, so a matching block with an empty body gives empty text with
        // `ok` true, not the unchanged input.
        taken = true;
        const QString body = block.body.trimmed();
        if (!body.isEmpty())
            bodies << body;
    }
    if (!taken) {
        if (ok)
            *ok = false;
        return css;
    }
    return bodies.join(QStringLiteral("\n\n"));
}
