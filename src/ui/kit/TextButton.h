#pragma once

#include "ui/kit/Fonts.h"
#include "ui/kit/Ink.h"
#include "ui/kit/KeyboardFocus.h"

#include <QAbstractButton>

#include <optional>

// A plain button that is just its text in a font and an ink, like a link ("Sign Up" under the
// sign-in form). No bezel, no hover look; it dims while pressed and never greys out when
// disabled. Give it the screen's own texts only: an "&" would make a keyboard mnemonic.
class TextButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TextButton(const QString &text = {}, QWidget *parent = nullptr);

    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    void setInk(const Ink &ink);
    Ink ink() const { return m_ink; }
    // A symbol before the text, in the same ink, sized for the font; none unless set.
    void setLeadingSymbol(const QString &name, int spacing);
    QString leadingSymbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int symbolBox() const;
    int contentWidth() const;

    Ink m_ink = Ink::primary();
    QString m_symbol;
    int m_symbolSpacing = 0;
    KeyboardFocus m_focus{this};
};
