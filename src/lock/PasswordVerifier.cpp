#include "lock/PasswordVerifier.h"

#include <sodium.h>

namespace {

// The library's interactive limits: about a tenth of a second and 64 MB on
// a current machine, for a check the user waits for at every unlock.
constexpr unsigned long long OPERATIONS = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t MEMORY = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool ready()
{
    // Thread-safe and cheap once done; a failure leaves nothing usable.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

} // namespace

QByteArray PasswordVerifier::make(const QByteArray &password)
{
    if (!ready())
        return {};
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(out, password.constData(), static_cast<unsigned long long>(password.size()),
                              OPERATIONS, MEMORY, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return QByteArray(out);
}

bool PasswordVerifier::is_verifier(const QByteArray &verifier)
{
    return verifier.startsWith(crypto_pwhash_argon2id_STRPREFIX) && verifier.size() < crypto_pwhash_STRBYTES
        && !verifier.contains('\0');
}

bool PasswordVerifier::matches(const QByteArray &verifier, const QByteArray &password)
{
    if (!ready() || !is_verifier(verifier))
        return false;
    // The library reads a terminated string of at most STRBYTES.
    const QByteArray terminated = verifier + '\0';
    return crypto_pwhash_str_verify(terminated.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
        == 0;
}

bool PasswordVerifier::needs_rehash(const QByteArray &verifier)
{
    if (!ready() || !is_verifier(verifier))
        return true;
    const QByteArray terminated = verifier + '\0';
    return crypto_pwhash_str_needs_rehash(terminated.constData(), OPERATIONS, MEMORY) != 0;
}

void PasswordVerifier::wipe(QByteArray &password)
{
    if (!password.isEmpty() && ready())
        sodium_memzero(password.data(), static_cast<size_t>(password.size()));
    password.clear();
}
