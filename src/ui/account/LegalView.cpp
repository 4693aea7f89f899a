/*
 * Shows the three legal documents in one sheet, with a row of tabs above a scrolling column. Each
 * TabButton is an exclusive checkable button whose selection animates through an AnimatedValue. A
 * click calls select, which records the section and rebuilds the column through showDocument.
 * showDocument loads the selected document in the current language, turns its blocks into labels
 * with documentWidget and swaps the scroll area's content. retranslate renames the header and tabs
 * and rebuilds the document, so a language switch also reloads the text.
 */
#include "ui/account/LegalView.h"

#include "model/L10n.h"
#include "ui/account/LegalDocument.h"
#include "ui/kit/AnimatedValue.h"
#include "ui/kit/ColumnScrollArea.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/ScreenRoom.h"
#include "ui/kit/SheetHeader.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tab metrics in pixels: the padding above the symbol and below the title, the gap between them,
// the title's font size and the corner radius of the selected background.
constexpr int kTabPadY = 8;
constexpr int kTabSpacing = 4;
constexpr int kTabTitlePixels = 10;
constexpr qreal kTabRadius = 8;

// One tab: its symbol over its one-line title, drawn in the accent purple on a tinted rounded
// background while selected, in the secondary colour on nothing otherwise.
class TabButton : public QAbstractButton
{
public:
    TabButton(const QString &icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon), m_focus(this)
    {
        setFont(Fonts::system(kTabTitlePixels));
        // The row shares its width equally, whatever the titles need.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Auto-exclusive buttons with the same parent act as one group, so checking one tab
        // unchecks the others.
        setCheckable(true);
        setAutoExclusive(true);
        // Focus comes from Tab only; a click does not take it.
        setFocusPolicy(Qt::TabFocus);
        // Every toggle, whether by click or by exclusivity, animates the selection between 0 and 1
        // over 200 ms, and each step repaints.
        connect(&m_selection, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
        connect(this, &QAbstractButton::toggled, this,
                [this](bool on) { m_selection.animateTo(on ? 1 : 0, Motion::easeInOut(200)); });
    }

    // Selected from the start, without an animation.
    void setInitiallySelected(bool on)
    {
        setChecked(on);
        m_selection.setValue(on ? 1 : 0);
    }

    QSize sizeHint() const override
    {
        // Width is the symbol box plus 16. Height is padding, symbol, gap, one text line and
        // padding: with a 20-pixel box and a 13-pixel line that gives 36 by 53.
        return {iconBox() + 16, kTabPadY + iconBox() + kTabSpacing + fontMetrics().height() + kTabPadY};
    }
    QSize minimumSizeHint() const override { return {iconBox(), sizeHint().height()}; }

protected:
    // Every tab stays a Tab stop, as the detail view's do: an exclusive button's own focus-in
    // would leave only itself one.
    void focusInEvent(QFocusEvent *event) override { QWidget::focusInEvent(event); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // t runs from 0, unselected, to 1, selected, and drives both the tint and the colour
        // blend; half-way the tint is 6% purple.
        const qreal t = m_selection.value();
        const QColor purple = Theme::accentPurple();
        if (t > 0)
            Paint::fillRoundedRect(p, rect(), kTabRadius, Theme::withOpacity(purple, 0.12 * t));
        // The keyboard focus ring is drawn inside the edge, over the current tint.
        if (m_focus.showsRing())
            Paint::strokeRoundedRectInside(p, rect(), kTabRadius, KeyboardFocus::ringWidth,
                                           KeyboardFocus::ringColor(palette(), {Theme::withOpacity(purple, 0.12 * t)}));
        // A pressed tab dims everything drawn after this to 70%, symbol and title included.
        if (isDown())
            p.setOpacity(0.7);
        // The colours cross-fade as the selection moves.
        const qreal opacity = p.opacity();
        // The content is drawn twice: at t = 0.25 the secondary colour draws at 75% and the purple
        // at 25% of the current opacity.
        p.setOpacity(opacity * (1 - t));
        paintContent(p, Theme::foreground(palette(), Hierarchy::secondary));
        p.setOpacity(opacity * t);
        paintContent(p, purple);
    }

private:
    void paintContent(QPainter &p, const QColor &ink) const
    {
        const int box = iconBox();
        // The symbol sits centred in a square box at the top padding. The title line below it is
        // elided on the right when the tab is narrower than the text.
        Symbols::paint(p, QRectF((width() - box) / 2.0, kTabPadY, box, box), m_icon, ink);
        p.setPen(ink);
        p.setFont(font());
        const QRect line(0, kTabPadY + box + kTabSpacing, width(), fontMetrics().height());
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }

    // The box is derived from the caption text size, so it is the same for every tab.
    static int iconBox() { return Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)); }

    QString m_icon;
    AnimatedValue m_selection;
    KeyboardFocus m_focus;
};

