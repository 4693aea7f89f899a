#pragma once

#include "ui/kit/Fonts.h"
#include "ui/kit/Ink.h"

#include <QLabel>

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

    // Rich text is never allowed here.
    void setTextFormat(Qt::TextFormat) = delete;

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyInk();

    Ink m_ink = Ink::primary();
    Qt::TextElideMode m_elide = Qt::ElideNone;
    bool m_applying = false;
};
