/*
 * Gathers what is known about a failure into a working folder, packs that folder into one ZIP and
 * then deletes the folder. Errors come in through handle_current_exception, for an exception being
 * handled, or onTerminate, which ends the process afterwards. Both use the handler that install()
 * stored in s_installed and share s_reporting, which marks a report in progress. The helpers
 * signal failure by throwing, and _handle_exception decides whether that costs one file or the
 * whole report.
 */
#include "debug/engine/CrashDumpHandler.h"

#include "config/PrivateFiles.h"
#include "core/Console.h"
#include "debug/FatalSignalLog.h"
#include "debug/JsonText.h"
#include "debug/RuntimeEnvironmentDebug.h"
#include "debug/ThrowSite.h"
#include "debug/ZipLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMetaEnum>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <cstdio>
#include <cxxabi.h>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// Null until install() runs. The pointer owns nothing, so an installed handler has to live for as
// long as errors can still arrive.
CrashDumpHandler *s_installed = nullptr;
// A report that fails in turn must not start another one.
bool s_reporting = false;

// Turns a failed write into an exception that carries the path, so callers need no check after
// each file.
void writeText(const QString &path, const QString &text)
{
    if (!PrivateFiles::write(path, text.toUtf8()))
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(path).toStdString());
}

// The enumerator's own name, so a report names the values that a newer
// engine adds (OnlyPersistentCookies in 6.11) as well.
template<typename Enum> QString enumName(Enum value)
{
    // valueToKey gives null for a number the enum does not declare; the number itself is then
    // reported.
    if (const char *key = QMetaEnum::fromType<Enum>().valueToKey(int(value)))
        return QString::fromLatin1(key);
    return QString::number(int(value));
}

// The exception being handled: its type and message.
QPair<QString, QString> describeCurrentException()
{
    // Needs an exception in flight: the bare throw below ends in std::terminate without one. Call
    // it from a catch block, or after testing std::current_exception() as onTerminate does.
    QString type = QStringLiteral("unknown exception");
    // The type comes from the C++ ABI because a thrown object need not derive from std::exception:
    // "throw 42" is reported as "int" with an empty message.
    if (const std::type_info *info = abi::__cxa_current_exception_type()) {
        int status = 0;
        char *name = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
        type = status == 0 && name ? QString::fromLocal8Bit(name) : QString::fromLocal8Bit(info->name());
        // Given no buffer, __cxa_demangle allocates its result with malloc, hence free. After a
        // failed call the name is null, which free accepts.
        std::free(name);
    }
    QString message;
    // Rethrowing gives access to the object and its message. The second catch keeps other types
    // from escaping and leaves the message empty.
    try {
        throw;
    } catch (const std::exception &error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    return {type, message};
}

// "20261216-201500" for "Tavelo-crash-20261216-201500.zip", with a number
// added when a report of that name is already there: two failures within one
// second keep both reports, and the first is usually the cause of the second.
QString reportStamp(const QString &folder, const QString &appName)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stamp;
    // With 20261216-201500 taken, the next report gets 20261216-201500-2, then 20261216-201500-3.
    for (int n = 2; QFileInfo::exists(
             QDir(folder).filePath(appName + QStringLiteral("-crash-") + name + QStringLiteral(".zip")));
         ++n)
        name = stamp + QStringLiteral("-%1").arg(n);
    return name;
}

} // namespace

CrashDumpHandler::CrashDumpHandler(const QString &app_name_, const QString &dump_dir_, bool show_dialog_,
                                   bool fault_log_)
    : app_name(app_name_)
    , show_dialog(show_dialog_)
    , fault_log(fault_log_)
    , dump_dir(dump_dir_)
{
    if (dump_dir.isEmpty())
        dump_dir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                       .filePath(app_name + QStringLiteral("/crash-dumps"));
    PrivateFiles::makeFolder(dump_dir);
    // The log lives in dump_dir, so the folder has to be made first. If the log cannot be opened,
    // that is printed and the handler can still write reports.
    if (fault_log) {
        QString error;
        if (!FatalSignalLog::enable(fatal_log_path(), &error))
            Console::printLine(
                QStringLiteral("Could not open the fatal-signal log %1: %2").arg(fatal_log_path(), error));
    }
}

CrashDumpHandler &CrashDumpHandler::crash_handler()
{
    static CrashDumpHandler handler(APP_NAME, QString(), true, true);
    return handler;
}

QString CrashDumpHandler::fatal_log_path() const
{
    return QDir(dump_dir).filePath(fatalLogName());
}

