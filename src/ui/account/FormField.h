#pragma once

#include <QWidget>

class FieldEdit;
class PlainLabel;

// One labelled input row of the account forms: a caption above a single-line field in the
// account screens' field style. A secure field shows dots and lets nothing be copied out of it.
// Return in the field does nothing.
class FormField : public QWidget
{
    Q_OBJECT

public:
    FormField(const QString &label, const QString &placeholder, bool isSecure = false, QWidget *parent = nullptr);

    QString label() const;
    void setLabel(const QString &label);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    QString text() const;
    void setText(const QString &text);
    bool isSecure() const { return m_isSecure; }
    FieldEdit *field() const { return m_field; }

signals:
    // After every change of the text, typed or set.
    void textChanged(const QString &text);

private:
    PlainLabel *m_label;
    FieldEdit *m_field;
    bool m_isSecure;
};
