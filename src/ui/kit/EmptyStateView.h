#pragma once

#include "ui/kit/Ink.h"

#include <QWidget>

#include <functional>

class PlainLabel;

// An empty list or tab: a symbol on a tinted circle over a title and a hint, centred. The texts
// are read again whenever the interface language changes, and on retranslate(); an empty hint
// is hidden.
class EmptyStateView : public QWidget
{
    Q_OBJECT

public:
    struct Badge
    {
        QString symbol;
        int diameter = 72;
        Ink fill = Ink::fixed(Qt::transparent);
        // "the system font at size N"
        int symbolSize = 28;
    };

    EmptyStateView(const Badge &badge, int spacing, std::function<QString()> title, std::function<QString()> hint,
                   QWidget *parent = nullptr);

    QString title() const;
    QString hint() const;

    void retranslate();

private:
    std::function<QString()> m_titleText;
    std::function<QString()> m_hintText;
    PlainLabel *m_title;
    PlainLabel *m_hint;
};
