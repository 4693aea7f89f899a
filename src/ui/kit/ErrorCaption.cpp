/*
 * A red caption label, hidden from construction until setMessage gives it text.
 */
#include "ui/kit/ErrorCaption.h"

ErrorCaption::ErrorCaption(QWidget *parent) : PlainLabel(parent)
{
    setTextStyle(TextStyle::caption);
    setInk(Ink::system(SystemColor::red));
    setWrapAnywhere(true);
    hide();
}

void ErrorCaption::setMessage(const QString &message)
{
    setText(message);
    setVisible(!message.isEmpty());
}
