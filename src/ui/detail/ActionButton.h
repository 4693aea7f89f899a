#pragma once

#include "ui/kit/KeyboardFocus.h"

#include <QAbstractButton>

class HoverTracker;

enum class ActionButtonStyle { accent, secondary };

inline size_t qHash(ActionButtonStyle style, size_t seed = 0) noexcept
{
    return qHash(int(style), seed);
}

// The compact labelled buttons of the detail header: symbol and text on a rounded rectangle,
// the accent gradient for the main actions, a grey fill for the others. Both brighten or darken
// a little under the pointer.
class ActionButton : public QAbstractButton
{
    Q_OBJECT

public:
    ActionButton(const QString &title, const QString &icon, ActionButtonStyle style, QWidget *parent = nullptr);

    ActionButtonStyle style() const { return m_style; }
    QString icon() const { return m_icon; }
    bool isHovered() const;

    // The fill behind the label: the accent gradient at full strength or 0.9 under the pointer;
    // the system secondary colour at 0.1, or 0.15 under the pointer.
    static qreal backgroundOpacity(ActionButtonStyle style, bool hovered);
    static QColor foreground(ActionButtonStyle style, const QPalette &palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_icon;
    ActionButtonStyle m_style;
    HoverTracker *m_hover;
    KeyboardFocus m_focus{this};
};
