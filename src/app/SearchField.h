#pragma once

#include <QWidget>

class KeyboardFocus;
class QLineEdit;
class SymbolButton;

// The sidebar's search field: a magnifying glass, a plain text field and, while there is text, a
// clear button, on the translucent material in a rounded rectangle, with a ring just inside its
// edge while the field has the focus.
class SearchField : public QWidget
{
    Q_OBJECT

public:
    explicit SearchField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    SymbolButton *clearButton() const { return m_clear; }

    void retranslate();

signals:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void styleEdit();

    QLineEdit *m_edit;
    SymbolButton *m_clear;
    KeyboardFocus *m_focus;
};
