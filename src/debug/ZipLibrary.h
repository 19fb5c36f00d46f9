#pragma once

#include <QString>
#include <zip.h>

// libzip, opened the first time a crash report is written. Linked in, it
// would bring libcrypto into every start (about 1 MiB) for a path that most
// runs never take.
class ZipLibrary
{
public:
    // The library's functions, loaded on first use; null when the library
    // cannot be loaded, with the loader's reason in `error`.
    static const ZipLibrary *get(QString *error = nullptr);
    // Tests name a library that does not exist; the next `get` tries again.
    static void set_file_name(const QString &name);

    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_error_init_with_code) error_init_with_code = nullptr;
    decltype(&::zip_error_strerror) error_strerror = nullptr;
    decltype(&::zip_error_fini) error_fini = nullptr;
    decltype(&::zip_strerror) strerror = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_source_file) source_file = nullptr;
    decltype(&::zip_file_add) file_add = nullptr;
    decltype(&::zip_source_free) source_free = nullptr;
    decltype(&::zip_set_file_compression) set_file_compression = nullptr;
    decltype(&::zip_close) close = nullptr;
};
