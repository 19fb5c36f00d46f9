// The compiled catalogue reader on any bytes: a file that is no catalogue is
// refused whole, and whatever a catalogue holds is looked up without reading
// outside it.

#include "app/GettextTranslator.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    GettextTranslator translator;
    const bool loaded = translator.loadData(bytes);
    if (!loaded && !translator.isEmpty())
        abort();
    // Originals of every length, and pieces of the input itself.
    translator.lookup(QByteArray());
    translator.lookup(bytes.left(16));
    translator.lookup(bytes.mid(28, 40), 1);
    translator.lookup(bytes.mid(28, 40), 3);
    translator.translate("ctx", bytes.left(8).constData());
    return 0;
}
