/*
 * Builds a two-column gallery of the UI kit's parts. The left column has colour swatches, text
 * styles and ink levels, primary buttons in their states, symbol and text buttons, spinners, a
 * stock toolbar and check boxes, form fields and segmented controls. The right column has every
 * symbol, tinted symbols and composed shapes. Most drawn items are Patch widgets whose paint
 * function receives the widget, so palette- and dark-mode-dependent colours are resolved on each
 * paint. Texts that depend on the language are left empty in the constructor and set by
 * retranslate. The constructor keeps member pointers to those widgets and ends with
 * Retranslate::bind(this).
 */
#include "KitGallery.h"

#include "model/L10n.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Ink.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed-size patch painted by a function.
class Patch : public QWidget
{
public:
    // The size is fixed, so a layout can neither stretch nor shrink a patch. The paint function
    // receives the painter, the widget's rect as a QRectF, and the widget itself so it can read
    // its palette.
    Patch(QSize size, std::function<void(QPainter &, const QRectF &, const QWidget *)> paint, QWidget *parent = nullptr)
        : QWidget(parent), m_paint(std::move(paint))
    {
        setFixedSize(size);
    }

protected:
    // Antialiasing is set for every patch. Nothing is filled first, so whatever the paint function
    // leaves untouched shows the parent's background.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, QRectF(rect()), this);
    }

private:
    // The stored function is called on every paint, so its colours follow the current palette.
    std::function<void(QPainter &, const QRectF &, const QWidget *)> m_paint;
};

// Small centred caption in secondary ink. It sits under gallery items and also labels grid cells.
PlainLabel *caption(const QString &text)
{
    auto *label = new PlainLabel(text, TextStyle::caption2);
    label->setInk(Ink::secondary());
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// Section title in the headline style, with no ink override.
PlainLabel *heading(const QString &text)
{
    auto *label = new PlainLabel(text, TextStyle::headline);
    return label;
}

// Stacks the content, horizontally centred, above its caption with 4 px between them and no outer
// margins.
QWidget *labelled(QWidget *content, const QString &name)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addWidget(caption(name));
    return box;
}

// The 64×40 patch is inset by 1 px on each side, so the 1 px stroke drawn inside the 8 px rounded
// rect stays within the widget. The quaternary foreground outline keeps fills that are close to
// the background visible. The brush function is given the full rect, not the inset one.
QWidget *swatch(const QString &name, std::function<QBrush(const QRectF &, const QWidget *)> brush)
{
    return labelled(new Patch(QSize(64, 40),
                              [brush](QPainter &p, const QRectF &r, const QWidget *w) {
                                  Paint::fillRoundedRect(p, r.adjusted(1, 1, -1, -1), 8, brush(r, w));
                                  Paint::strokeRoundedRectInside(
                                      p, r.adjusted(1, 1, -1, -1), 8, 1,
                                      Theme::foreground(w->palette(), Hierarchy::quaternary));
                              }),
                    name);
}

QWidget *colours()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // fixed yields a brush function that ignores rect and widget. system resolves the SystemColor
    // against the patch's palette each time it paints.
    const auto fixed = [](QColor c) { return [c](const QRectF &, const QWidget *) { return QBrush(c); }; };
    const auto system = [](SystemColor c) {
        return [c](const QRectF &, const QWidget *w) { return QBrush(Theme::system(c, w->palette())); };
    };
    // The gradient swatches use the rect they are given, so each gradient spans its own swatch.
    QList<QWidget *> items{
        swatch(QStringLiteral("accent purple"), fixed(Theme::accentPurple())),
        swatch(QStringLiteral("accent blue"), fixed(Theme::accentBlue())),
        swatch(QStringLiteral("accent"),
               [](const QRectF &r, const QWidget *) { return QBrush(Theme::accentGradient(r)); }),
        swatch(QStringLiteral("recording"),
               [](const QRectF &r, const QWidget *) {
                   return QBrush(Theme::recordingGradient(r, GradientDirection::leadingToTrailing));
               }),
        swatch(QStringLiteral("row tint"),
               [](const QRectF &, const QWidget *w) { return QBrush(Theme::rowTint(Theme::isDark(w))); }),
        swatch(QStringLiteral("material"),
               [](const QRectF &, const QWidget *w) { return QBrush(Theme::material(w->palette())); }),
        swatch(QStringLiteral("red"), system(SystemColor::red)),
        swatch(QStringLiteral("orange"), system(SystemColor::orange)),
        swatch(QStringLiteral("green"), system(SystemColor::green)),
        swatch(QStringLiteral("blue"), system(SystemColor::blue)),
        swatch(QStringLiteral("purple"), system(SystemColor::purple)),
        swatch(QStringLiteral("secondary .1"),
               [](const QRectF &, const QWidget *w) {
                   return QBrush(Ink::secondary().opacity(0.1).resolve(w->palette()));
               }),
    };
    // Six swatches per row: item i goes to row i / 6 and column i % 6. The twelve swatches make
    // two rows, and "red" (index 6) starts the second one at column 0.
    for (int i = 0; i < items.size(); ++i)
        grid->addWidget(items[i], i / 6, i % 6);
    auto *box = new QWidget;
    box->setLayout(grid);
    return box;
}

