#include "app/CommandLine.h"

#include <QByteArray>
#include <cstring>
#include <vector>

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"-h" || argument == u"--help") {
            result.help = true;
        } else if (argument == u"--wayland") {
            result.wayland = true;
        } else if (argument == u"--hideStart") {
            result.hideStart = true;
        } else if (argument == u"--setSettings") {
            // Key and value are taken as they are, even when they look like
            // options: engine flags ("--disable-gpu") are stored this way.
            if (i + 2 >= arguments.size()) {
                result.error = QStringLiteral("argument --setSettings: expected 2 arguments");
                return result;
            }
            result.setSettings.append({arguments.at(i + 1), arguments.at(i + 2)});
            i += 2;
        } else if (argument.contains(u"whatsapp")) {
            result.chatLinks << argument;
        }
    }
    return result;
}

QString CommandLine::usageText(const QString &program)
{
    return QStringLiteral("usage: %1 [-h] [--setSettings chave valor] [--wayland]").arg(program);
}

QString CommandLine::helpText(const QString &program)
{
    return usageText(program)
        + QStringLiteral("\n\n"
                         "Gerenciar configurações do tavelo\n"
                         "\n"
                         "options:\n"
                         "  -h, --help            show this help message and exit\n"
                         "  --setSettings chave valor\n"
                         "                        Define uma configuração específica\n"
                         "  --wayland             Força o uso do Wayland (QT_QPA_PLATFORM=wayland)");
}

void CommandLine::hideArguments(int argc, char **argv)
{
    // The toolkit keeps pointers into argv for the whole run.
    static std::vector<QByteArray> kept;
    kept.reserve(kept.size() + size_t(argc));
    for (int i = 1; i < argc; ++i) {
        char *shown = argv[i];
        if (!shown)
            continue;
        const size_t length = std::strlen(shown);
        kept.emplace_back(shown, qsizetype(length));
        argv[i] = kept.back().data();
        std::memset(shown, 0, length);
    }
}

QString CommandLine::shownValue(const QString &key, const QString &value)
{
    if (key.section(u'/', -1).contains(QLatin1String("password"), Qt::CaseInsensitive))
        return QStringLiteral("********");
    return value;
}
