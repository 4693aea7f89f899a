#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

class QVBoxLayout;

// The rounded panel that frames one group of controls of the settings sheet: its content 16 from
// the edge, at the leading edge, across the full width offered. Opaque white with a faint shadow
// in the light appearance, a faint white fill in the dark, a hairline border in both; it follows
// a change of appearance at once.
class SettingsCard : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        QColor fill;
        QColor shadow;
        QColor border;
    };

    static constexpr qreal cornerRadius = 12;
    static constexpr int padding = 16;

    explicit SettingsCard(QWidget *parent = nullptr);

    static Look look(bool dark);
    // The card paints its shadow inside its own rectangle, around the body: neighbours that want
    // the bodies a given distance apart subtract this room.
    static QMargins shadowRoom();
    QRect bodyRect() const;

    // Holds the content, one after another without spacing: give it one layout or widget that
    // sets its own spacing.
    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};
