#include "packaging/EnvironmentDetector.h"

#include "core/BuildInfo.h"

#include <QCoreApplication>

QString EnvironmentDetector::channel_text(BuildChannel channel)
{
    switch (channel) {
    case BuildChannel::OFFICIAL:
        return QStringLiteral("Official");
    case BuildChannel::COMMUNITY:
        return QStringLiteral("Community");
    case BuildChannel::CUSTOM:
        break;
    }
    return QStringLiteral("Custom");
}

QString EnvironmentDetector::channel_or(const QString &recorded)
{
    return recorded.trimmed().isEmpty() ? channel_text(BuildChannel::CUSTOM) : recorded.trimmed();
}

QString EnvironmentDetector::provider_or(const QString &recorded)
{
    return recorded.trimmed().isEmpty() ? QCoreApplication::translate("EnvironmentDetector", "Unknown")
                                        : recorded.trimmed();
}

QString EnvironmentDetector::repository_or(const QString &recorded)
{
    return recorded.trimmed().isEmpty() ? QCoreApplication::translate("EnvironmentDetector", "Unknown")
                                        : recorded.trimmed();
}

QString EnvironmentDetector::CHANNEL()
{
    return channel_or(QStringLiteral(TAVELO_BUILD_CHANNEL));
}

QString EnvironmentDetector::PROVIDER()
{
    return provider_or(QStringLiteral(TAVELO_BUILD_PROVIDER));
}

QString EnvironmentDetector::BUILD_REPOSITORY()
{
    return repository_or(QStringLiteral(TAVELO_BUILD_REPOSITORY));
}
