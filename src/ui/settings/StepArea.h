#pragma once

#include "ui/kit/AnimatedValue.h"

#include <QList>
#include <QPointer>
#include <QWidget>

// Shows one of its pages, centred. Changing the page slides the new one in from the trailing edge
// while it fades in, and the old one out towards the leading edge while it fades out, whichever
// way the index moves. A page stands at the height its content asks for, and is placed again
// whenever that changes (new texts, another language, a part appearing).
class StepArea : public QWidget
{
    Q_OBJECT

public:
    explicit StepArea(QWidget *parent = nullptr);

    void addPage(QWidget *page);
    int count() const { return int(m_pages.size()); }
    QWidget *page(int index) const { return m_pages.value(index); }
    int current() const { return m_current; }
    void setCurrent(int index, bool animated = true);
    bool isAnimating() const { return m_progress.isAnimating(); }
    // The page on its way out, while a change runs.
    QWidget *leaving() const { return m_leaving; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // As high as the tallest page at that width: the space around gives way before a page does.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    static int pageHeight(const QWidget *page, int width);
    void finish();
    static void setOpacity(QWidget *page, qreal opacity);

    QList<QWidget *> m_pages;
    int m_current = -1;
    QPointer<QWidget> m_leaving;
    // From 0 (the old page in place) to 1 (the new one).
    AnimatedValue m_progress{1};
};
