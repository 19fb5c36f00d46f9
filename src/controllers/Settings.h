#pragma once

// The settings panel shown in place of the account container. Its pages come
// with the settings dialog; for now it offers the way back.

#include <QWidget>

class MainWindow;
class QPushButton;

class Settings final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Settings)

public:
    explicit Settings(MainWindow *window);

    void open_about();

    QPushButton *btn_back = nullptr;
};
