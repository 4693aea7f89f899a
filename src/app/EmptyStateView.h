#pragma once

#include <QWidget>

class PlainLabel;

// What the sidebar shows when it lists nothing: a badge and "No Recordings Yet" with a hint, or,
// while a search text is entered, "No Results".
class EmptyStateView : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyStateView(QWidget *parent = nullptr);

    void setSearching(bool searching);
    bool isSearching() const { return m_searching; }
    QString title() const;
    // Empty while searching.
    QString subtitle() const;

    void retranslate();

private:
    bool m_searching = false;
    PlainLabel *m_title;
    PlainLabel *m_subtitle;
};
