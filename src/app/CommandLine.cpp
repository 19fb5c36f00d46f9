#include "app/CommandLine.h"

namespace {

// An argument that looks like an option cannot be a value of --setSettings,
// as with the usual argument parsers; negative numbers still can.
bool looksLikeOption(const QString &argument)
{
    if (!argument.startsWith(u'-') || argument.size() < 2)
        return false;
    bool isNumber = false;
    argument.toDouble(&isNumber);
    return !isNumber;
}

} // namespace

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
            if (i + 2 >= arguments.size() || looksLikeOption(arguments.at(i + 1))
                || looksLikeOption(arguments.at(i + 2))) {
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
