#pragma once

#include <QDialog>

class PlainLabel;

// The account sheet. For now its title and a close button.
class AccountView : public QDialog
{
    Q_OBJECT

public:
    explicit AccountView(QWidget *parent = nullptr);

    void retranslate();

private:
    PlainLabel *m_title;
};
