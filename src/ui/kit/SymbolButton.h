#pragma once

#include "ui/kit/Ink.h"
#include "ui/kit/KeyboardFocus.h"

#include <QAbstractButton>

#include <optional>

// A plain button that is just a symbol, optionally on a filled circle: the skip, edit, remove,
// clear and refresh buttons, and the close button of every sheet. No bezel, no hover look; it
// darkens while pressed and never greys out when disabled. Tab reaches it, a click does not focus
// it, and Space or Return press it.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    SymbolButton(const QString &symbol, int symbolBox, const Ink &ink = Ink::secondary(), QWidget *parent = nullptr);

    // The close button at the end of a sheet's header: "xmark" in the secondary style on a circle
    // of the quaternary style at 0.5; 28 across, or 24 on the small sheets.
    static SymbolButton *sheetClose(QWidget *parent = nullptr, bool small = false);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setInk(const Ink &ink);
    // A circle behind the symbol, filling the button's frame.
    void setCircle(const std::optional<Ink> &fill);
    // The button's square frame; the symbol box unless set.
    void setFrameSize(int pixels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void placeRingOutside();
    QString m_symbol;
    KeyboardFocus m_focus{this};
    int m_symbolBox;
    int m_frame = 0;
    Ink m_ink;
    std::optional<Ink> m_circle;
};
