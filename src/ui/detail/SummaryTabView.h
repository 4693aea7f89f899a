#pragma once

#include "model/Recording.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;
class QVBoxLayout;

// The summary as blocks of its small line-based Markdown subset (three heading levels, bullets,
// paragraphs, blank lines) in a centred reading column. Nothing inline is interpreted and no
// text is ever shown as rich text.
class SummaryTabView : public QWidget
{
    Q_OBJECT

public:
    struct MarkdownBlock
    {
        enum class Kind { h1, h2, h3, bullet, paragraph, empty };
        Kind kind;
        QString text;

        bool operator==(const MarkdownBlock &) const = default;
    };

    static constexpr int maxColumnWidth = 720;

    explicit SummaryTabView(const Recording &recording, QWidget *parent = nullptr);

    // Rebuilds the blocks only when the summary text changed.
    void setRecording(const Recording &recording);

    // One block per line feed-separated line, trimmed of blanks and tabs at both ends (line
    // breaks stay, a carriage return included), classified by its leading marker.
    static QList<MarkdownBlock> parseMarkdownLines(const QString &text);

    bool isShowingEmptyState() const;
    // The block widgets in order, for a look at what is shown.
    QList<QWidget *> blockWidgets() const { return m_blocks; }

private:
    void rebuild();

    std::optional<QString> m_summary;
    QStackedLayout *m_stack;
    QWidget *m_empty;
    QWidget *m_scroll;
    QVBoxLayout *m_column;
    QList<QWidget *> m_blocks;
};
