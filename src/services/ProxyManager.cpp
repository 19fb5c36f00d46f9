#include "services/ProxyManager.h"

void ProxyManager::apply(const QString &account_id)
{
    // Proxies are not configurable yet: the engine keeps the system's
    // settings until the proxy settings are in place.
    Q_UNUSED(account_id)
}
