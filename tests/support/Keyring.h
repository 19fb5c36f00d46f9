#pragma once

// A real Secret Service for the tests: gnome-keyring, unlocked, on the test's
// private session bus, owned by the test and stopped with it.

#include <QProcess>
#include <QString>
#include <optional>

class Keyring final
{
public:
    Keyring() = default;
    ~Keyring();
    Keyring(const Keyring &) = delete;
    Keyring &operator=(const Keyring &) = delete;

    // Starts it and waits until its name is on the bus.
    bool start();

    // What the program's credential store answers for `key`, waited for.
    static std::optional<QString> read(const QString &key);

private:
    QProcess m_process;
};
