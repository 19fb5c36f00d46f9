#include "webengine/AddonsManager.h"

#include "core/Console.h"
#include "core/Constants.h"

#include <QDir>
#include <QFile>
#include <QWebEnginePage>

std::optional<QStringList> AddonsManager::js_addons;

QStringList AddonsManager::load_addons()
{
    if (js_addons)
        return *js_addons;
    js_addons = QStringList();
    const QDir folder(APP_PATH() + QStringLiteral("/js"));
    if (!folder.exists())
        return *js_addons;
    for (const QString &name : folder.entryList(QDir::Files, QDir::Unsorted)) {
        if (!name.endsWith(QStringLiteral(".js"), Qt::CaseSensitive))
            continue;
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            js_addons->append(QString::fromUtf8(file.readAll()));
    }
    if (!js_addons->isEmpty())
        Console::printLine(
            QStringLiteral("Addons carregados: %1").arg(js_addons->join(QStringLiteral("\n"))));
    return *js_addons;
}

void AddonsManager::inject_addons(QWebEnginePage *page)
{
    if (!page)
        return;
    for (const QString &source : load_addons())
        page->runJavaScript(source);
}
