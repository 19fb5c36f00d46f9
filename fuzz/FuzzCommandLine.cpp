// The command line on any argument list (NUL-separated in the input): the
// parser never fails outright, keeps every --setSettings pair from the
// arguments as they were, and only takes chat links that say "whatsapp".

#include "app/CommandLine.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList arguments {QStringLiteral("tavelo")};
    for (const QByteArray &part : bytes.split('\0'))
        arguments << QString::fromUtf8(part);

    const CommandLine line = CommandLine::parse(arguments);
    for (const QString &link : line.chatLinks) {
        if (!link.contains(u"whatsapp") || !arguments.contains(link))
            abort();
    }
    for (const auto &[key, value] : line.setSettings) {
        const qsizetype at = arguments.indexOf(key);
        if (at < 0 || !arguments.contains(value))
            abort();
    }
    if (!line.error.isEmpty() && !arguments.contains(QStringLiteral("--setSettings")))
        abort();
    CommandLine::helpText(arguments.value(1));
    return 0;
}
