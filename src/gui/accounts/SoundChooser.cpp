#include "gui/accounts/SoundChooser.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "resources/PlainText.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyle>

SoundChooser::SoundChooser(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sound_chooser"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    selector = new QComboBox(this);
    selector->setObjectName(QStringLiteral("sound_selector"));
    selector->setToolTip(tr("Sound of this account's notifications"));
    selector->setAccessibleName(selector->toolTip());
    selector->addItem(tr("Default sound"), NotificationSound::kindName(NotificationSound::Kind::Default));
    selector->addItem(tr("No sound"), NotificationSound::kindName(NotificationSound::Kind::None));
    selector->addItem(tr("Sound file"), NotificationSound::kindName(NotificationSound::Kind::File));
    file = new QPushButton(this);
    file->setObjectName(QStringLiteral("sound_file"));
    file->setToolTip(tr("Choose the sound file"));
    file->setAccessibleName(file->toolTip());
    // Neither the translated kinds nor the file's name decide the card's
    // width.
    selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    selector->setMinimumContentsLength(8);
    file->setSizePolicy(QSizePolicy::Ignored, file->sizePolicy().verticalPolicy());
    file->installEventFilter(this);
    row->addWidget(selector, 1);
    row->addWidget(file, 1);
    _show();
    connect(selector, &QComboBox::activated, this, &SoundChooser::_on_kind_chosen);
    connect(file, &QPushButton::clicked, this, &SoundChooser::_choose_file);
}

void SoundChooser::setValue(const NotificationSound &sound)
{
    m_sound = sound;
    _show();
}

void SoundChooser::_show()
{
    const QSignalBlocker blocker(selector);
    selector->setCurrentIndex(qMax(0, selector->findData(NotificationSound::kindName(m_sound.kind))));
    const bool withFile = m_sound.kind == NotificationSound::Kind::File;
    file->setVisible(withFile);
    m_file_name = m_sound.file.isEmpty() ? tr("Choose…") : QFileInfo(m_sound.file).fileName();
    _fit_file_name();
    if (withFile && !m_sound.file.isEmpty())
        file->setToolTip(PlainText::for_rich_text_widget(m_sound.file));
}

void SoundChooser::_fit_file_name()
{
    const int room = file->width() - 2 * file->style()->pixelMetric(QStyle::PM_ButtonMargin)
        - 2 * file->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QString shown
        = room > 0 ? file->fontMetrics().elidedText(m_file_name, Qt::ElideMiddle, room) : m_file_name;
    // A file name is outside text; a button shows it as typed, "&" included.
    file->setText(PlainText::for_mnemonic_widget(shown));
    file->setAccessibleName(m_sound.file.isEmpty()
                                ? tr("Choose the sound file")
                                : tr("Sound file: {}").replace(QStringLiteral("{}"), m_file_name));
}

bool SoundChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == file && event->type() == QEvent::Resize)
        _fit_file_name();
    return QWidget::eventFilter(watched, event);
}

void SoundChooser::_on_kind_chosen(int index)
{
    const NotificationSound::Kind kind
        = NotificationSound::kindFromName(selector->itemData(index).toString());
    if (kind == NotificationSound::Kind::File && m_sound.file.isEmpty()) {
        // No file, no file sound: until one is chosen the earlier choice stays.
        _show();
        _choose_file();
        return;
    }
    m_sound.kind = kind;
    _show();
    emit edited(m_sound);
}

void SoundChooser::_choose_file()
{
    QFileDialog::Options options;
    if (SettingsManager::get(SettingsKeys::SYSTEM_DONT_USE_NATIVE_DIALOG, false).toBool())
        options |= QFileDialog::DontUseNativeDialog;
    // The folder of the file in use, else the music folder, else home: a
    // folder that is not there would open the dialog nowhere.
    QString folder = QDir::homePath();
    for (const QString &candidate :
         {m_sound.file.isEmpty() ? QString() : QFileInfo(m_sound.file).absolutePath(),
          QStandardPaths::writableLocation(QStandardPaths::MusicLocation)}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
            folder = candidate;
            break;
        }
    }
    // Opened without a loop of its own: the card (and the window) keeps
    // running while the user looks for a file.
    auto *dialog = new QFileDialog(this, tr("Select sound file"), folder,
                                   tr("Sounds (*.oga *.ogg *.wav *.flac *.mp3)"));
    dialog->setObjectName(QStringLiteral("sound_file_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOptions(options);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &chosen) {
        if (chosen.isEmpty())
            return;
        m_sound.kind = NotificationSound::Kind::File;
        m_sound.file = chosen;
        _show();
        emit edited(m_sound);
    });
    dialog->open();
}
