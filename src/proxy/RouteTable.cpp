#include "proxy/RouteTable.h"

#include <QMutexLocker>
#include <QRandomGenerator>

namespace {

// Takes as long for a secret that differs in its first byte as for one that
// differs in its last, so the time of a refusal tells nothing about it.
bool same_secret(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// QNetworkProxy's own comparison also weighs capabilities and headers,
// which the router never uses.
bool same(const QNetworkProxy &a, const QNetworkProxy &b)
{
    return a.type() == b.type() && a.hostName() == b.hostName() && a.port() == b.port()
        && a.user() == b.user() && a.password() == b.password();
}

} // namespace

QString RouteTable::user_for(const QString &key)
{
    return key.isEmpty() ? QStringLiteral("tavelo") : QStringLiteral("account-") + key;
}

RouteTable::Credentials RouteTable::credentials(const QString &key)
{
    const QString user = user_for(key);
    QMutexLocker lock(&m_mutex);
    auto entry = m_entries.find(user);
    if (entry == m_entries.end()) {
        // 256 bits from the system's generator, as text a Basic credential can carry.
        quint32 words[8];
        QRandomGenerator::system()->fillRange(words);
        const QByteArray random(reinterpret_cast<const char *>(words), sizeof words);
        // Until an upstream is set, follow the desktop, as a configuration
        // that is not switched on does.
        entry
            = m_entries.insert(user, Entry {key, random.toHex(), QNetworkProxy(QNetworkProxy::DefaultProxy)});
    }
    return Credentials {user, QString::fromLatin1(entry->secret)};
}

bool RouteTable::set_upstream(const QString &key, const QNetworkProxy &upstream)
{
    QMutexLocker lock(&m_mutex);
    auto entry = m_entries.find(user_for(key));
    if (entry == m_entries.end() || same(entry->upstream, upstream))
        return false;
    entry->upstream = upstream;
    return true;
}

bool RouteTable::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    return m_entries.remove(user_for(key)) > 0;
}

QStringList RouteTable::keys() const
{
    QMutexLocker lock(&m_mutex);
    QStringList keys;
    for (const Entry &entry : m_entries)
        keys << entry.key;
    return keys;
}

std::optional<RouteTable::Route> RouteTable::authorize(const QByteArray &proxy_authorization) const
{
    const QByteArray value = proxy_authorization.trimmed();
    const qsizetype space = value.indexOf(' ');
    if (space < 0 || value.left(space).toLower() != "basic")
        return std::nullopt;
    const QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        value.mid(space + 1).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    const QByteArray *decoded = &result.decoded;
    const qsizetype colon = decoded->indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QString user = QString::fromUtf8(decoded->left(colon));
    QMutexLocker lock(&m_mutex);
    const auto entry = m_entries.constFind(user);
    if (entry == m_entries.constEnd() || !same_secret(entry->secret, decoded->mid(colon + 1)))
        return std::nullopt;
    return Route {entry->key, entry->upstream};
}
