#pragma once

#include "model/AppLanguage.h"

#include <QHash>
#include <QList>
#include <QString>

// One of the operator's legal documents (the imprint, the privacy policy, the terms of service) as
// the blocks of text it shows, in order. The texts live in the application's resources, one file
// per document and language; the operator's details live in one file of their own and are put in
// wherever a text names one as {key}.
class LegalDocument
{
public:
    LegalDocument() = delete;

    enum class Style { heading, subheading, paragraph };

    struct Block
    {
        Style style;
        QString text;

        friend bool operator==(const Block &, const Block &) = default;
    };

    // The document "imprint", "privacy" or "terms" in the language; empty for any other name.
    static QList<Block> load(const QString &name, AppLanguage language);

    // A document's text: a line beginning "# " is the heading, "## " a subheading; the lines
    // between two of them are one paragraph, taken as they stand (empty lines inside it kept,
    // those around it dropped). Every {key} of details is replaced by its value.
    static QList<Block> parse(const QString &source, const QHash<QString, QString> &details);

    // "key = value" lines; blank lines and lines beginning with "#" are skipped.
    static QHash<QString, QString> parseDetails(const QString &source);
    // The operator's details as the resources hold them.
    static QHash<QString, QString> operatorDetails();

    // The resource files, for tests that read every document.
    static QString sourcePath(const QString &name, AppLanguage language);
    static QString readResource(const QString &path);
};
