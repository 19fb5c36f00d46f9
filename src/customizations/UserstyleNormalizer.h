#pragma once

// Userstyles written for several sites wrap their rules in "@-moz-document"
// rules; only the ones for the messaging service are kept. Pure text rules,
// kept apart so that they can be tested (and fuzzed) alone.

#include <QString>
#include <QStringList>

class UserstyleNormalizer final
{
public:
    UserstyleNormalizer() = delete;

    struct Block
    {
        QString header; // from "@-moz-document" up to the opening brace
        QString body; // between the braces
    };

    // The top-level "@-moz-document" blocks, in order; scanning stops at the
    // first block without an opening brace or without its closing one.
    static QList<Block> extract_moz_document_blocks(const QString &css);

    // The bodies for the service, trimmed and joined by a blank line. Text
    // without "@-moz-document" comes back unchanged. When no block is for
    // the service, `ok` turns false (the strict check) and the text comes
    // back unchanged (the lenient form).
    static QString normalize(const QString &css, bool *ok = nullptr);
};
