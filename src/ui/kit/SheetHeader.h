#pragma once

#include "ui/kit/Fonts.h"

#include <QWidget>

class PlainLabel;
class SymbolButton;

// The header row of a sheet: its title at the leading end, the close button at the trailing end.
// The sheet gives the title's style and the padding around the row, and connects the button.
class SheetHeader : public QWidget
{
    Q_OBJECT

public:
    SheetHeader(TextStyle titleStyle, const QMargins &padding, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    SymbolButton *closeButton() const { return m_close; }

private:
    PlainLabel *m_title;
    SymbolButton *m_close;
};
