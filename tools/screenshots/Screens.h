#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

// One screen to photograph: its file name stem, the window size and a factory that builds it fresh.
// The factory runs after the appearance and the interface language of the shot are set. When
// given, open runs once the screen has come to rest, to open a menu for example; menus are
// windows of their own, so such a shot is taken from the screen rather than from the widget.
struct Screen
{
    QString name;
    QSize size;
    std::function<QWidget *()> make;
    std::function<void(QWidget *)> open = {};
};

// Every screen the screenshots show. Add a screen with one more entry in Screens.cpp.
std::vector<Screen> screens();
