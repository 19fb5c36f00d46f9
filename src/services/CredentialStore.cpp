#include "services/CredentialStore.h"

#include "app/Constants.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcCredentials, "tavelo.credentials")

QHash<QString, QString> CredentialStore::s_memory;
bool CredentialStore::s_unavailable = false;
bool CredentialStore::s_told = false;

namespace {

// Runs a job to its end; the store answers over the session bus.
void run(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool unreachable(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::OtherError
        || error == QKeychain::NotImplemented || error == QKeychain::AccessDenied;
}

} // namespace

void CredentialStore::noteUnavailable()
{
    s_unavailable = true;
    if (s_told)
        return;
    s_told = true;
    qCWarning(lcCredentials)
        << "No credential store can be reached: passwords are kept in memory for this run only.";
}

bool CredentialStore::isAvailable()
{
    return !s_unavailable;
}

std::optional<QString> CredentialStore::readPassword(const QString &key)
{
    QKeychain::ReadPasswordJob job(APP_NAME);
    job.setKey(key);
    run(job);
    if (job.error() == QKeychain::NoError) {
        s_unavailable = false;
        return job.textData();
    }
    if (job.error() == QKeychain::EntryNotFound) {
        s_unavailable = false;
        if (s_memory.contains(key))
            return s_memory.value(key);
        return std::nullopt;
    }
    if (unreachable(job.error()))
        noteUnavailable();
    if (s_memory.contains(key))
        return s_memory.value(key);
    return std::nullopt;
}

bool CredentialStore::writePassword(const QString &key, const QString &password)
{
    QKeychain::WritePasswordJob job(APP_NAME);
    job.setKey(key);
    job.setTextData(password);
    run(job);
    if (job.error() == QKeychain::NoError) {
        s_unavailable = false;
        s_memory.remove(key);
        return true;
    }
    noteUnavailable();
    s_memory.insert(key, password);
    return false;
}

void CredentialStore::deletePassword(const QString &key)
{
    s_memory.remove(key);
    QKeychain::DeletePasswordJob job(APP_NAME);
    job.setKey(key);
    run(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound
        && unreachable(job.error()))
        noteUnavailable();
}
