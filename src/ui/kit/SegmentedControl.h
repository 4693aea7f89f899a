#pragma once

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

class AnimatedValue;
class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

// A row of segments of which at most one is selected: the segmented pickers of the screens, and
// with the accent look the two-segment language switcher. Each segment is a checkable button in
// one button group, so the keyboard and assistive technology reach every segment: Tab stops at
// each, and the arrows move to the neighbours and choose them.
//
// The control only shows a choice: a click selects the segment and reports it through activated
// (also when it was selected already), and the owner stores the value. setCurrentIndex(-1) shows
// no segment selected, as for a stored value that none of the segments stands for.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    enum class Look {
        // The platform's segmented picker: equal segments across the offered width, the chosen one
        // raised on a faint track.
        picker,
        // Fixed 40 × 28 segments in caption bold; the chosen one white on the accent gradient.
        accent,
    };

    static constexpr int highlightMs = 200;

    explicit SegmentedControl(const QStringList &texts = {}, Look look = Look::picker, QWidget *parent = nullptr);

    Look look() const { return m_look; }
    int count() const { return int(m_buttons.size()); }
    // The segments' texts; replacing them (for a new interface language) keeps the selection while
    // its index still exists. Give the screen's own texts only: an "&" would make a mnemonic.
    void setTexts(const QStringList &texts);
    QStringList texts() const;
    QAbstractButton *button(int index) const;
    // The segments' buttons, leading to trailing: for placing them in the Tab order.
    QList<QWidget *> segments() const;

    // -1 while no segment is selected.
    int currentIndex() const { return m_current; }
    // Shows index at once, without an animation and without activated; -1 (or any index out of
    // range) selects none. The index already shown changes nothing, not even a running fade.
    void setCurrentIndex(int index);

    // How much of the highlight a segment shows, from 0 to 1, while it fades in or out.
    qreal highlight(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user chose the segment at index (a click, or Space on the focused segment).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class SegmentButton;

    void chosen(int index);
    void select(int index, bool animated);
    QSize segmentSize() const;
    void paintPicker(QPainter &painter);
    void paintAccent(QPainter &painter);
    // What lies under an accent segment: the gradient while chosen, else the track.
    QList<QColor> segmentFill(int index) const;
    // What a picker's ring lies on and beside, wherever it is.
    QList<QColor> pickerColours() const;

    Look m_look;
    int m_current = -1;
    QButtonGroup *m_group;
    QHBoxLayout *m_layout;
    QList<QAbstractButton *> m_buttons;
    QList<AnimatedValue *> m_highlights;
};
