/*
 * Puts a caption over a FieldEdit and passes the field's text, placeholder and caption through
 * plain getters and setters. The field's textChanged is re-sent as the widget's own signal, and
 * the widget hands its focus to the field, so callers treat the pair as one input.
 */
#include "ui/account/FormField.h"

#include "ui/kit/FieldEdit.h"
#include "ui/kit/PlainLabel.h"

#include <QVBoxLayout>

FormField::FormField(const QString &label, const QString &placeholder, bool isSecure, QWidget *parent)
    : QWidget(parent),
      m_label(new PlainLabel(label, TextStyle::caption, this)),
      m_field(new FieldEdit(this)),
      m_isSecure(isSecure)
{
    m_label->setInk(Ink::secondary());
    m_field->setPlaceholderText(placeholder);
    if (isSecure)
        m_field->setEchoMode(QLineEdit::Password);
    connect(m_field, &QLineEdit::textChanged, this, &FormField::textChanged);
    // Focusing the FormField, by setFocus or through a tab order, puts the cursor in the field.
    setFocusProxy(m_field);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(m_label, 0, Qt::AlignLeft);
    layout->addWidget(m_field);
}

QString FormField::label() const
{
    return m_label->text();
}

void FormField::setLabel(const QString &label)
{
    m_label->setText(label);
}

QString FormField::placeholder() const
{
    return m_field->placeholderText();
}

void FormField::setPlaceholder(const QString &placeholder)
{
    m_field->setPlaceholderText(placeholder);
}

QString FormField::text() const
{
    return m_field->text();
}

void FormField::setText(const QString &text)
{
    m_field->setText(text);
}