void CrashDumpHandler::install()
{
    // The last handler installed wins. The terminate handler is a plain static function for the
    // whole process, so it finds its object through this pointer.
    s_installed = this;
    std::set_terminate(&CrashDumpHandler::onTerminate);
}

CrashDumpHandler::Dialog &CrashDumpHandler::dialog()
{
    // Built on first use, so set_dialog works whatever the order in which static objects are
    // initialised. All handlers share it, while show_dialog belongs to each one.
    static Dialog show;
    return show;
}

void CrashDumpHandler::set_dialog(Dialog show)
{
    dialog() = std::move(show);
}

void CrashDumpHandler::register_profile(QWebEngineProfile *profile)
{
    if (!profile)
        return;
    // A second entry for the same profile would write its settings twice, under two numbers.
    for (const QPointer<QWebEngineProfile> &known : std::as_const(_profiles)) {
        if (known == profile)
            return;
    }
    _profiles.append(profile);
}

void CrashDumpHandler::unregister_profile(QWebEngineProfile *profile)
{
    // Call this before the profile is destroyed: afterwards the entry holds null and no longer
    // equals the old pointer.
    _profiles.removeIf([profile](const QPointer<QWebEngineProfile> &known) { return known == profile; });
}

void CrashDumpHandler::writeProfile(int index, QWebEngineProfile *profile, const QString &folder) const
{
    // The QPointer in the list turns null when its profile is destroyed; the caller catches this
    // and goes on with the next one.
    if (!profile)
        throw std::runtime_error("the profile no longer exists");
    QJsonArray languages;
    for (const QString &language : profile->spellCheckLanguages())
        languages.append(language);
    const QString text = JsonText::ordered({
        {QStringLiteral("storage_name"), profile->storageName()},
        {QStringLiteral("cache_path"), profile->cachePath()},
        {QStringLiteral("http_cache_type"), enumName(profile->httpCacheType())},
        {QStringLiteral("http_cache_max_size"), profile->httpCacheMaximumSize()},
        {QStringLiteral("persistent_cookies_policy"), enumName(profile->persistentCookiesPolicy())},
        {QStringLiteral("persistent_storage_path"), profile->persistentStoragePath()},
        {QStringLiteral("download_path"), profile->downloadPath()},
        {QStringLiteral("user_agent"), profile->httpUserAgent()},
        {QStringLiteral("spellcheck_enabled"), profile->isSpellCheckEnabled()},
        {QStringLiteral("spellcheck_languages"), languages},
    });
    writeText(QDir(folder).filePath(QStringLiteral("webengine-profile-%1.json").arg(index)), text);
}

void CrashDumpHandler::writeZip(const QString &folder, const QString &target)
{
    // Written beside the target under a name that is no report, then moved
    // over it: a report is whole or absent, never half-written.
    QString unavailable;
    const ZipLibrary *zip = ZipLibrary::get(&unavailable);
    if (!zip)
        throw std::runtime_error(unavailable.toStdString());
    // Being in the target's folder, the partial file is on the same file system, which the final
    // rename relies on. A leftover from an interrupted run is removed first.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    int error = 0;
    zip_t *archive = zip->open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t why;
        zip->error_init_with_code(&why, error);
        // The text belongs to the error object, so it is copied before error_fini releases it.
        const std::string text = zip->error_strerror(&why);
        zip->error_fini(&why);
        throw std::runtime_error("cannot create the archive: " + text);
    }
    // Reads the archive's message before discard frees the archive. Use it only while the archive
    // is open: after a successful close the handle is gone, so the rename below reports its
    // failure by itself.
    const auto fail = [&](const std::string &what) {
        const std::string text = what + ": " + zip->strerror(archive);
        zip->discard(archive);
        QFile::remove(partial);
        throw std::runtime_error(text);
    };
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        // Start 0 and length -1 take the whole file. libzip reads the data when the archive is
        // closed, so the folder must stay in place until then.
        zip_source_t *source = zip->source_file(archive, path.constData(), 0, -1);
        if (!source)
            fail("cannot read " + name.toStdString());
        const zip_int64_t index
            = zip->file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // A successful file_add hands the source to the archive. After a failure it still belongs
        // to this function and must be freed here.
        if (index < 0) {
            zip->source_free(source);
            fail("cannot add " + name.toStdString());
        }
        if (zip->set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) < 0)
            fail("cannot compress " + name.toStdString());
    }
    // Compression and writing happen here. A failed close leaves the archive open, which is why
    // fail() can still discard it.
    if (zip->close(archive) < 0)
        fail("cannot write the archive");
    // libzip gives a new archive the umask's mode; it holds the user's
    // environment and pages' state.
    PrivateFiles::restrict(partial);
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        throw std::runtime_error("cannot move the archive into place");
    }
}

