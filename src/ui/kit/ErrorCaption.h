#pragma once

#include "ui/kit/PlainLabel.h"

// The red caption of a form that tells why its last attempt failed: the message as it stands, in
// the caption font, wrapping where it must, and hidden while there is none.
class ErrorCaption : public PlainLabel
{
    Q_OBJECT

public:
    explicit ErrorCaption(QWidget *parent = nullptr);

    // Shows the message; an empty one hides the caption.
    void setMessage(const QString &message);
};
