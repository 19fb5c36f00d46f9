#pragma once

// Sets the application-wide proxy: the account's own when it has one switched
// on, otherwise the global one.

#include <QString>

class ProxyManager final
{
public:
    ProxyManager() = delete;

    // Without an account id the global proxy applies.
    static void apply(const QString &account_id = QString());
};
