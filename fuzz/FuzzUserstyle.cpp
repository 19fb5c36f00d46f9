// The userstyle normaliser on any text: it never crashes, never reads out of
// bounds, and gives back exactly the input whenever it does not keep bodies.

#include "customizations/UserstyleNormalizer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString css = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    bool ok = false;
    const QString normalized = UserstyleNormalizer::normalize(css, &ok);
    if (!css.contains(QStringLiteral("@-moz-document")) || !ok) {
        if (normalized != css)
            abort();
    } else if (normalized.size() > css.size() * 2 + 2) {
        // Bodies come from the text; joining adds two characters per body.
        abort();
    }
    for (const UserstyleNormalizer::Block &block : UserstyleNormalizer::extract_moz_document_blocks(css)) {
        if (!block.header.startsWith(QStringLiteral("@-moz-document")))
            abort();
    }
    return 0;
}
