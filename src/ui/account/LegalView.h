#pragma once

#include "ui/kit/ColumnScrollArea.h"

#include <QDialog>
#include <QList>

class QAbstractButton;
class SheetHeader;

// The sheet of the operator's legal documents: a row of tabs for the imprint, the privacy policy
// and the terms of service, and the chosen document below it, scrolled from its top. It starts
// on the imprint and changes nothing outside itself.
class LegalView : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize sheetSize{520, 600};

    enum class LegalSection { imprint, privacy, terms };
    static QList<LegalSection> allSections();
    // "imprint", "privacy", "terms": the tab's name and the document's.
    static QString rawValue(LegalSection section);
    static QString title(LegalSection section);
    static QString icon(LegalSection section);

    explicit LegalView(QWidget *parent = nullptr);
    ~LegalView() override;

    LegalSection selectedSection() const { return m_selected; }
    // The shown document's scroll area.
    QScrollArea *contentArea() const { return m_scroll; }

    void retranslate();

private:
    void select(LegalSection section);
    void showDocument();

    SheetHeader *m_header;
    QList<QAbstractButton *> m_tabs;
    ColumnScrollArea *m_scroll;
    LegalSection m_selected = LegalSection::imprint;
};
