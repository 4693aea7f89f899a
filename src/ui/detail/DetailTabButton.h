#pragma once

#include "ui/kit/AnimatedValue.h"
#include "ui/kit/KeyboardFocus.h"

#include <QAbstractButton>

// One tab of the detail view's tab bar: symbol and title over a 2-point underline that shows the
// accent gradient while the tab is selected. The underline keeps its room when unselected, so
// selecting a tab never changes its height.
class DetailTabButton : public QAbstractButton
{
    Q_OBJECT

public:
    DetailTabButton(const QString &title, const QString &icon, bool isSelected, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    // The look follows with the given animation (none: at once).
    void setSelected(bool selected, const Animation &animation = {});
    QString icon() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_selected;
    // 0 unselected, 1 selected; drives the colours and the underline.
    AnimatedValue m_selection;
    KeyboardFocus m_focus{this};
};
