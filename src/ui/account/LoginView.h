#pragma once

#include <QWidget>

// The sign-in screen the window shows while nobody is signed in. For now the application's icon
// and name; it sets its own minimum size.
class LoginView : public QWidget
{
    Q_OBJECT

public:
    explicit LoginView(QWidget *parent = nullptr);
};
