# The toolkit's and the standard library's headers are most of what each of
# the project's files compiles. They are parsed once per target, into a
# precompiled header; the tests share the ones of their support libraries.
# Turn it off to check that each file includes what it uses.
option(TAVELO_PRECOMPILED_HEADERS "Precompile the most included headers" ON)

# A list for the services and one for the web layer and above, each of
# headers of the modules that layer links only: a layer below the widgets and
# the web engine never compiles their headers, not even by way of its
# precompiled one. The widget layer and start-up share the web layer's, as
# they link the same modules; the ground floor is too small for one to pay.
set(TAVELO_SERVICES_HEADERS
    <algorithm> <functional> <memory> <optional>
    <QCoreApplication> <QDateTime> <QDBusConnection> <QDBusMessage> <QDesktopServices> <QDir> <QFile>
    <QFileInfo> <QHash> <QList> <QNetworkProxy> <QObject> <QPointer> <QStandardPaths> <QString>
    <QStringList> <QTimer> <QUrl> <QVariant>)
set(TAVELO_WEB_HEADERS ${TAVELO_SERVICES_HEADERS}
    <QApplication> <QDialog> <QHBoxLayout> <QLabel> <QMenu> <QMessageBox> <QPushButton> <QVBoxLayout>
    <QWebEnginePage> <QWebEngineProfile> <QWebEngineView> <QWidget>)

# tavelo_precompile_headers(<target> <layer> [extra headers...]): the list of
# <layer> (services or web) and the extra headers.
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
