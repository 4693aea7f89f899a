#include "ui/settings/StepArea.h"

#include "ui/kit/Motion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <cmath>

StepArea::StepArea(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&m_progress, &AnimatedValue::valueChanged, this, &StepArea::place);
    // The spring ends exactly on 1; on its way it passes 1 without resting there.
    connect(&m_progress, &AnimatedValue::valueChanged, this, [this](qreal value) {
        if (value == 1.0)
            finish();
    });
}

void StepArea::addPage(QWidget *page)
{
    page->setParent(this);
    page->hide();
    m_pages.append(page);
    if (m_current < 0)
        setCurrent(0, false);
    updateGeometry();
}

void StepArea::setCurrent(int index, bool animated)
{
    if (index < 0 || index >= count() || index == m_current)
        return;
    // A change while another runs lets the page that was leaving go at once.
    if (m_leaving) {
        setOpacity(m_leaving, 1);
        m_leaving->hide();
    }
    m_leaving = animated && m_current >= 0 ? m_pages[m_current] : nullptr;
    if (!animated && m_current >= 0)
        m_pages[m_current]->hide();
    m_current = index;
    m_pages[index]->show();
    if (m_leaving) {
        m_progress.setValue(0);
        m_progress.animateTo(1, Motion::spring<400, 850>());
    } else {
        m_progress.setValue(1);
    }
    place();
}

QSize StepArea::sizeHint() const
{
    QSize size;
    for (const QWidget *page : m_pages)
        size = size.expandedTo(page->sizeHint());
    return size;
}

QSize StepArea::minimumSizeHint() const
{
    return {0, 0};
}

int StepArea::heightForWidth(int width) const
{
    int height = 0;
    for (const QWidget *page : m_pages)
        height = qMax(height, pageHeight(page, width));
    return height;
}

int StepArea::pageHeight(const QWidget *page, int width)
{
    const int forWidth = page->hasHeightForWidth() ? page->heightForWidth(width) : -1;
    return forWidth > 0 ? forWidth : page->sizeHint().height();
}

bool StepArea::event(QEvent *event)
{
    // A page whose content changed asks its parent for a new layout: it is placed anew at its
    // new height, and the sheet is asked for the room the tallest page now needs.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void StepArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void StepArea::place()
{
    const qreal t = m_progress.value();
    const auto put = [this](QWidget *page, qreal shift) {
        // Each page as wide as the area and as high as it wants, centred vertically: a page
        // squeezed below that would cut its pictures and texts.
        const int height = pageHeight(page, width());
        page->setGeometry(int(std::lround(shift * width())), (this->height() - height) / 2, width(), height);
    };
    if (m_current >= 0) {
        put(m_pages[m_current], 1 - t);
        setOpacity(m_pages[m_current], t);
    }
    if (m_leaving) {
        put(m_leaving, -t);
        setOpacity(m_leaving, 1 - t);
    }
}

void StepArea::finish()
{
    if (m_leaving) {
        setOpacity(m_leaving, 1);
        m_leaving->hide();
        m_leaving = nullptr;
    }
    if (m_current >= 0)
        setOpacity(m_pages[m_current], 1);
}

void StepArea::setOpacity(QWidget *page, qreal opacity)
{
    // The effect only while a page is see-through: it costs on every paint.
    if (opacity >= 1) {
        page->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}
