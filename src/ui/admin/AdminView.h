#pragma once

#include <QDialog>

class PlainLabel;

// The administrators' sheet. For now its title and a close button.
class AdminView : public QDialog
{
    Q_OBJECT

public:
    explicit AdminView(QWidget *parent = nullptr);

    void retranslate();

private:
    PlainLabel *m_title;
};