QWidget *symbols()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(6);
    // One patch and caption per name that Symbols::names returns, so the grid grows with the
    // symbol set.
    const QStringList names = Symbols::names();
    constexpr int columns = 8;
    // Each symbol uses two grid rows, the patch at row (i / 8) * 2 and its caption on the row
    // below. For example, i = 10 lands in rows 2 and 3, column 2.
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i];
        auto *patch = new Patch(QSize(28, 28), [name](QPainter &p, const QRectF &r, const QWidget *w) {
            // A 2 px inset on the 28 px patch leaves a 24 px box for the symbol, drawn in primary
            // ink from the current palette.
            Symbols::paint(p, r.adjusted(2, 2, -2, -2), name, Ink::primary().resolve(w->palette()));
        });
        auto *label = caption(name);
        // A fixed 72 px width with middle elision stops long symbol names from widening their
        // column, while both ends of each name stay visible.
        label->setElideMode(Qt::ElideMiddle);
        label->setFixedWidth(72);
        grid->addWidget(patch, (i / columns) * 2, i % columns, Qt::AlignHCenter);
        grid->addWidget(label, (i / columns) * 2 + 1, i % columns, Qt::AlignHCenter);
    }
    auto *box = new QWidget;
    box->setLayout(grid);
    return box;
}

QWidget *tints()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    // Square patch of the given size that paints the named symbol with the brush over the whole
    // rect, so a gradient brush spans the symbol's box.
    const auto tinted = [](const QString &name, int size,
                           std::function<QBrush(const QRectF &, const QWidget *)> brush) {
        return new Patch(QSize(size, size), [=](QPainter &p, const QRectF &r, const QWidget *w) {
            Symbols::paint(p, r, name, brush(r, w));
        });
    };
    row->addWidget(labelled(tinted(QStringLiteral("waveform.circle.fill"), 48,
                                   [](const QRectF &r, const QWidget *) { return QBrush(Theme::accentGradient(r)); }),
                            QStringLiteral("gradient")));
    row->addWidget(labelled(tinted(QStringLiteral("checkmark.circle.fill"), 32,
                                   [](const QRectF &, const QWidget *w) {
                                       return QBrush(Theme::system(SystemColor::green, w->palette()));
                                   }),
                            QStringLiteral("green")));
    row->addWidget(labelled(
        tinted(QStringLiteral("exclamationmark.triangle.fill"), 32,
               [](const QRectF &, const QWidget *w) { return QBrush(Theme::system(SystemColor::red, w->palette())); }),
        QStringLiteral("red")));
    // The same red waveform is drawn with paintVariableColor at three phases. Each caption reads
    // "phase 0.2", "phase 0.45" or "phase 0.7" through QString::arg.
    for (qreal phase : {0.2, 0.45, 0.7}) {
        row->addWidget(labelled(
            new Patch(QSize(36, 36),
                      [phase](QPainter &p, const QRectF &r, const QWidget *w) {
                          // A 36 px rounded square of red at 12% opacity, with the 17×17 symbol
                          // box moved to its centre.
                          Paint::fillRoundedRect(
                              p, r, 8, Theme::withOpacity(Theme::system(SystemColor::red, w->palette()), 0.12));
                          QRectF box(0, 0, 17, 17);
                          box.moveCenter(r.center());
                          Symbols::paintVariableColor(p, box, QStringLiteral("waveform"),
                                                      Theme::system(SystemColor::red, w->palette()), phase);
                      }),
            QStringLiteral("phase %1").arg(phase)));
    }
    // The app icon is painted into the patch rect rounded to integers by toRect, at 48×48.
    row->addWidget(labelled(
        new Patch(QSize(48, 48),
                  [](QPainter &p, const QRectF &r, const QWidget *) { Symbols::appIcon().paint(&p, r.toRect()); }),
        QStringLiteral("app icon")));
    // The trailing stretch keeps the samples packed to the left at their fixed sizes.
    row->addStretch();
    auto *box = new QWidget;
    box->setLayout(row);
    return box;
}

