#include "services/CustomizationsManager.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

const QString CustomizationsManager::TYPE_CSS = QStringLiteral("css");
const QString CustomizationsManager::TYPE_JS = QStringLiteral("js");

QList<CustomizationsManager::Entry>
CustomizationsManager::build_effective_ordered_assets(const QString &asset_type, const QString &account_id)
{
    Q_UNUSED(asset_type)
    Q_UNUSED(account_id)
    return {};
}

QString CustomizationsManager::entryId(const QString &asset_type, const QString &key)
{
    const QByteArray digest
        = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("tavelo-custom-%1-%2").arg(asset_type, QString::fromLatin1(digest));
}

namespace {

// JSON keeps every character of the file text inside the literal; non-ASCII
// is escaped so the script text itself stays ASCII.
QString payload(const QString &asset_type, const QList<CustomizationsManager::Entry> &entries)
{
    QJsonArray array;
    for (const auto &entry : entries)
        array.append(
            QJsonObject {{QStringLiteral("id"), CustomizationsManager::entryId(asset_type, entry.key)},
                         {QStringLiteral("content"), entry.content}});
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QString escaped;
    escaped.reserve(json.size());
    for (const QChar c : QString::fromUtf8(json)) {
        if (c.unicode() < 0x80)
            escaped += c;
        else
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

QString injectionScript(const QString &element, const QString &marker, const QString &textProperty,
                        const QString &json)
{
    return QStringLiteral(R"js((function () {
    var target = document.head || document.documentElement;
    if (!target)
        return;
    target.querySelectorAll("%1[%2]").forEach(function (old) { old.remove(); });
    var entries = %4;
    entries.forEach(function (entry) {
        var node = document.createElement("%1");
        node.id = entry.id;
        node.setAttribute("%2", "1");
        node.%3 = entry.content;
        target.appendChild(node);
    });
})();)js")
        .arg(element, marker, textProperty, json);
}

} // namespace

QString CustomizationsManager::css_injection_script(const QList<Entry> &entries)
{
    return injectionScript(QStringLiteral("style"), QStringLiteral("data-tavelo-custom-css"),
                           QStringLiteral("textContent"), payload(TYPE_CSS, entries));
}

QString CustomizationsManager::js_injection_script(const QList<Entry> &entries)
{
    return injectionScript(QStringLiteral("script"), QStringLiteral("data-tavelo-custom-js"),
                           QStringLiteral("text"), payload(TYPE_JS, entries));
}
