# The toolkit's and the standard library's headers are most of what each of
# the project's files compiles. They are parsed once per target, into a
# precompiled header; every test shares the one of the test support library.
# Turn it off to check that each file includes what it uses.
option(TAVELO_PRECOMPILED_HEADERS "Precompile the most included headers" ON)

set(TAVELO_COMMON_HEADERS
    <algorithm> <functional> <memory> <optional>
    <QApplication> <QCoreApplication> <QDateTime> <QDBusConnection> <QDBusMessage>
    <QDesktopServices> <QDialog> <QDir> <QFile> <QFileInfo> <QHash> <QHBoxLayout>
    <QLabel> <QList> <QMenu> <QMessageBox> <QNetworkProxy> <QObject> <QPointer>
    <QPushButton> <QStandardPaths> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
    <QVBoxLayout> <QWebEnginePage> <QWebEngineProfile> <QWebEngineView> <QWidget>)

# tavelo_precompile_headers(<target> [extra headers...])
function(tavelo_precompile_headers target)
    if(TAVELO_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${TAVELO_COMMON_HEADERS} ${ARGN})
    endif()
endfunction()

# tavelo_reuse_precompiled_headers(<target> <from>): the flags must match.
function(tavelo_reuse_precompiled_headers target from)
    if(TAVELO_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()
