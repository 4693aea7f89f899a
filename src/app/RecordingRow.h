#pragma once

#include "model/Recording.h"
#include "ui/kit/Ink.h"

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QString>

class QPainter;
class QPalette;

// One recording in the sidebar list: a tile with a status symbol, the title, and the date and
// duration below it. The row only draws; the sidebar's list tells it whether it is selected or
// under the pointer and handles clicks, hover and the context menu.
class RecordingRow
{
public:
    RecordingRow() = delete;

    static constexpr int height = 52;
    static constexpr int cornerRadius = 10;
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 8;
    static constexpr int spacing = 12;
    static constexpr int tileSize = 36;
    static constexpr int tileRadius = 8;
    static constexpr int symbolFontSize = 14;

    struct StatusIcon
    {
        QString symbol;
        Ink ink = Ink::secondary();
        // Lights its layers one after another while the recording runs.
        bool animated = false;

        bool operator==(const StatusIcon &) const = default;
    };

    // The symbol and its colour by status; for a completed recording, by how far it got.
    static StatusIcon statusIcon(const Recording &recording);
    // The tile behind the symbol.
    static Ink iconBackground(const Recording &recording);
    // Whether two recordings draw the same row: only what the row shows is compared.
    static bool drawsAlike(const Recording &a, const Recording &b);
    // Selection wins over hover; clear when neither.
    static QColor rowBackground(bool isSelected, bool isHovered, bool dark);

    // Where the status symbol sits in a row drawn into rect: the only part of a running
    // recording's row that its animation changes.
    static QRectF symbolRect(const QRect &rect);
    // Draws the row into rect over background; phase (0 to 1) drives the animated symbol.
    static void paint(QPainter &painter, const QRect &rect, const Recording &recording, const QColor &background,
                      const QPalette &palette, qreal phase = 0);
};
