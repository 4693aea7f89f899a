/*
 * Walks grapheme boundaries with QTextBoundaryFinder: count tallies every boundary after the
 * start, and first takes the text up to the first one.
 */
#include "ui/kit/Graphemes.h"

#include <QTextBoundaryFinder>

int Graphemes::count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString Graphemes::first(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : QString();
}
