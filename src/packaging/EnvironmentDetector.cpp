#include "packaging/EnvironmentDetector.h"

#include "core/BuildInfo.h"

#include <QCoreApplication>

QString EnvironmentDetector::channelText(BuildChannel channel)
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

QString EnvironmentDetector::channelOr(const QString &recorded)
{
    return recorded.trimmed().isEmpty() ? channelText(BuildChannel::CUSTOM) : recorded.trimmed();
}

QString EnvironmentDetector::providerOr(const QString &recorded)
{
    return recorded.trimmed().isEmpty() ? QCoreApplication::translate("EnvironmentDetector", "Unknown")
                                        : recorded.trimmed();
}

QString EnvironmentDetector::repositoryOr(const QString &recorded)
{
    return recorded.trimmed().isEmpty() ? QCoreApplication::translate("EnvironmentDetector", "Unknown")
                                        : recorded.trimmed();
}

QString EnvironmentDetector::CHANNEL()
{
    return channelOr(QStringLiteral(TAVELO_BUILD_CHANNEL));
}

QString EnvironmentDetector::PROVIDER()
{
    return providerOr(QStringLiteral(TAVELO_BUILD_PROVIDER));
}

QString EnvironmentDetector::BUILD_REPOSITORY()
{
    return repositoryOr(QStringLiteral(TAVELO_BUILD_REPOSITORY));
}
