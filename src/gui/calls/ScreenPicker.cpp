#include "gui/calls/ScreenPicker.h"

#include "resources/PlainText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>

ScreenPicker::ScreenPicker(const QString &title, compat::DesktopMediaChoice choice, QWidget *parent)
    : QDialog(parent)
    , m_choice(std::move(choice))
{
    setObjectName(QStringLiteral("ScreenPicker"));
    setWindowTitle(title);
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    auto *question = new QLabel(tr("Choose what the call shares."), this);
    question->setObjectName(QStringLiteral("question"));
    question->setWordWrap(true);
    layout->addWidget(question);

    screen_list = add_list(tr("&Screens"), m_choice.screens(), QStringLiteral("screen_list"));
    window_list = add_list(tr("&Windows"), m_choice.windows(), QStringLiteral("window_list"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    btn_share = buttons->addButton(tr("Share"), QDialogButtonBox::AcceptRole);
    btn_share->setObjectName(QStringLiteral("btn_share"));
    btn_share->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this](int result) { answer(result == QDialog::Accepted); });

    // Nothing is chosen for the user: Share waits until a source is.
    if (screen_list->count() > 0)
        screen_list->setFocus();
    else if (window_list->count() > 0)
        window_list->setFocus();
    resize(420, sizeHint().height());
}

ScreenPicker::~ScreenPicker()
{
    // Gone without an answer (its parent closed, the program quit): the page
    // hears no.
    answer(false);
}

ScreenPicker *ScreenPicker::ask(QWidget *parent, const QString &title, compat::DesktopMediaChoice choice)
{
    QWebEnginePage *page = choice.page();
    auto *picker = new ScreenPicker(title, std::move(choice), parent);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    if (page)
        connect(page, &QObject::destroyed, picker, &QDialog::reject);
    picker->open();
    return picker;
}

QListWidget *ScreenPicker::add_list(const QString &heading, const QStringList &names, const QString &name)
{
    auto *label = new QLabel(heading, this);
    layout()->addWidget(label);
    auto *list = new QListWidget(this);
    list->setObjectName(name);
    // The heading without its mnemonic marker.
    list->setAccessibleName(QString(heading).remove(u'&'));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setTextElideMode(Qt::ElideMiddle);
    label->setBuddy(list);
    for (const QString &source : names) {
        // An item's text is plain text: a window title never renders as
        // markup. The tooltip would, so it is escaped.
        auto *item = new QListWidgetItem(source, list);
        item->setToolTip(PlainText::for_rich_text_widget(source));
    }
    list->setEnabled(!names.isEmpty());
    const int rows = qBound(1, int(names.size()), 6);
    list->setFixedHeight(rows * qMax(list->sizeHintForRow(0), 24) + 2 * list->frameWidth());
    layout()->addWidget(list);
    connect(list, &QListWidget::itemSelectionChanged, this, [this, list] { on_selection_changed(list); });
    // Enter or a double click on a source shares it.
    connect(list, &QListWidget::itemActivated, this, [this, list](QListWidgetItem *item) {
        list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
        accept();
    });
    return list;
}

void ScreenPicker::on_selection_changed(QListWidget *list)
{
    QListWidget *other = list == screen_list ? window_list : screen_list;
    if (other && !list->selectedItems().isEmpty())
        other->clearSelection();
    if (btn_share)
        btn_share->setEnabled(chosen_row(screen_list) >= 0 || chosen_row(window_list) >= 0);
}

int ScreenPicker::chosen_row(const QListWidget *list)
{
    const QList<QListWidgetItem *> items = list ? list->selectedItems() : QList<QListWidgetItem *>();
    return items.isEmpty() ? -1 : list->row(items.first());
}

void ScreenPicker::answer(bool share)
{
    if (m_answered)
        return;
    m_answered = true;
    if (share && chosen_row(screen_list) >= 0)
        m_choice.choose_screen(chosen_row(screen_list));
    else if (share && chosen_row(window_list) >= 0)
        m_choice.choose_window(chosen_row(window_list));
    else
        m_choice.cancel();
}
