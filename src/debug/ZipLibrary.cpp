#include "debug/ZipLibrary.h"

#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

namespace {

// The run-time name of the library the program is built against: libzip.so
// with the major version found at configure time (4 on Debian 12, 5 on
// Debian 13), zip.dll on Windows (where the version is not part of the name).
const QString DEFAULT_NAME = QStringLiteral("zip");
constexpr int SONAME_VERSION = TAVELO_ZIP_SONAME_VERSION;

QMutex s_mutex;
QString s_name = DEFAULT_NAME;
bool s_tried = false;
ZipLibrary s_library;
QString s_error;

template<typename Function> bool resolve(QLibrary &library, const char *symbol, Function &target)
{
    target = reinterpret_cast<Function>(library.resolve(symbol));
    return target != nullptr;
}

bool load(ZipLibrary &zip, QString *why)
{
    // Never unloaded: a report may be written at any time until the end.
    QLibrary library(s_name, SONAME_VERSION);
    if (!library.load()) {
        *why = library.errorString();
        return false;
    }
    const bool all = resolve(library, "zip_open", zip.open)
        && resolve(library, "zip_error_init_with_code", zip.error_init_with_code)
        && resolve(library, "zip_error_strerror", zip.error_strerror)
        && resolve(library, "zip_error_fini", zip.error_fini)
        && resolve(library, "zip_strerror", zip.strerror) && resolve(library, "zip_discard", zip.discard)
        && resolve(library, "zip_source_file", zip.source_file)
        && resolve(library, "zip_file_add", zip.file_add)
        && resolve(library, "zip_source_free", zip.source_free)
        && resolve(library, "zip_set_file_compression", zip.set_file_compression)
        && resolve(library, "zip_close", zip.close);
    if (!all) {
        *why = library.errorString();
        zip = ZipLibrary();
        return false;
    }
    return true;
}

} // namespace

const ZipLibrary *ZipLibrary::get(QString *error)
{
    QMutexLocker lock(&s_mutex);
    if (!s_tried) {
        s_tried = true;
        s_error.clear();
        if (!load(s_library, &s_error))
            s_error = QStringLiteral("the ZIP library could not be loaded (%1)").arg(s_error);
    }
    if (s_library.open)
        return &s_library;
    if (error)
        *error = s_error;
    return nullptr;
}

void ZipLibrary::set_file_name(const QString &name)
{
    QMutexLocker lock(&s_mutex);
    s_name = name.isEmpty() ? DEFAULT_NAME : name;
    s_tried = false;
    s_library = ZipLibrary();
}
