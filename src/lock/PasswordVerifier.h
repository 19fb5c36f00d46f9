#pragma once

// The one way the program keeps a password it must recognise again: a
// verifier from a memory-hard key derivation (Argon2id), salted and carrying
// its own parameters, from which the password cannot be recovered. Both
// operations take a noticeable fraction of a second and a few dozen MB of
// memory on purpose: run them off the GUI thread.

#include <QByteArray>

class PasswordVerifier final
{
public:
    PasswordVerifier() = delete;

    // A verifier in the "$argon2id$…" text form, or nothing when the
    // library cannot work (no memory for the derivation).
    static QByteArray make(const QByteArray &password);
    // Whether `password` is the one `verifier` was made from; a verifier
    // that is not one (a damaged or edited settings file) matches nothing.
    static bool matches(const QByteArray &verifier, const QByteArray &password);
    // Made with weaker parameters than the program now uses: made again at
    // the next right answer.
    static bool needs_rehash(const QByteArray &verifier);
    // Looks like a verifier this program can check.
    static bool is_verifier(const QByteArray &verifier);
    // Overwrites a password's bytes before they are given back.
    static void wipe(QByteArray &password);
};
