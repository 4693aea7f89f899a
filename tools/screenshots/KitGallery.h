#pragma once

#include <QWidget>

class PlainLabel;
class PrimaryButton;
class FieldEdit;
class QCheckBox;

// One page that shows every piece of the UI kit, for looking at it in light and dark.
class KitGallery : public QWidget
{
    Q_OBJECT

public:
    explicit KitGallery(QWidget *parent = nullptr);

    void retranslate();

private:
    QList<PrimaryButton *> m_buttons;
    QList<PlainLabel *> m_samples;
    FieldEdit *m_email = nullptr;
    FieldEdit *m_name = nullptr;
    PlainLabel *m_error = nullptr;
    QCheckBox *m_toggle = nullptr;
    QCheckBox *m_toggleOff = nullptr;
};
