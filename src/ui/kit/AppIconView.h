#pragma once

#include "ui/kit/SymbolHalo.h"

// The application's icon at a fixed size, fitted and kept in proportion; without an icon, a
// symbol halo in its place. Used by the sign-in screen and the setup wizard's welcome.
class AppIconView : public QWidget
{
    Q_OBJECT

public:
    AppIconView(int iconSize, const SymbolHalo::Look &fallback, QWidget *parent = nullptr);

    static bool hasIcon();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_iconSize;
    SymbolHalo::Look m_fallback;
};
