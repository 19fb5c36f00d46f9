#include "controllers/Settings.h"

#include "controllers/MainWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Settings::Settings(MainWindow *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("Settings"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout();
    btn_back = new QPushButton(tr("Back"), this);
    btn_back->setObjectName(QStringLiteral("btn_back"));
    auto *title = new QLabel(tr("Settings"), this);
    title->setObjectName(QStringLiteral("settings_title"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    header->addWidget(btn_back);
    header->addWidget(title, 1);
    layout->addLayout(header);
    layout->addStretch(1);
    connect(btn_back, &QPushButton::clicked, window, &MainWindow::close_settings);
}

void Settings::open_about() { }
