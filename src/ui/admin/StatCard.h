#pragma once

#include "ui/admin/AdminCard.h"
#include "ui/kit/Ink.h"

class PlainLabel;
class SymbolLabel;

// One tile of the admin panel: a tinted symbol over a counter and its caption, on a card. The
// tiles of a row share its width equally.
class StatCard : public AdminCard
{
    Q_OBJECT

public:
    StatCard(const QString &title, const QString &value, const QString &icon, const Ink &color,
             QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setValue(const QString &value);
    QString value() const;
    QString icon() const;

private:
    SymbolLabel *m_icon;
    PlainLabel *m_value;
    PlainLabel *m_title;
};
