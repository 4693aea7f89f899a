#pragma once

#include <QDialog>

#include <functional>

class PlainLabel;

// A sheet whose screen is not built yet: its title and a close button.
class PlaceholderSheet : public QDialog
{
    Q_OBJECT

public:
    PlaceholderSheet(std::function<QString()> title, QWidget *parent);

    void retranslate();

private:
    std::function<QString()> m_titleText;
    PlainLabel *m_title;
};
