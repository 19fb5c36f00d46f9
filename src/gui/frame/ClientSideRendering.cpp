#include "gui/frame/ClientSideRendering.h"

#include "config/SettingsChanges.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "gui/frame/ResizeArea.h"
#include "gui/frame/TitleBar.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/MainWindow.h"
#include "gui/window/QtoasterDonation.h"
#include "theme/ThemeManager.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

ClientSideRendering::ClientSideRendering(MainWindow *inner_window)
    : QWidget(nullptr)
    , inner_window(inner_window)
    , _button_theme(resolve_button_theme())
{
    setWindowTitle(inner_window->windowTitle());
    resize(inner_window->size());
    setMinimumSize(inner_window->minimumSize());

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The rounded top corners show what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    container = new QWidget(this);
    container->setObjectName(QStringLiteral("csrContainer"));
    auto *inner = new QVBoxLayout(container);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    outer->addWidget(container);

    const QString title
        = inner_window->windowTitle().isEmpty() ? QStringLiteral("Tavelo") : inner_window->windowTitle();
    title_bar = new _TitleBar(title, _button_theme, this);
    SettingsChanges::watch(
        {SettingsKeys::SYSTEM_CSR_BUTTON_THEME, SettingsKeys::SYSTEM_CSR_SHOW_MINIMIZE_BUTTON,
         SettingsKeys::SYSTEM_CSR_SHOW_MAXIMIZE_BUTTON, SettingsKeys::SYSTEM_CSR_BUTTONS_DIRECTION},
        this, [this] { refresh_csr_button_preferences(); });
    title_bar->setParent(container);
    inner->addWidget(title_bar);

    // From here on the main window is a plain part of the frame.
    inner_window->setParent(container, Qt::Widget);
    inner->addWidget(inner_window);
    inner_window->show();
    connect(inner_window, &QWidget::windowTitleChanged, this, [this](const QString &text) {
        setWindowTitle(text);
        title_bar->set_title(text.isEmpty() ? QStringLiteral("Tavelo") : text);
    });

    top_edge = new _ResizeArea(this, Qt::TopEdge);
    bottom_edge = new _ResizeArea(this, Qt::BottomEdge);
    left_edge = new _ResizeArea(this, Qt::LeftEdge);
    right_edge = new _ResizeArea(this, Qt::RightEdge);
    top_left_corner = new _ResizeArea(this, Qt::TopEdge | Qt::LeftEdge);
    top_right_corner = new _ResizeArea(this, Qt::TopEdge | Qt::RightEdge);
    bottom_left_corner = new _ResizeArea(this, Qt::BottomEdge | Qt::LeftEdge);
    bottom_right_corner = new _ResizeArea(this, Qt::BottomEdge | Qt::RightEdge);
    _layout_resize_areas();

    _apply_theme();
    ApplicationWindow::set(this);
    if (QtoasterDonation::is_due())
        QtoasterDonation::showMessage(this);
}

ClientSideRendering::~ClientSideRendering()
{
    // The main window belongs to whoever made it; it outlives its frame.
    if (inner_window && inner_window->parent()) {
        inner_window->hide();
        inner_window->setParent(nullptr);
    }
}

CSRButtonThemeProvider::Theme ClientSideRendering::resolve_button_theme()
{
    const QString stored
        = SettingsManager::get(SettingsKeys::SYSTEM_CSR_BUTTON_THEME, QStringLiteral("auto")).toString();
    if (const auto theme = CSRButtonThemeProvider::parse_theme(stored))
        return *theme;
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
    if (desktop.contains(u"kde") || desktop.contains(u"plasma"))
        return CSRButtonThemeProvider::Theme::Plasma;
    if (desktop.contains(u"gnome"))
        return CSRButtonThemeProvider::Theme::Adwaita;
    return CSRButtonThemeProvider::Theme::Default;
}

ClientSideRendering::Colors ClientSideRendering::colors_for(bool dark, CSRButtonThemeProvider::Theme theme)
{
    const CSRButtonThemeDefinition &buttons = CSRButtonThemeProvider::get_theme(theme);
    const QString frame = dark ? QStringLiteral("#1d1f1f") : QStringLiteral("#f7f5f3");
    const QString text = dark ? QStringLiteral("#E1E1E1") : QStringLiteral("#1d1f1f");
    return {frame,
            frame,
            frame,
            text,
            dark ? buttons.button_bg_dark : buttons.button_bg_light,
            dark ? buttons.button_hover_dark : buttons.button_hover_light,
            text,
            dark ? buttons.close_bg_dark : buttons.close_bg_light,
            dark ? buttons.close_hover_dark : buttons.close_hover_light};
}

void ClientSideRendering::refresh_csr_button_preferences()
{
    _button_theme = resolve_button_theme();
    title_bar->rebuild(_button_theme);
    _apply_theme();
}

