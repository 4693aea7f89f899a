/*
 * Builds the sidebar's empty-list placeholder: a painted badge and two labels centred in the
 * available height. The labels' texts come only from retranslate, which picks the title from the
 * searching flag and hides the subtitle while searching. setSearching calls retranslate only when
 * the flag actually changes.
 */
#include "app/EmptyStateView.h"

#include "model/L10n.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
// Side of the square badge in pixels; the circle fills the whole widget.
constexpr int kBadge = 80;
constexpr int kSymbolFont = 30;

// A faint purple circle with the crossed-out waveform.
class Badge : public QWidget
{
public:
    explicit Badge(QWidget *parent) : QWidget(parent) { setFixedSize(kBadge, kBadge); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::accentPurple(), 0.08));
        p.drawEllipse(rect());
        // The symbol is drawn in a square box sized for the symbol font and centred on the circle,
        // so it stays in the middle at any badge size.
        const int box = Symbols::boxFor(kSymbolFont);
        QRectF symbol(0, 0, box, box);
        symbol.moveCenter(QRectF(rect()).center());
        Symbols::paint(p, symbol, QStringLiteral("waveform.slash"), Ink::secondary().resolve(palette()));
    }
};
}

EmptyStateView::EmptyStateView(QWidget *parent)
    : QWidget(parent), m_title(new PlainLabel(this)), m_subtitle(new PlainLabel(this))
{
    m_title->setTextStyle(TextStyle::subheadline, QFont::Medium);
    m_title->setInk(Ink::secondary());
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle->setTextStyle(TextStyle::caption);
    m_subtitle->setInk(Ink::tertiary());
    m_subtitle->setAlignment(Qt::AlignCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The stretches above and below split the spare height equally, which keeps the badge and
    // texts in the vertical middle.
    layout->addStretch();
    layout->addWidget(new Badge(this), 0, Qt::AlignHCenter);
    layout->addLayout(texts);
    layout->addStretch();
    Retranslate::bind(this);
}

void EmptyStateView::setSearching(bool searching)
{
    // An unchanged flag returns early, so the labels are not set again.
    if (searching == m_searching)
        return;
    m_searching = searching;
    retranslate();
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::subtitle() const
{
    // The subtitle label keeps its text while hidden, so the hidden state is checked and reported
    // as empty to match what is shown.
    return m_subtitle->isHidden() ? QString() : m_subtitle->text();
}

void EmptyStateView::retranslate()
{
    m_title->setText(m_searching ? L10n::noResults() : L10n::noRecordingsYet());
    m_subtitle->setText(L10n::noRecordingsSubtitle());
    // While searching, only the title shows.
    m_subtitle->setVisible(!m_searching);
}
