#include "gui/frame/TitleBar.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "gui/frame/ClientSideRendering.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

_TitleBar::_TitleBar(const QString &title, CSRButtonThemeProvider::Theme button_theme,
                     ClientSideRendering *host_window)
    : QWidget(host_window)
    , host_window(host_window)
    , _button_theme(button_theme)
{
    setObjectName(QStringLiteral("csrTitleBar"));
    setFixedHeight(40);

    title_label = new QLabel(title, this);
    const auto makeButton = [this](const QString &objectName, const QString &name) {
        auto *button = new QPushButton(this);
        button->setObjectName(objectName);
        button->setFocusPolicy(Qt::NoFocus);
        // The glyph is a picture, not a word a screen reader could speak.
        button->setToolTip(name);
        button->setAccessibleName(name);
        return button;
    };
    minimize_button = makeButton(QStringLiteral("csrWindowButton"), tr("Minimize"));
    maximize_button = makeButton(QStringLiteral("csrWindowButton"), tr("Maximize"));
    close_button = makeButton(QStringLiteral("csrWindowCloseButton"), tr("Close"));

    connect(minimize_button, &QPushButton::clicked, this, [this] { this->host_window->showMinimized(); });
    connect(maximize_button, &QPushButton::clicked, this, &_TitleBar::_toggle_maximized);
    connect(close_button, &QPushButton::clicked, this, [this] { this->host_window->close(); });

    rebuild(button_theme);
}

void _TitleBar::set_title(const QString &title)
{
    title_label->setText(title);
}

void _TitleBar::rebuild(CSRButtonThemeProvider::Theme theme)
{
    _button_theme = theme;
    _apply_layout();
    _apply_button_theme();
    // Placed now, not at the next turn of the loop, so a refresh shows at once.
    layout()->activate();
}

void _TitleBar::_apply_layout()
{
    // From scratch: the widgets stay, only their order and the gaps change.
    delete layout();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(6);
    const QString direction
        = SettingsManager::get(SettingsKeys::SYSTEM_CSR_BUTTONS_DIRECTION, QStringLiteral("right"))
              .toString()
              .trimmed()
              .toLower();
    if (direction == u"left") {
        row->addWidget(minimize_button);
        row->addWidget(maximize_button);
        row->addWidget(close_button);
        row->addSpacing(8);
        row->addWidget(title_label);
        row->addStretch();
    } else {
        row->addWidget(title_label);
        row->addStretch();
        row->addWidget(minimize_button);
        row->addWidget(maximize_button);
        row->addWidget(close_button);
    }
}

void _TitleBar::_apply_button_theme()
{
    const CSRButtonThemeDefinition &definition = CSRButtonThemeProvider::get_theme(_button_theme);
    const QList<QPair<QPushButton *, QString>> glyphs = {{minimize_button, definition.minimize},
                                                         {maximize_button, definition.maximize},
                                                         {close_button, definition.close}};
    for (const auto &[button, glyph] : glyphs) {
        button->setText(glyph);
        button->setFixedSize(definition.button_width, definition.button_height);
        // The frame's style sheet reads these back, so the sizes live in one place.
        button->setProperty("csrFontSize", QString::number(definition.font_size));
        button->setProperty("csrFontWeight", QString::number(definition.font_weight));
        button->setProperty("csrBorderRadius", QString::number(definition.border_radius));
    }
    minimize_button->setVisible(
        SettingsManager::get(SettingsKeys::SYSTEM_CSR_SHOW_MINIMIZE_BUTTON, true).toBool());
    maximize_button->setVisible(
        SettingsManager::get(SettingsKeys::SYSTEM_CSR_SHOW_MAXIMIZE_BUTTON, true).toBool());
    close_button->setVisible(true);
}

void _TitleBar::_toggle_maximized()
{
    if (host_window->isMaximized()) {
        _restore_geometry = QRect();
        host_window->showNormal();
    } else {
        _restore_geometry = host_window->geometry();
        host_window->showMaximized();
    }
}

void _TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _drag_active = true;
    m_restoring = false;
    _drag_start_pos = event->position().toPoint();
    // A maximized window first has to come out of that state, which waits
    // for the pointer to move.
    if (!host_window->isMaximized()) {
        if (QWindow *handle = host_window->windowHandle())
            handle->startSystemMove();
    }
    event->accept();
}

void _TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!_drag_active || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    if (m_restoring) {
        // The window manager moves a window from where it is when the move
        // starts; started while the window is still maximized, the restored
        // window would trail far from the pointer. So the move starts at the
        // first pointer movement after the window system restored it.
        if (host_window->isMaximized())
            return;
        host_window->move(_restored_position(global));
        if (QWindow *handle = host_window->windowHandle())
            handle->startSystemMove();
        m_restoring = false;
        _drag_active = false;
        event->accept();
        return;
    }
    if (!host_window->isMaximized()) {
        event->ignore();
        return;
    }
    // Restored, the window stays under the pointer at the same share of its
    // width, so the grip does not jump to the left edge.
    m_restore_share = event->position().x() / std::max(1, width());
    m_press_height = mapTo(host_window, _drag_start_pos).y();
    // The restored size is needed before the window system has restored the
    // window. The toolkit's record of it can be overwritten by a state change
    // that arrives late, so a maximize of this bar's own is remembered here.
    m_restored_size
        = _restore_geometry.isValid() ? _restore_geometry.size() : host_window->normalGeometry().size();
    if (!m_restored_size.isValid())
        m_restored_size = host_window->size();
    _restore_geometry = QRect();
    host_window->showNormal();
    host_window->setGeometry(QRect(_restored_position(global), m_restored_size));
    m_restoring = true;
    event->accept();
}

QPoint _TitleBar::_restored_position(QPoint global) const
{
    const int width = m_restored_size.width();
    const int offset = std::clamp(int(m_restore_share * width), 0, std::max(0, width - 1));
    return {global.x() - offset, global.y() - m_press_height};
}

void _TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _drag_active = false;
        m_restoring = false;
    }
    event->accept();
}

void _TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _toggle_maximized();
    event->accept();
}

void _TitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(host_window->_colors.frame));
}