void ClientSideRendering::_apply_theme()
{
    _colors
        = colors_for(ThemeManager::get_current_color_scheme() == compat::ColorScheme::Dark, _button_theme);
    const auto property = [this](const char *name, const QString &fallback) {
        const QVariant value = title_bar->minimize_button->property(name);
        return value.isValid() ? value.toString() : fallback;
    };
    const QString fontSize = property("csrFontSize", QStringLiteral("14"));
    const QString fontWeight = property("csrFontWeight", QStringLiteral("600"));
    const QString radius = property("csrBorderRadius", QStringLiteral("6"));
    const QString sheet
        = QStringLiteral(
              "QWidget#csrContainer { background: %1; border: 1px solid %2; border-radius: 12px; }\n"
              "QWidget#csrTitleBar { background: %3; }\n"
              "QWidget#csrTitleBar QLabel { color: %4; font-size: 13px; }\n"
              "QPushButton#csrWindowButton { background: %5; color: %6; border: none; "
              "border-radius: %7px; font-size: %8px; font-weight: %9; }\n")
              .arg(_colors.container_bg, _colors.container_border, _colors.frame, _colors.title_text,
                   _colors.button_bg, _colors.button_text, radius, fontSize, fontWeight)
        + QStringLiteral("QPushButton#csrWindowButton:hover { background: %1; }\n"
                         "QPushButton#csrWindowCloseButton { background: %2; color: %3; border: none; "
                         "border-radius: %4px; font-size: %5px; font-weight: %6; }\n"
                         "QPushButton#csrWindowCloseButton:hover { background: %7; }\n")
              .arg(_colors.button_hover, _colors.close_bg, _colors.button_text, radius, fontSize, fontWeight,
                   _colors.close_hover);
    // Restyling sends palette changes of its own; the same sheet again would
    // only start another round.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
    update();
    title_bar->update();
}

void ClientSideRendering::_layout_resize_areas()
{
    const int m = RESIZE_MARGIN;
    const int w = width();
    const int h = height();
    top_edge->setGeometry(m, 0, w - 2 * m, m);
    bottom_edge->setGeometry(m, h - m, w - 2 * m, m);
    left_edge->setGeometry(0, m, m, h - 2 * m);
    right_edge->setGeometry(w - m, m, m, h - 2 * m);
    top_left_corner->setGeometry(0, 0, m, m);
    top_right_corner->setGeometry(w - m, 0, m, m);
    bottom_left_corner->setGeometry(0, h - m, m, m);
    bottom_right_corner->setGeometry(w - m, h - m, m, m);
    // Above the container, or the main window would take their presses.
    for (_ResizeArea *area : {top_edge, bottom_edge, left_edge, right_edge, top_left_corner, top_right_corner,
                              bottom_left_corner, bottom_right_corner})
        area->raise();
}

void ClientSideRendering::load_settings()
{
    restoreGeometry(SettingsManager::get(SettingsKeys::MAIN_GEOMETRY, QByteArray()).toByteArray());
    if (inner_window)
        inner_window->restoreState(
            SettingsManager::get(SettingsKeys::MAIN_WINDOW_STATE, QByteArray()).toByteArray());
    SysTrayManager::start();
    ThemeManager::start();
}

void ClientSideRendering::closeEvent(QCloseEvent *event)
{
    // The main window's close policy acts on its top-level window, which is
    // this frame now: the geometry stored, the box shown and the hiding done
    // here.
    if (inner_window)
        inner_window->closeEvent(event);
    else if (event)
        event->accept();
}

void ClientSideRendering::quit()
{
    closeEvent(nullptr);
}

void ClientSideRendering::show_window()
{
    if (inner_window)
        inner_window->show_window();
}

void ClientSideRendering::show_settings()
{
    if (inner_window)
        inner_window->show_settings();
}

Browser *ClientSideRendering::account_container()
{
    return inner_window ? inner_window->account_container() : nullptr;
}

void ClientSideRendering::focus_account(int page_index)
{
    if (inner_window)
        inner_window->focus_account(page_index);
}

void ClientSideRendering::set_sidebar_visible(bool visible, bool animated, bool persist)
{
    if (inner_window)
        inner_window->set_sidebar_visible(visible, animated, persist);
}

void ClientSideRendering::xdgOpenChat(const QString &link)
{
    if (inner_window)
        inner_window->xdgOpenChat(link);
}

void ClientSideRendering::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        _apply_theme();

    QWidget::changeEvent(event);
}

bool ClientSideRendering::event(QEvent *event)
{
    // The theme manager installs a new application palette on every theme change.
    if (event->type() == QEvent::ApplicationPaletteChange)
        _apply_theme();
    return QWidget::event(event);
}

void ClientSideRendering::paintEvent(QPaintEvent *)
{
    const qreal w = width();
    const qreal h = height();
    QPainterPath path;
    path.moveTo(0, h);
    path.lineTo(0, 12);
    path.quadTo(0, 0, 12, 0);
    path.lineTo(w - 12, 0);
    path.quadTo(w, 0, w, 12);
    path.lineTo(w, h);
    path.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, QColor(_colors.frame));
}

void ClientSideRendering::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layout_resize_areas();
}
