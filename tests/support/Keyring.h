#pragma once

// A real Secret Service for the tests: gnome-keyring, unlocked, on the test's
// private session bus, owned by the test and stopped with it.

#include <QProcess>

class Keyring final
{
public:
    Keyring() = default;
    ~Keyring();
    Keyring(const Keyring &) = delete;
    Keyring &operator=(const Keyring &) = delete;

    // Starts it and waits until its name is on the bus.
    bool start();

private:
    QProcess m_process;
};
