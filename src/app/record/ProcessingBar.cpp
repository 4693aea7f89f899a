/*
 * A fixed-size capsule showing a spinner and the status text in one row, with the layout margins
 * setting its padding. Each paint fills the capsule with the theme's material and strokes a thin
 * white line inside its edge. That line is fainter in dark appearance.
 */
#include "app/record/ProcessingBar.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

ProcessingBar::ProcessingBar(QWidget *parent)
    : QWidget(parent), m_spinner(new Spinner(this)), m_label(new PlainLabel(this))
{
    // The Fixed policy makes the capsule take its layout's size hint, so its width follows the
    // length of the status text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_label->setFont(Fonts::system(12, QFont::Medium));
    m_label->setInk(Ink::secondary());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(10);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
}

qreal ProcessingBar::borderOpacity(bool dark)
{
    return dark ? 0.08 : 0.15;
}

void ProcessingBar::setStatus(const QString &status)
{
    m_label->setText(status);
}

QString ProcessingBar::status() const
{
    return m_label->text();
}

void ProcessingBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box(rect());
    Paint::fillCapsule(p, box, Theme::material(palette()));
    // The 0.5-wide stroke stays inside the capsule's edge, so it is not clipped by the widget's
    // bounds.
    Paint::strokeCapsuleInside(p, box, 0.5, Theme::withOpacity(Qt::white, borderOpacity(Theme::isDark(palette()))));
}
