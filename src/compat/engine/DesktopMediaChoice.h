#pragma once

// One page's request to share a screen or a window, as the program's picker
// answers it: the names to offer, and the answer that goes back to the page.
// Copies are the same request; the first answer counts, and a request whose
// last copy goes unanswered is cancelled (the engine alone would share the
// primary screen then).

#include <QStringList>
#include <QtGlobal>
#include <memory>

class QWebEnginePage;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
class QWebEngineDesktopMediaRequest;
#endif

namespace compat {

class DesktopMediaChoice
{
public:
    // No request: it offers nothing and answers nothing.
    DesktopMediaChoice() = default;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The engine's request of `page`, with the sources its lists hold now.
    DesktopMediaChoice(QWebEnginePage *page, const QWebEngineDesktopMediaRequest &request);
#endif

    // The screens' and the windows' names as the engine gave them (window
    // titles are outside text), in the order the answers count them.
    const QStringList &screens() const;
    const QStringList &windows() const;

    // Shares the screen or window at `index` of the lists above: the source
    // listed there, even when others came or went since. False when that
    // source has gone (the request is declined then), when the page has
    // (it declined as it went), or when the request was answered already.
    bool choose_screen(int index) const;
    bool choose_window(int index) const;
    // The page is told the user declined.
    void cancel() const;

    // The asking page; null once it is gone (and for no request).
    QWebEnginePage *page() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace compat