QString CrashDumpHandler::_handle_exception(const QString &type, const QString &value,
                                            const QStringList &stack)
{
    PrivateFiles::makeFolder(dump_dir);
    const QString stamp = reportStamp(dump_dir, app_name);
    // The stamp is shared by the working folder and the ZIP, so both names follow from one free
    // report name.
    const QString work = QDir(dump_dir).filePath(QStringLiteral("crash-") + stamp);
    const QString report
        = QDir(dump_dir).filePath(app_name + QStringLiteral("-crash-") + stamp + QStringLiteral(".zip"));
    QString made;
    try {
        if (!PrivateFiles::makeFolder(work))
            throw std::runtime_error("cannot create the working folder");
        // Failing here gives up the whole report, unlike a profile or the fatal-signal log, whose
        // failures cost just their own file.
        if (!RuntimeEnvironmentDebug().save_json(QDir(work).filePath(QStringLiteral("runtime-debug.json"))))
            throw std::runtime_error("cannot write runtime-debug.json");
        int index = 0;
        for (const QPointer<QWebEngineProfile> &profile : std::as_const(_profiles)) {
            try {
                writeProfile(index, profile, work);
            } catch (const std::exception &error) {
                Console::printLine(QStringLiteral("Falha ao gerar dump do profile %1: %2")
                                       .arg(QString::number(index), QString::fromLocal8Bit(error.what())));
            }
            // Counted outside the try, so a profile that fails keeps its number: if 0 is gone, the
            // next is still webengine-profile-1.json.
            ++index;
        }
        // One line per frame, then the error itself, such as "std::runtime_error: cannot open", or
        // the type alone when there is no message. Credentials are redacted over the joined text
        // before it is written.
        QStringList trace {QStringLiteral("Traceback (most recent call first):")};
        for (const QString &frame : stack)
            trace << QStringLiteral("  ") + frame;
        trace << (value.isEmpty() ? type : type + QStringLiteral(": ") + value);
        writeText(QDir(work).filePath(QStringLiteral("traceback.log")),
                  RuntimeEnvironmentDebug::redact_credentials(trace.join(u'\n')) + u'\n');
        if (QFile::exists(fatal_log_path())) {
            try {
                const std::optional<QString> log = RuntimeEnvironmentDebug::_read_file(fatal_log_path());
                if (!log)
                    throw std::runtime_error("cannot read it");
                writeText(QDir(work).filePath(fatalLogName()), *log);
            } catch (const std::exception &error) {
                Console::printLine(QStringLiteral("Falha ao anexar %1: %2")
                                       .arg(fatalLogName(), QString::fromLocal8Bit(error.what())));
            }
        }
        writeZip(work, report);
        // Set before the dialog runs, so a dialog that throws a std::exception does not lose the
        // path of a finished report.
        made = report;
        if (show_dialog && dialog())
            dialog()(report);
    } catch (const std::exception &error) {
        Console::printLine(QStringLiteral("Erro ao gerar crash dump: ")
                           + QString::fromLocal8Bit(error.what()));
    }
    // Runs after success and after a caught failure alike; the ZIP lies outside this folder and is
    // not touched.
    QDir(work).removeRecursively();

    // The default handling: the error on standard error.
    Console::printError(QStringLiteral("Unhandled exception %1: %2").arg(type, value));
    return made;
}

void CrashDumpHandler::handle_current_exception()
{
    const auto [type, value] = describeCurrentException();
    // With no handler, or when a report is already being made, the error goes to standard error
    // and nothing else is attempted.
    if (!s_installed || s_reporting) {
        Console::printError(QStringLiteral("Unhandled exception %1: %2").arg(type, value));
        return;
    }
    s_reporting = true;
    try {
        s_installed->_handle_exception(type, value, ThrowSite::lastStack());
    } catch (...) {
    }
    // Cleared because the program may go on after a guarded dispatch, and a later error deserves
    // its own report.
    s_reporting = false;
}

void CrashDumpHandler::onTerminate()
{
    // std::terminate can also be called with no exception, for instance by destroying a joinable
    // std::thread. There is nothing to rethrow then, so a fixed description and the present stack
    // are used.
    if (std::current_exception()) {
        handle_current_exception();
    } else if (s_installed && !s_reporting) {
        s_reporting = true;
        try {
            s_installed->_handle_exception(QStringLiteral("std::terminate"),
                                           QStringLiteral("called without an active exception"),
                                           ThrowSite::currentStack());
        } catch (...) {
        }
    }
    // A terminate handler must not return. This is also why s_reporting is not cleared above.
    std::abort();
}
