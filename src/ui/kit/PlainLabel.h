#pragma once

#include "ui/kit/Fonts.h"
#include "ui/kit/Ink.h"

#include <QLabel>

class QTextLayout;

// The label for every text on screen. Always plain text: a title, a name or a server message
// that looks like HTML is shown as it stands. Its colour is an Ink, so it follows light and dark.
class PlainLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, TextStyle style = TextStyle::body, QWidget *parent = nullptr);

    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    void setInk(const Ink &ink);
    Ink ink() const { return m_ink; }
    // A single line cut off with "…" where it does not fit (at the end, or in the middle for paths).
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_elide; }
    // Wraps at word boundaries and also inside a word too long for a line (a long e-mail
    // address), which plain word wrap would let run past the edge. Turns word wrap on.
    void setWrapAnywhere(bool on);
    bool wrapsAnywhere() const { return m_wrapAnywhere; }

    // Rich text is never allowed here.
    void setTextFormat(Qt::TextFormat) = delete;

    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyInk();
    // The text laid out for a content width; returns its height.
    qreal layOut(QTextLayout &layout, qreal width) const;

    Ink m_ink = Ink::primary();
    Qt::TextElideMode m_elide = Qt::ElideNone;
    bool m_applying = false;
    bool m_wrapAnywhere = false;
};