QWidget *shapes()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    // The sidebar's new-recording button: gradient, radius 12, purple shadow.
    row->addWidget(
        labelled(new Patch(QSize(150, 64),
                           [](QPainter &p, const QRectF &r, const QWidget *) {
                               // The body is inset 10 px on the sides, 8 px at the top and 16 px
                               // at the bottom, leaving more room below for the shadow drawn under
                               // it. On the 150×64 patch the body is 130×40. The shadow is drawn
                               // before the fill, so the gradient covers its inner part.
                               const QRectF body = r.adjusted(10, 8, -10, -16);
                               const QPainterPath shape = Paint::roundedRect(body, 12);
                               Paint::shadow(p, shape, {Theme::withOpacity(Theme::accentPurple(), 0.2), 8, {0, 4}});
                               p.fillPath(shape, Theme::accentGradient(body));
                               // A 24 px translucent white badge sits 10 px in from the body's
                               // left edge, vertically centred. The plus inside it is inset 5 px,
                               // so it is 14 px wide.
                               QRectF badge(body.left() + 10, body.center().y() - 12, 24, 24);
                               p.setBrush(Theme::withOpacity(Qt::white, 0.2));
                               p.setPen(Qt::NoPen);
                               p.drawEllipse(badge);
                               Symbols::paint(p, badge.adjusted(5, 5, -5, -5), QStringLiteral("plus"), Qt::white);
                           }),
                 QStringLiteral("shadow + gradient")));
    // A settings card: white with a faint shadow in light, a faint white fill in dark.
    row->addWidget(
        labelled(new Patch(QSize(150, 64),
                           [](QPainter &p, const QRectF &r, const QWidget *w) {
                               // Dark mode changes three things. The shadow opacity is 0 instead
                               // of 0.04, the fill is 4% white instead of opaque white, and the
                               // border is 6% white instead of 4% black.
                               const bool dark = Theme::isDark(w);
                               const QRectF body = r.adjusted(10, 8, -10, -12);
                               const QPainterPath shape = Paint::roundedRect(body, 12);
                               Paint::shadow(p, shape, {Theme::withOpacity(Qt::black, dark ? 0 : 0.04), 8, {0, 2}});
                               p.fillPath(shape, dark ? Theme::withOpacity(Qt::white, 0.04) : QColor(Qt::white));
                               Paint::strokeRoundedRectInside(p, body, 12, 1,
                                                              dark ? Theme::withOpacity(Qt::white, 0.06)
                                                                   : Theme::withOpacity(Qt::black, 0.04));
                           }),
                 QStringLiteral("card")));
    // The processing capsule: material with a hairline border.
    row->addWidget(
        labelled(new Patch(QSize(150, 64),
                           [](QPainter &p, const QRectF &r, const QWidget *w) {
                               // The glow is painted first, so the capsule lies on top of it. The
                               // capsule is inset 14 px left and right and 16 px top and bottom,
                               // giving 122×32 on a 150×64 patch.
                               Paint::radialGlow(p, r.center(), Theme::withOpacity(Theme::accentPurple(), 0.35), 4, 60);
                               const QRectF capsule = r.adjusted(14, 16, -14, -16);
                               Paint::fillCapsule(p, capsule, Theme::material(w->palette()));
                               // The half-pixel border is white at 8% opacity in dark mode and 15%
                               // in light mode.
                               Paint::strokeCapsuleInside(
                                   p, capsule, 0.5, Theme::withOpacity(Qt::white, Theme::isDark(w) ? 0.08 : 0.15));
                           }),
                 QStringLiteral("glow + material capsule")));
    // A status pill.
    row->addWidget(labelled(new Patch(QSize(120, 64),
                                      [](QPainter &p, const QRectF &r, const QWidget *w) {
                                          const QColor green = Theme::system(SystemColor::green, w->palette());
                                          const QFont font = Fonts::font(TextStyle::caption2, QFont::Medium);
                                          // The pill's width is the text's width plus 34 px. That
                                          // is 8 px of left padding, a 10 px symbol, text starting
                                          // 22 px in, and 12 px of room after the text. The height
                                          // is 18 px, centred on the patch.
                                          const qreal width =
                                              QFontMetricsF(font).horizontalAdvance(L10n::statusCompleted()) + 34;
                                          const QRectF pill(r.center().x() - width / 2, r.center().y() - 9, width, 18);
                                          Paint::fillCapsule(p, pill, Theme::withOpacity(green, 0.1));
                                          Symbols::paint(p, QRectF(pill.left() + 8, pill.center().y() - 5, 10, 10),
                                                         QStringLiteral("checkmark.circle.fill"), green);
                                          p.setPen(green);
                                          p.setFont(font);
                                          p.drawText(pill.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                                                     L10n::statusCompleted());
                                      }),
                            QStringLiteral("status pill")));
    row->addStretch();
    auto *box = new QWidget;
    box->setLayout(row);
    return box;
}

}

