// The yardstick for the start-up benchmark: a bare Qt WebEngine program that
// loads one page in N persistent profiles, stacked in one window, and nothing
// else.  Usage: tavelo_bench_bare N URL

#include <QApplication>
#include <QMainWindow>
#include <QStackedWidget>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TaveloBenchBare"));
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const int count = arguments.at(1).toInt();
    const QUrl url(arguments.at(2));

    QMainWindow window;
    auto *stack = new QStackedWidget(&window);
    window.setCentralWidget(stack);
    for (int i = 1; i <= count; ++i) {
        auto *view = new QWebEngineView(stack);
        auto *profile = new QWebEngineProfile(QStringLiteral("bare-%1").arg(i), view);
        auto *page = new QWebEnginePage(profile, view);
        view->setPage(page);
        stack->addWidget(view);
        page->load(url);
    }
    window.resize(1000, 600);
    window.show();
    const int status = QApplication::exec();
    // Pages go before their profiles.
    for (QWebEngineView *view : stack->findChildren<QWebEngineView *>())
        delete view->page();
    return status;
}