QWidget *documentWidget(const QList<LegalDocument::Block> &blocks)
{
    // The widget starts without a parent; showDocument adds it to a layout, which gives it one.
    auto *document = new QWidget;
    auto *layout = new QVBoxLayout(document);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Each block becomes one label, and an empty list gives an empty widget.
    for (const LegalDocument::Block &block : blocks) {
        auto *label = new PlainLabel(block.text, TextStyle::caption, document);
        // Wrapping anywhere lets long words and addresses break inside the fixed column.
        label->setWrapAnywhere(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        switch (block.style) {
        case LegalDocument::Style::heading:
            label->setTextStyle(TextStyle::headline, QFont::Bold);
            label->setObjectName(u"heading"_s);
            break;
        case LegalDocument::Style::subheading:
            label->setTextStyle(TextStyle::subheadline, QFont::DemiBold);
            label->setObjectName(u"subheading"_s);
            break;
        case LegalDocument::Style::paragraph:
            // Paragraphs take the secondary colour, while headings and subheadings keep the
            // primary one with heavier weights.
            label->setInk(Ink::secondary());
            label->setObjectName(u"paragraph"_s);
            break;
        }
        layout->addWidget(label);
    }
    return document;
}

}

QList<LegalView::LegalSection> LegalView::allSections()
{
    return {LegalSection::imprint, LegalSection::privacy, LegalSection::terms};
}

// These strings are the resource file stems that LegalDocument::load accepts, and they also name
// the tabs.
QString LegalView::rawValue(LegalSection section)
{
    switch (section) {
    case LegalSection::imprint:
        return u"imprint"_s;
    case LegalSection::privacy:
        return u"privacy"_s;
    case LegalSection::terms:
        return u"terms"_s;
    }
    // Only a value outside the three enumerators reaches this, and load refuses the resulting
    // empty name.
    return {};
}

QString LegalView::title(LegalSection section)
{
    switch (section) {
    case LegalSection::imprint:
        return L10n::imprint();
    case LegalSection::privacy:
        return L10n::privacyPolicy();
    case LegalSection::terms:
        return L10n::termsOfService();
    }
    return {};
}

QString LegalView::icon(LegalSection section)
{
    switch (section) {
    case LegalSection::imprint:
        return u"building.2.fill"_s;
    case LegalSection::privacy:
        return u"lock.shield.fill"_s;
    case LegalSection::terms:
        return u"doc.text.fill"_s;
    }
    return {};
}

// The scroll area starts with an empty placeholder widget; showDocument replaces it.
LegalView::LegalView(QWidget *parent)
    : QDialog(parent),
      m_header(new SheetHeader(TextStyle::title2, QMargins(24, 20, 24, 16), this)),
      // The documents are text only: the view takes the focus, so the keys scroll them.
      m_scroll(new ColumnScrollArea(new QWidget, this))
{
    ScreenRoom::fixSize(this, sheetSize);
    setWindowModality(Qt::WindowModal);
    connect(m_header->closeButton(), &SymbolButton::clicked, this, &QDialog::reject);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(20, 10, 20, 10);
    tabRow->setSpacing(2);
    // There is one tab per section, in allSections order. m_tabs keeps that order, which
    // retranslate relies on to pair tab i with section i.
    for (LegalSection section : allSections()) {
        auto *tab = new TabButton(icon(section), this);
        tab->setObjectName(rawValue(section));
        // The tab of the section already in m_selected starts checked, with no animation.
        tab->setInitiallySelected(section == m_selected);
        // This listens to clicked, not toggled, so only a user's click selects; select ignores a
        // click on the current tab.
        connect(tab, &QAbstractButton::clicked, this, [this, section] { select(section); });
        tabRow->addWidget(tab, 1);
        m_tabs.append(tab);
    }

    m_scroll->setObjectName(u"content"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(new Hairline(this));
    layout->addLayout(tabRow);
    layout->addWidget(new Hairline(this));
    // The document column takes all the height left over.
    layout->addWidget(m_scroll, 1);
    // The document's view was made before the tabs above it.
    TabOrder::chain(QList<QWidget *>{m_header->closeButton()} + QList<QWidget *>(m_tabs.begin(), m_tabs.end())
                    + QList<QWidget *>{m_scroll});

    // The texts and the first document come from retranslate, which this binding ties to the
    // sheet.
    Retranslate::bind(this);
}

LegalView::~LegalView() = default;

void LegalView::retranslate()
{
    m_header->setTitle(L10n::legal());
    setWindowTitle(m_header->title());
    const QList<LegalSection> sections = allSections();
    // Tab i is paired with section i, as built in the constructor. Each tab's title is also its
    // accessible name.
    for (qsizetype i = 0; i < sections.size(); ++i) {
        m_tabs[i]->setText(title(sections[i]));
        m_tabs[i]->setAccessibleName(m_tabs[i]->text());
    }
    // Rebuilding the document picks up the text in the new language and puts the view back at its
    // top.
    showDocument();
}

void LegalView::select(LegalSection section)
{
    // Choosing the section already shown keeps the page and its scroll position.
    if (section == m_selected)
        return;
    m_selected = section;
    showDocument();
}

void LegalView::showDocument()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    // L10n::current() picks the file. A document missing in that language reads as empty and shows
    // a blank page.
    layout->addWidget(documentWidget(LegalDocument::load(rawValue(m_selected), L10n::current())));
    layout->addStretch();
    // The old document goes with it; a new one starts at its top.
    m_scroll->setContent(content);
    m_scroll->verticalScrollBar()->setValue(0);
}