KitGallery::KitGallery(QWidget *parent) : QWidget(parent)
{
    // Patches and the layout's gaps paint no background of their own, so the widget fills itself
    // with its palette's window colour behind them.
    setAutoFillBackground(true);
    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(24, 20, 24, 20);
    columns->setSpacing(28);

    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(heading(QStringLiteral("Colours")));
    left->addWidget(colours());

    left->addSpacing(6);
    left->addWidget(heading(QStringLiteral("Text styles")));
    auto *styles = new QGridLayout;
    styles->setHorizontalSpacing(18);
    styles->setVerticalSpacing(2);
    // Eight styles, one per grid row. The sample labels start empty and are appended to m_samples
    // in this order, which retranslate's text list must follow.
    const QList<std::pair<TextStyle, QString>> styleNames{
        {TextStyle::title, QStringLiteral("title")},     {TextStyle::title2, QStringLiteral("title2")},
        {TextStyle::title3, QStringLiteral("title3")},   {TextStyle::headline, QStringLiteral("headline")},
        {TextStyle::body, QStringLiteral("body")},       {TextStyle::subheadline, QStringLiteral("subheadline")},
        {TextStyle::caption, QStringLiteral("caption")}, {TextStyle::caption2, QStringLiteral("caption2")},
    };
    for (int i = 0; i < styleNames.size(); ++i) {
        auto *sample = new PlainLabel(QString(), styleNames[i].first);
        m_samples << sample;
        styles->addWidget(caption(styleNames[i].second), i, 0, Qt::AlignLeft | Qt::AlignVCenter);
        styles->addWidget(sample, i, 1);
    }
    // The ink-level row goes in the grid row after the styles (row 8) and spans both columns,
    // together with a monospaced time label and a markup sample.
    const QList<std::pair<Hierarchy, QString>> levels{{Hierarchy::primary, QStringLiteral("primary")},
                                                      {Hierarchy::secondary, QStringLiteral("secondary")},
                                                      {Hierarchy::tertiary, QStringLiteral("tertiary")},
                                                      {Hierarchy::quaternary, QStringLiteral("quaternary")}};
    auto *levelRow = new QHBoxLayout;
    levelRow->setSpacing(14);
    for (const auto &[level, name] : levels) {
        auto *label = new PlainLabel(name, TextStyle::subheadline, this);
        label->setInk(Ink::style(level));
        levelRow->addWidget(label);
    }
    auto *mono = new PlainLabel(QStringLiteral("01:02:05"), TextStyle::caption);
    // The caption font is switched to its monospaced variant, as used for digits such as
    // timestamps.
    mono->setFont(Fonts::monospaced(Fonts::font(TextStyle::caption)));
    mono->setInk(Ink::secondary());
    levelRow->addWidget(mono);
    auto *rich = new PlainLabel(QStringLiteral("<b>not bold</b>"), TextStyle::subheadline);
    levelRow->addWidget(rich);
    levelRow->addStretch();
    styles->addLayout(levelRow, styleNames.size(), 0, 1, 2);
    styles->setColumnStretch(1, 1);
    left->addLayout(styles);

    left->addSpacing(6);
    left->addWidget(heading(QStringLiteral("Controls")));
    auto *buttons = new QGridLayout;
    buttons->setHorizontalSpacing(12);
    buttons->setVerticalSpacing(6);
    // Five states laid out three per row, at (0,0), (0,1), (0,2), (1,0) and (1,1). This leaves
    // cell (1,2) free for the symbol button added below.
    const QList<QString> buttonStates{QStringLiteral("enabled"), QStringLiteral("dimmed"), QStringLiteral("busy"),
                                      QStringLiteral("disabled, not dimmed"), QStringLiteral("busy and dimmed")};
    for (int i = 0; i < buttonStates.size(); ++i) {
        auto *button = new PrimaryButton;
        button->setMinimumWidth(150);
        m_buttons << button;
        buttons->addWidget(labelled(button, buttonStates[i]), i / 3, i % 3);
    }
    // These calls must follow the order of buttonStates. Index 1 is dimmed and disabled, index 2
    // busy and disabled, index 3 only disabled, and index 4 busy and dimmed while still enabled.
    m_buttons[1]->setDimmed(true);
    m_buttons[1]->setEnabled(false);
    m_buttons[2]->setBusy(true);
    m_buttons[2]->setEnabled(false);
    m_buttons[3]->setEnabled(false);
    m_buttons[4]->setBusy(true);
    m_buttons[4]->setDimmed(true);
    // The fixed size policy keeps this button at its size hint instead of the cell's width. It is
    // appended as m_buttons[5], which retranslate gives the "next" text.
    auto *next = new PrimaryButton;
    next->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    next->setPadding({24, 10, 24, 10});
    next->setSpacing(6);
    next->setTrailingSymbol(QStringLiteral("arrow.right"));
    // The arrow's box is derived from the caption style's pixel size.
    next->setSymbolBox(Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)));
    next->setShadow(Shadow{Theme::withOpacity(Theme::accentPurple(), 0.3), 8, {0, 4}});
    m_buttons << next;
    buttons->addWidget(labelled(next, QStringLiteral("symbol + shadow")), 1, 2);
    left->addLayout(buttons);

    auto *misc = new QHBoxLayout;
    misc->setSpacing(14);
    misc->addWidget(labelled(SymbolButton::sheetClose(), QStringLiteral("close")));
    // Same close button as the one before it, but with the second argument set, which its caption
    // labels "small close".
    misc->addWidget(labelled(SymbolButton::sheetClose(nullptr, true), QStringLiteral("small close")));
    misc->addWidget(
        labelled(new SymbolButton(QStringLiteral("gobackward.15"), Symbols::boxFor(14)), QStringLiteral("skip")));
    // The "add" sample is a white return symbol on a 26 px circle in accent purple.
    auto *add = new SymbolButton(QStringLiteral("return"), Symbols::boxFor(10), Ink::fixed(Qt::white));
    add->setCircle(Ink::fixed(Theme::accentPurple()));
    add->setFrameSize(26);
    misc->addWidget(labelled(add, QStringLiteral("add")));
    auto *link = new TextButton(QStringLiteral("Sign Up"));
    link->setTextStyle(TextStyle::caption, QFont::DemiBold);
    link->setInk(Ink::fixed(Theme::accentPurple()));
    misc->addWidget(labelled(link, QStringLiteral("text")));
    misc->addWidget(labelled(new Spinner, QStringLiteral("spinner")));
    misc->addWidget(labelled(new Spinner(nullptr, 24), QStringLiteral("spinner 24")));
    // Stock widgets on our palette: the main window's toolbar buttons and the settings' toggles.
    auto *toolbar = new QToolBar;
    toolbar->setIconSize(QSize(18, 18));
    // These icons are coloured from the gallery's palette once, at construction. Unlike the
    // patches, they keep those colours if the palette changes later.
    toolbar->addAction(Symbols::icon(u"shield.fill"_s, Theme::system(SystemColor::orange, palette())), QString());
    toolbar->addAction(Symbols::icon(u"person.circle"_s, Ink::primary().resolve(palette())), QString());
    toolbar->addAction(Symbols::icon(u"gearshape"_s, Ink::secondary().resolve(palette())), QString());
    // Fixed to its size hint, so the labelled box neither stretches nor squeezes the toolbar.
    toolbar->setFixedSize(toolbar->sizeHint());
    misc->addWidget(labelled(toolbar, u"toolbar"_s));
    auto *toggles = new QVBoxLayout;
    // One check box starts checked and one unchecked, so both looks show. Their labels are set in
    // retranslate.
    m_toggle = new QCheckBox;
    m_toggle->setChecked(true);
    m_toggleOff = new QCheckBox;
    toggles->addWidget(m_toggle);
    toggles->addWidget(m_toggleOff);
    // The stretch packs the misc row to the left. The toggles are added as their own layout below
    // that row, not inside it.
    misc->addStretch();
    left->addLayout(misc);
    left->addLayout(toggles);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(5);
    // m_email and m_name are kept for the placeholders retranslate sets. The other two fields
    // carry fixed text, the second one masked as a password.
    m_email = new FieldEdit;
    auto *filled = new FieldEdit;
    filled->setText(QStringLiteral("anna.berg@example.com"));
    auto *password = new FieldEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setText(QStringLiteral("secret"));
    // Same field with the quaternary fill variant, shown next to the default fill.
    m_name = new FieldEdit(nullptr, FieldEdit::Fill::quaternary);
    fields->addWidget(caption(QStringLiteral("field, placeholder")), 0, 0, Qt::AlignLeft);
    fields->addWidget(m_email, 1, 0);
    fields->addWidget(caption(QStringLiteral("field, text")), 0, 1, Qt::AlignLeft);
    fields->addWidget(filled, 1, 1);
    fields->addWidget(caption(QStringLiteral("password")), 2, 0, Qt::AlignLeft);
    fields->addWidget(password, 3, 0);
    fields->addWidget(caption(QStringLiteral("quaternary fill")), 2, 1, Qt::AlignLeft);
    fields->addWidget(m_name, 3, 1);
    // Empty until retranslate writes the session message. It spans both field columns, in red
    // system ink.
    m_error = new PlainLabel(QString(), TextStyle::caption);
    m_error->setInk(Ink::system(SystemColor::red));
    fields->addWidget(m_error, 4, 0, 1, 2);
    left->addLayout(fields);

    // Segmented controls: a picker with a choice, one showing none, and the accent look.
    auto *segments = new QHBoxLayout;
    segments->setSpacing(14);
    // The picker starts at index 0. The "picker, none" control never gets a current index, so it
    // shows no choice. Stretch factors 2 and 1 share the row's width, and the accent control takes
    // no stretch.
    auto *picker = new SegmentedControl({u"System Audio"_s, u"Microphone"_s, u"Both"_s});
    picker->setCurrentIndex(0);
    segments->addWidget(labelled(picker, u"picker"_s), 2);
    segments->addWidget(labelled(new SegmentedControl({u"User"_s, u"Admin"_s}), u"picker, none"_s), 1);
    auto *accent = new SegmentedControl({u"DE"_s, u"EN"_s}, SegmentedControl::Look::accent);
    accent->setCurrentIndex(1);
    segments->addWidget(labelled(accent, u"accent"_s));
    left->addLayout(segments);

    left->addStretch();

    auto *right = new QVBoxLayout;
    right->setSpacing(10);
    right->addWidget(heading(QStringLiteral("Symbols")));
    right->addWidget(symbols());
    right->addSpacing(6);
    right->addWidget(heading(QStringLiteral("Tinting")));
    right->addWidget(tints());
    right->addSpacing(6);
    right->addWidget(heading(QStringLiteral("Shapes")));
    right->addWidget(shapes());
    right->addStretch();

    // Equal stretch factors split the width evenly between the two columns.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // Comes last, once every widget that retranslate writes to has been created, since retranslate
    // dereferences each of them.
    Retranslate::bind(this);
}

