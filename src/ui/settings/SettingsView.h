#pragma once

#include <QDialog>

class PlainLabel;

// The settings sheet. For now its title and a close button.
class SettingsView : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsView(QWidget *parent = nullptr);

    void retranslate();

private:
    PlainLabel *m_title;
};
