/*
 * Builds an empty state as a column: a BadgeView circle with its symbol on top, then a title label
 * and a hint label in an inner layout. The texts come from the two stored functions and reach the
 * labels only in retranslate, which the constructor hands to Retranslate::bind.
 */
#include "ui/kit/EmptyStateView.h"

#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Symbols.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kTextSpacing = 4;

// Fixed to the badge's diameter, so the layout cannot stretch the circle into an oval. It is
// filled with the badge's fill ink, and the symbol is painted on it in secondary ink.
class BadgeView : public QWidget
{
public:
    BadgeView(const EmptyStateView::Badge &badge, QWidget *parent) : QWidget(parent), m_badge(badge)
    {
        setFixedSize(badge.diameter, badge.diameter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_badge.fill.resolve(palette()));
        p.drawEllipse(QRectF(rect()));
        // The symbol's box comes from symbolSize through Symbols::boxFor and is centred on the
        // circle, whatever its diameter.
        const int box = Symbols::boxFor(m_badge.symbolSize);
        QRectF symbol(0, 0, box, box);
        symbol.moveCenter(QRectF(rect()).center());
        Symbols::paint(p, symbol, m_badge.symbol, Ink::secondary().resolve(palette()));
    }

private:
    EmptyStateView::Badge m_badge;
};
}

EmptyStateView::EmptyStateView(const Badge &badge, int spacing, std::function<QString()> title,
                               std::function<QString()> hint, QWidget *parent)
    : QWidget(parent),
      m_titleText(std::move(title)),
      m_hintText(std::move(hint)),
      m_title(new PlainLabel),
      m_hint(new PlainLabel)
{
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_title->setTextStyle(TextStyle::subheadline, QFont::Medium);
    m_title->setInk(Ink::secondary());
    m_title->setAlignment(Qt::AlignHCenter);
    m_hint->setObjectName(QStringLiteral("emptyHint"));
    m_hint->setTextStyle(TextStyle::caption);
    m_hint->setInk(Ink::tertiary());
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    // Title and hint sit kTextSpacing apart, while the caller's spacing separates the badge from
    // this block of text.
    texts->setSpacing(kTextSpacing);
    texts->addWidget(m_title);
    texts->addWidget(m_hint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // AlignHCenter keeps the fixed-size badge centred instead of at the left of the column.
    layout->addWidget(new BadgeView(badge, this), 0, Qt::AlignHCenter);
    layout->addLayout(texts);

    Retranslate::bind(this);
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::hint() const
{
    // A hidden hint reads as empty, which matches what the user sees.
    return m_hint->isHidden() ? QString() : m_hint->text();
}

void EmptyStateView::retranslate()
{
    m_title->setText(m_titleText());
    const QString hint = m_hintText();
    m_hint->setText(hint);
    // An empty hint hides its label, so it takes no space and adds no gap under the title.
    m_hint->setVisible(!hint.isEmpty());
}
