#include "gui/calls/MediaAnswersEditor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

MediaAnswersEditor::MediaAnswersEditor(const QString &account_id, QWidget *parent)
    : QWidget(parent)
    , m_account_id(account_id)
{
    setObjectName(QStringLiteral("media_answers"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (MediaKind kind : MediaAnswers::KINDS) {
        auto *box = new QComboBox(this);
        box->setObjectName(MediaAnswers::key_word(kind) + QStringLiteral("_answer"));
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(10);
        QString label;
        switch (kind) {
        case MediaKind::Camera:
            label = tr("Camera");
            break;
        case MediaKind::Microphone:
            label = tr("Microphone");
            break;
        case MediaKind::Screen:
            label = tr("Screen sharing");
            break;
        }
        if (kind == MediaKind::Screen) {
            box->addItem(tr("Ask each time"), int(MediaAnswers::Answer::Ask));
            box->addItem(tr("Never"), int(MediaAnswers::Answer::Deny));
        } else {
            box->addItem(tr("Ask"), int(MediaAnswers::Answer::Ask));
            box->addItem(tr("Allow"), int(MediaAnswers::Answer::Allow));
            box->addItem(tr("Don't allow"), int(MediaAnswers::Answer::Deny));
        }
        box->setAccessibleName(label);
        form->addRow(label, box);
        if (auto *caption = qobject_cast<QLabel *>(form->labelForField(box)))
            caption->setBuddy(box);
        m_boxes.insert(kind, box);
        show_answer(kind);
        connect(box, &QComboBox::activated, this, [this, kind, box](int index) {
            MediaAnswers::set_answer(m_account_id, kind, MediaAnswers::Answer(box->itemData(index).toInt()));
        });
    }
    connect(MediaAnswers::instance(), &MediaAnswers::changed, this,
            [this](const QString &account_id, MediaKind kind) {
                if (account_id == m_account_id)
                    show_answer(kind);
            });
}

void MediaAnswersEditor::show_answer(MediaKind kind)
{
    QComboBox *box = m_boxes.value(kind);
    const int index = box->findData(int(MediaAnswers::answer(m_account_id, kind)));
    box->setCurrentIndex(qMax(0, index));
}
