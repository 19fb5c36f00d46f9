# The toolkit's and the standard library's headers are most of what each of
# the project's files compiles. They are parsed once per target, into a
# precompiled header; the tests share the ones of their support libraries.
# Turn it off to check that each file includes what it uses.
option(TAVELO_PRECOMPILED_HEADERS "Precompile the most included headers" ON)

# One list per layer, of headers of the modules that layer links only: a
# layer below the widgets never compiles a widget's header, not even by way
# of its precompiled one. Each list holds the one below it.
set(TAVELO_CORE_HEADERS
    <algorithm> <functional> <memory> <optional>
    <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
    <QStandardPaths> <QString> <QStringList> <QTimer> <QUrl> <QVariant>)
set(TAVELO_SERVICES_HEADERS ${TAVELO_CORE_HEADERS}
    <QDBusConnection> <QDBusMessage> <QDesktopServices> <QNetworkProxy>)
set(TAVELO_WEB_HEADERS ${TAVELO_SERVICES_HEADERS}
    <QWebEnginePage> <QWebEngineProfile> <QWebEngineView> <QWidget>)
set(TAVELO_GUI_HEADERS ${TAVELO_WEB_HEADERS}
    <QApplication> <QDialog> <QHBoxLayout> <QLabel> <QMenu> <QMessageBox> <QPushButton> <QVBoxLayout>)

# tavelo_precompile_headers(<target> <layer> [extra headers...]): the list of
# <layer> (core, services, web or gui) and the extra headers.
function(tavelo_precompile_headers target layer)
    string(TOUPPER ${layer} list)
    if(NOT DEFINED TAVELO_${list}_HEADERS)
        message(FATAL_ERROR "${target}: no precompiled headers for a layer named ${layer}")
    endif()
    if(TAVELO_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${TAVELO_${list}_HEADERS} ${ARGN})
    endif()
endfunction()

# tavelo_reuse_precompiled_headers(<target> <from>): the flags must match, and so
# the modules linked, whose definitions the toolkit's headers read.
function(tavelo_reuse_precompiled_headers target from)
    if(TAVELO_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()
