/*
 * Decides how one recording's sidebar row looks and draws it. statusIcon picks the symbol and ink
 * from the status, and iconBackground and paint both build on that choice, so a tile's colour
 * always follows its symbol. tileRect and symbolRect are the single source of the tile and symbol
 * geometry, used by paint and by anyone who repaints only the symbol. drawsAlike compares exactly
 * the fields that paint and statusIcon read. rowBackground gives the selected or hovered fill that
 * paint lays under everything else.
 */
#include "app/RecordingRow.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace {
constexpr int kTextSpacing = 3;
constexpr int kSecondLineSpacing = 6;
const QString kMiddleDot = QStringLiteral("\u00B7");
// The title fills one elided line: eliding costs time by the text's length, and no row is wide
// enough for more than this.
constexpr qsizetype kShownTitleChars = 1000;
}

// A completed recording is graded by how far it got: with a summary it gets the green check, with
// transcript segments but no summary the blue badge, and otherwise the plain waveform. Only the
// running recording is animated. A status outside the switch falls through to an empty symbol in
// secondary ink.
RecordingRow::StatusIcon RecordingRow::statusIcon(const Recording &recording)
{
    switch (recording.status) {
    case RecordingStatus::recording:
        return {QStringLiteral("waveform"), Ink::system(SystemColor::red), true};
    case RecordingStatus::transcribing:
        return {QStringLiteral("text.bubble"), Ink::system(SystemColor::orange)};
    case RecordingStatus::summarizing:
        return {QStringLiteral("sparkles"), Ink::system(SystemColor::purple)};
    case RecordingStatus::completed:
        if (recording.summary)
            return {QStringLiteral("checkmark.circle.fill"), Ink::system(SystemColor::green)};
        if (!recording.transcriptSegments.isEmpty())
            return {QStringLiteral("text.badge.checkmark"), Ink::fixed(Theme::accentBlue())};
        return {QStringLiteral("waveform"), Ink::secondary()};
    case RecordingStatus::failed:
        return {QStringLiteral("exclamationmark.triangle.fill"), Ink::system(SystemColor::red)};
    }
    return {};
}

// The audio-only test repeats the last completed branch of statusIcon, so that case gets a fainter
// 0.08 tile. Every other tile is the symbol's own ink at 0.12; a failed recording, for example,
// gets red at 0.12.
Ink RecordingRow::iconBackground(const Recording &recording)
{
    const bool audioOnly =
        recording.status == RecordingStatus::completed && !recording.summary && recording.transcriptSegments.isEmpty();
    // Audio only: the system secondary colour, fainter than the coloured tiles.
    if (audioOnly)
        return Ink::secondary().opacity(0.08);
    return statusIcon(recording).ink.opacity(0.12);
}

// Only the presence of a summary and whether segments exist are compared, not their contents,
// because statusIcon and iconBackground test nothing more.
bool RecordingRow::drawsAlike(const Recording &a, const Recording &b)
{
    return a.title == b.title && a.date == b.date && a.duration == b.duration && a.status == b.status
        && a.summary.has_value() == b.summary.has_value()
        && a.transcriptSegments.isEmpty() == b.transcriptSegments.isEmpty();
}

QColor RecordingRow::rowBackground(bool isSelected, bool isHovered, bool dark)
{
    if (isSelected)
        return dark ? Theme::withOpacity(Qt::white, 0.08) : Theme::withOpacity(Theme::accentPurple(), 0.08);
    if (isHovered)
        return Theme::rowTint(dark);
    return Qt::transparent;
}

namespace {
// The tile sits at the content's left and is centred vertically. At the row height of 52 the
// content spans y 8 to 44 with its centre at 26, so the 36-pixel tile's top is 26 - 18 = 8 and it
// fills the content exactly.
QRectF tileRect(const QRect &rect)
{
    const QRectF content = QRectF(rect).adjusted(RecordingRow::horizontalPadding, RecordingRow::verticalPadding,
                                                 -RecordingRow::horizontalPadding, -RecordingRow::verticalPadding);
    return {content.left(), content.center().y() - RecordingRow::tileSize / 2.0, RecordingRow::tileSize,
            RecordingRow::tileSize};
}
}

