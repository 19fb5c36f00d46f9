#pragma once

// What the build recorded about itself: its channel (official, community or
// custom), who provided it and from which repository.

#include <QString>

class EnvironmentDetector final
{
public:
    EnvironmentDetector() = delete;

    enum class BuildChannel { OFFICIAL, COMMUNITY, CUSTOM };

    static QString channel_text(BuildChannel channel);

    static QString CHANNEL();
    static QString PROVIDER();
    static QString BUILD_REPOSITORY();

    // The three texts with their fall-backs ("Custom", "Unknown", "Unknown").
    static QString channel_or(const QString &recorded);
    static QString provider_or(const QString &recorded);
    static QString repository_or(const QString &recorded);
};
