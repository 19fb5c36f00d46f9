#pragma once

// Tells how the program was shipped (Flatpak, AppImage, a distribution
// package, a plain install, Windows); the dictionary folder and the build
// reports depend on it.

#include <QProcessEnvironment>
#include <QString>

class EnvironmentManager final
{
public:
    EnvironmentManager() = delete;

    enum class Packaging { APPIMAGE, FLATPAK, RPM, UNOFFICIAL, WINDOWS };

    static QString text(Packaging packaging);
    // `program` is the program's path as started; by default this process's.
    static Packaging identify_packaging(const QString &program = QString(),
                                        const QProcessEnvironment &environment
                                        = QProcessEnvironment::systemEnvironment());
    static QString program_path();
};
