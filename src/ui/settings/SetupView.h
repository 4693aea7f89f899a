#pragma once

#include <QDialog>

class PlainLabel;

// The first-run setup wizard. For now its title and a close button: closing it in any way ends the
// first-run setup, as the window decides.
class SetupView : public QDialog
{
    Q_OBJECT

public:
    explicit SetupView(QWidget *parent = nullptr);

    void retranslate();

private:
    PlainLabel *m_title;
};
