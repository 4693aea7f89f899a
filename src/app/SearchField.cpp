/*
 * Builds the sidebar's search box from a magnifying glass, a frameless line edit and a clear
 * button in a horizontal row, over a rounded material background that the widget paints itself.
 * The edit's textChanged is the single path for changes: it shows or hides the clear button and
 * re-emits the text. Clearing and setText both go through that path. A palette change re-applies
 * the edit's transparent base so the material shows through.
 */
#include "app/SearchField.h"

#include "model/L10n.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace {
constexpr int kCornerRadius = 9;

// The magnifying glass, drawn in the tertiary style so it follows light and dark.
class GlassIcon : public QWidget
{
public:
    // The box comes from the caption pixel size, the same size the clear button is given, so both
    // ends of the field match.
    explicit GlassIcon(QWidget *parent) : QWidget(parent)
    {
        const int box = Symbols::boxFor(Fonts::pixelSize(TextStyle::caption));
        setFixedSize(box, box);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(p, rect(), QStringLiteral("magnifyingglass"), Ink::tertiary().resolve(palette()));
    }
};
}

SearchField::SearchField(QWidget *parent)
    : QWidget(parent),
      m_edit(new QLineEdit(this)),
      m_clear(new SymbolButton(QStringLiteral("xmark.circle.fill"),
                               Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)), Ink::tertiary(), this)),
      m_focus(new KeyboardFocus(m_edit, this))
{
    m_focus->showWhileFocused();
    m_edit->setFrame(false);
    m_edit->setFont(Fonts::font(TextStyle::subheadline));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Styled once here; changeEvent styles it again whenever the palette changes.
    styleEdit();
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setCursor(Qt::ArrowCursor);
    // Hidden at first because the edit starts empty; the textChanged handler shows it once there
    // is text.
    m_clear->setVisible(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(8);
    layout->addWidget(new GlassIcon(this));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_clear);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    // Clearing sets empty text, which fires the textChanged handler: that hides the button and
    // emits the empty text.
    connect(m_clear, &SymbolButton::clicked, this, [this] {
        // The button goes with the text: the keyboard goes back to the field, not on to the list.
        if (m_clear->hasFocus())
            m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->clear();
    });
    Retranslate::bind(this);
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString &text)
{
    // QLineEdit::setText emits textChanged, so text set from code also updates the clear button
    // and the signal.
    m_edit->setText(text);
}

void SearchField::retranslate()
{
    m_edit->setPlaceholderText(L10n::searchRecordings());
    m_edit->setAccessibleName(L10n::searchRecordings());
    m_clear->setAccessibleName(L10n::clearSearch());
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor material = Theme::material(palette());
    Paint::fillRoundedRect(p, rect(), kCornerRadius, material);
    // Round the whole field, glass and clear button too, on the material and beside the sidebar.
    if (m_focus->showsRing())
        Paint::strokeRoundedRectInside(p, QRectF(rect()), kCornerRadius, KeyboardFocus::ringWidth,
                                       KeyboardFocus::outsideRingColor(palette(), {material}));
}

void SearchField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The base handler runs first, so styleEdit reads the new palette. Setting the child's palette
    // sends PaletteChange only to the child, so this does not loop.
    if (event->type() == QEvent::PaletteChange)
        styleEdit();
}

void SearchField::styleEdit()
{
    // The field lies on the material: no base of its own.
    QPalette own = palette();
    own.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(own);
}