// The symbol box is centred on the tile. paint and partial repaints both come here, so the area
// they redraw matches what is drawn.
QRectF RecordingRow::symbolRect(const QRect &rect)
{
    const int box = Symbols::boxFor(symbolFontSize);
    QRectF symbol(0, 0, box, box);
    symbol.moveCenter(tileRect(rect).center());
    return symbol;
}

void RecordingRow::paint(QPainter &painter, const QRect &rect, const Recording &recording, const QColor &background,
                         const QPalette &palette, qreal phase)
{
    // save and restore enclose the antialiasing, clip, font and pen changes, so the caller's
    // painter comes back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A transparent background, as rowBackground returns for a plain row, skips the fill entirely.
    if (background.alpha() > 0)
        Paint::fillRoundedRect(painter, rect, cornerRadius, background);

    const QRectF content =
        QRectF(rect).adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QRectF tile = tileRect(rect);
    Paint::fillRoundedRect(painter, tile, tileRadius, iconBackground(recording).resolve(palette));
    const StatusIcon icon = statusIcon(recording);
    const QRectF symbol = symbolRect(rect);
    const QColor symbolColor = icon.ink.resolve(palette);
    if (icon.animated)
        Symbols::paintVariableColor(painter, symbol, icon.symbol, symbolColor, phase);
    else
        Symbols::paint(painter, symbol, icon.symbol, symbolColor);

    const QFont titleFont = Fonts::font(TextStyle::subheadline, QFont::Medium);
    const QFont lineFont = Fonts::font(TextStyle::caption2);
    const QFont durationFont = Fonts::monospaced(lineFont);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF lineMetrics(lineFont);
    // With the row at x 0, the tile spans 10 to 46 and the text starts at 58. The width is clamped
    // at zero so a very narrow row never gives elidedText a negative width.
    const qreal textLeft = tile.right() + spacing;
    const qreal textWidth = qMax<qreal>(0, content.right() - textLeft);
    // The taller of the caption font and its monospaced form sets the line height, so the date and
    // the duration share one box and one vertical centre.
    const qreal lineHeight = qMax(lineMetrics.height(), QFontMetricsF(durationFont).height());
    const qreal block = titleMetrics.height() + kTextSpacing + lineHeight;
    // Title, 3-pixel gap and second line are centred together as one block on the content's
    // middle.
    const qreal top = content.center().y() - block / 2;

    painter.setFont(titleFont);
    painter.setPen(Theme::foreground(palette, Hierarchy::primary));
    const QRectF titleRect(textLeft, top, textWidth, titleMetrics.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(recording.title.left(kShownTitleChars), Qt::ElideRight, textWidth));

    // Date · duration; the line is cut at the row's edge rather than wrapped.
    painter.setPen(Theme::foreground(palette, Hierarchy::secondary));
    // The clip intersects any clip already set, so pieces running past the text column are cut
    // there and never drawn over a neighbour.
    painter.setClipRect(QRectF(textLeft, top, textWidth, block), Qt::IntersectClip);
    qreal x = textLeft;
    const qreal lineTop = titleRect.bottom() + kTextSpacing;
    // Each piece is measured in its own font and drawn one pixel wider than its advance, and x
    // then moves 6 pixels past it. A 60-pixel date starting at 58 puts the dot at 124.
    const auto drawPiece = [&](const QString &text, const QFont &font) {
        painter.setFont(font);
        const qreal width = QFontMetricsF(font).horizontalAdvance(text);
        painter.drawText(QRectF(x, lineTop, width + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += width + kSecondLineSpacing;
    };
    drawPiece(recording.formattedDate(), lineFont);
    drawPiece(kMiddleDot, lineFont);
    drawPiece(recording.formattedDuration(), durationFont);
    painter.restore();
}
