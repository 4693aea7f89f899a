#pragma once

#include "ui/kit/Fonts.h"
#include "ui/kit/Ink.h"

#include <QWidget>

#include <optional>

// A symbol followed by one line of plain text, in one colour: the labels of the detail header's
// metadata line and its status pill (with padding and a capsule behind), the admin panel's title,
// the success lines of the account sheets.
class SymbolLabel : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setInk(const Ink &ink);
    Ink ink() const { return m_ink; }
    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    void setSymbolBox(int pixels);
    void setSpacing(int pixels);
    void setPadding(const QMargins &padding);
    // A capsule behind everything; none unless set.
    void setCapsule(const std::optional<Ink> &fill);
    std::optional<Ink> capsule() const { return m_capsule; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_symbol;
    QString m_text;
    Ink m_ink = Ink::secondary();
    int m_symbolBox;
    int m_spacing = 4;
    QMargins m_padding;
    std::optional<Ink> m_capsule;
};
