#pragma once

#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QVariantAnimation>

#include <optional>

// The gradient action button of the sign-in, sign-up, profile, password and setup screens: white
// semibold text on the accent gradient in a rounded rectangle, optionally with a spinner before the
// text while its action runs.
//
// It never looks disabled by itself: a disabled button is drawn exactly like an enabled one, and it
// dims (to dimmedOpacity) only when setDimmed says so, because each screen has its own rule for
// when it dims. Busy does not disable it either; the screen decides that too.
class PrimaryButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr qreal dimmedOpacity = 0.6;

    explicit PrimaryButton(const QString &text = {}, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The spinner turns while busy and shown.
    bool isSpinning() const { return m_rotation.state() == QAbstractAnimation::Running; }
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }

    void setGradientDirection(GradientDirection direction);
    // Space between the background's edge and the content; 16 × 12 unless set.
    void setPadding(const QMargins &padding);
    void setCornerRadius(qreal radius);
    // Gap between spinner, symbols and text.
    void setSpacing(int spacing);
    // Symbols before and after the text (empty for none), in a box that follows the font unless set.
    void setLeadingSymbol(const QString &name);
    void setTrailingSymbol(const QString &name);
    QString trailingSymbol() const { return m_trailing; }
    void setSymbolBox(int pixels);
    // A shadow under the button; the widget grows by the room the shadow needs.
    void setShadow(const std::optional<Shadow> &shadow);
    // That room around the button, on each edge; layouts that place the button by its visible
    // edge take it off their margins.
    QMargins shadowRoom() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int symbolBox() const;
    int contentWidth() const;
    void syncRotation();

    QVariantAnimation m_rotation;
    KeyboardFocus m_focus{this};
    bool m_busy = false;
    bool m_dimmed = false;
    GradientDirection m_direction = GradientDirection::topLeadingToBottomTrailing;
    QMargins m_padding{16, 12, 16, 12};
    qreal m_radius = 10;
    int m_spacing = 8;
    int m_symbolBox = 0;
    QString m_leading;
    QString m_trailing;
    std::optional<Shadow> m_shadow;
};
