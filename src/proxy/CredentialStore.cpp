#include "proxy/CredentialStore.h"

#include "core/Constants.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcCredentials, "tavelo.credentials")

QHash<QString, QString> CredentialStore::s_memory;
bool CredentialStore::s_unavailable = false;
bool CredentialStore::s_told = false;

namespace {

bool unreachable(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::OtherError
        || error == QKeychain::NotImplemented || error == QKeychain::AccessDenied;
}

// Starts a job that deletes itself once finished and hands it to `finished`
// while `context` (when one was given) still exists.
template<typename Job, typename Finished> void start(Job *job, const QObject *context, Finished finished)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    const bool has_context = context != nullptr;
    QPointer<const QObject> guard(context);
    QObject::connect(
        job, &QKeychain::Job::finished, QCoreApplication::instance(),
        [job, guard, has_context, finished](QKeychain::Job *) { finished(job, !has_context || guard); });
    job->start();
}

} // namespace

void CredentialStore::note_unavailable()
{
    s_unavailable = true;
    if (s_told)
        return;
    s_told = true;
    qCWarning(lcCredentials)
        << "No credential store can be reached: passwords are kept in memory for this run only.";
}

bool CredentialStore::is_available()
{
    return !s_unavailable;
}

void CredentialStore::read_password(const QString &key, const QObject *context, ReadCallback done)
{
    auto *job = new QKeychain::ReadPasswordJob(APP_NAME);
    job->setKey(key);
    start(job, context, [key, done](QKeychain::ReadPasswordJob *finished, bool wanted) {
        std::optional<QString> result;
        if (finished->error() == QKeychain::NoError) {
            s_unavailable = false;
            result = finished->textData();
        } else {
            if (finished->error() == QKeychain::EntryNotFound)
                s_unavailable = false;
            else if (unreachable(finished->error()))
                note_unavailable();
            if (s_memory.contains(key))
                result = s_memory.value(key);
        }
        if (wanted && done)
            done(result);
    });
}

void CredentialStore::write_password(const QString &key, const QString &password, const QObject *context,
                                     WriteCallback done)
{
    // Until the store has answered, the secret is already good for this run.
    s_memory.insert(key, password);
    auto *job = new QKeychain::WritePasswordJob(APP_NAME);
    job->setKey(key);
    job->setTextData(password);
    start(job, context, [key, password, done](QKeychain::WritePasswordJob *finished, bool wanted) {
        const bool stored = finished->error() == QKeychain::NoError;
        if (stored) {
            s_unavailable = false;
            // A later change for the same key may already be on its way.
            if (s_memory.value(key) == password)
                s_memory.remove(key);
        } else {
            note_unavailable();
        }
        if (wanted && done)
            done(stored);
    });
}

void CredentialStore::delete_password(const QString &key, const QObject *context, std::function<void()> done)
{
    s_memory.remove(key);
    auto *job = new QKeychain::DeletePasswordJob(APP_NAME);
    job->setKey(key);
    start(job, context, [done](QKeychain::DeletePasswordJob *finished, bool wanted) {
        if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound
            && unreachable(finished->error()))
            note_unavailable();
        if (wanted && done)
            done();
    });
}