void KitGallery::retranslate()
{
    // Eight texts, one per style sample in the same order. value(i) yields an empty string for any
    // sample beyond the list.
    const QStringList sampleTexts{L10n::readyToRecord(), L10n::newRecording(),    L10n::settings(),
                                  L10n::transcript(),    L10n::noTranscriptYet(), L10n::searchRecordings(),
                                  L10n::detectedByAI(),  L10n::statusCompleted()};
    for (int i = 0; i < m_samples.size(); ++i)
        m_samples[i]->setText(sampleTexts.value(i));
    // Texts not taken from an L10n call are chosen from two literals by L10n::isGerman.
    const bool german = L10n::isGerman();
    const QString signIn = german ? QStringLiteral("Anmelden") : QStringLiteral("Sign In");
    // The first five buttons are the state samples and all get the same sign-in text. Index 5 is
    // the symbol button.
    for (int i = 0; i < 5; ++i)
        m_buttons[i]->setText(signIn);
    m_buttons[5]->setText(L10n::next());
    // The email placeholder is the same in both languages.
    m_email->setPlaceholderText(QStringLiteral("name@example.com"));
    m_name->setPlaceholderText(german ? QStringLiteral("Dein Name") : QStringLiteral("Your name"));
    m_toggle->setText(L10n::autoTranscribeLabel());
    m_toggleOff->setText(L10n::autoSummarizeLabel());
    m_error->setText(german ? QStringLiteral("Sitzung abgelaufen. Bitte erneut anmelden.")
                            : QStringLiteral("Session expired. Please log in again."));
}
