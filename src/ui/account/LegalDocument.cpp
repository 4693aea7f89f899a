/*
 * Turns the legal resource texts into styled blocks. load accepts only the three known document
 * names and reads the language's file through readResource. It passes that text, with the
 * operator's details, to parse. parse splits it into headings, subheadings and paragraphs and
 * fills each {key} through substitute. A missing or unreadable file reads as empty text, which
 * parses to no blocks.
 */
#include "ui/account/LegalDocument.h"

#include <QFile>
#include <QRegularExpression>

// Outside any namespace, as Q_INIT_RESOURCE requires: a static library's resources are only
// registered when something refers to them.
static void initLegalResources()
{
    // C++ runs a static local's initializer once, even with concurrent callers, so the resources
    // are registered once, at the first read.
    static const bool done = [] {
        Q_INIT_RESOURCE(legal);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString kOperatorFile = QStringLiteral(":/legal/operator.txt");

QString substitute(QString text, const QHash<QString, QString> &details)
{
    // A key is one or more ASCII letters in braces. "{name}" matches, while "{first_name}" and
    // "{}" do not and stay as written.
    static const QRegularExpression key(QStringLiteral("\\{([A-Za-z]+)\\}"));
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : key.globalMatch(text)) {
        out += QStringView(text).mid(from, match.capturedStart() - from);
        const auto value = details.constFind(match.captured(1));
        // An unknown key is kept with its braces: "{city}" with no city entry stays "{city}".
        out += value != details.constEnd() ? *value : match.captured();
        from = match.capturedEnd();
    }
    // This appends the text after the last key, or the whole text if nothing matched.
    out += QStringView(text).mid(from);
    return out;
}

}

QString LegalDocument::sourcePath(const QString &name, AppLanguage language)
{
    return QStringLiteral(":/legal/%1.%2.txt").arg(name, rawValue(language));
}

QString LegalDocument::readResource(const QString &path)
{
    initLegalResources();
    QFile file(path);
    // A missing file gives an empty string, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QList<LegalDocument::Block> LegalDocument::load(const QString &name, AppLanguage language)
{
    static const QStringList known{QStringLiteral("imprint"), QStringLiteral("privacy"), QStringLiteral("terms")};
    // The name is checked before any path is built, so only the three documents can be read.
    if (!known.contains(name))
        return {};
    return parse(readResource(sourcePath(name, language)), operatorDetails());
}

QList<LegalDocument::Block> LegalDocument::parse(const QString &source, const QHash<QString, QString> &details)
{
    QList<Block> blocks;
    QStringList paragraph;
    const auto endParagraph = [&] {
        // Blank-looking lines at either end are dropped and inner ones stay: the lines "", "A",
        // "", "B", "" become the paragraph "A\n\nB".
        while (!paragraph.isEmpty() && paragraph.constFirst().trimmed().isEmpty())
            paragraph.removeFirst();
        while (!paragraph.isEmpty() && paragraph.constLast().trimmed().isEmpty())
            paragraph.removeLast();
        if (!paragraph.isEmpty())
            blocks.append({Style::paragraph, substitute(paragraph.join(QLatin1Char('\n')), details)});
        paragraph.clear();
    };
    for (const QString &line : source.split(QLatin1Char('\n'))) {
        // A heading line first closes the paragraph gathered so far, which keeps the blocks in
        // source order.
        if (line.startsWith(QLatin1String("## "))) {
            endParagraph();
            blocks.append({Style::subheading, substitute(line.mid(3).trimmed(), details)});
        } else if (line.startsWith(QLatin1String("# "))) {
            endParagraph();
            blocks.append({Style::heading, substitute(line.mid(2).trimmed(), details)});
        } else {
            paragraph.append(line);
        }
    }
    endParagraph();
    return blocks;
}

QHash<QString, QString> LegalDocument::parseDetails(const QString &source)
{
    QHash<QString, QString> details;
    for (const QString &line : source.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // A line with no "=", or one starting with it, has no key. "a = b = c" gives key "a" and
        // value "b = c", and a repeated key keeps its last value.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        details.insert(trimmed.left(equals).trimmed(), trimmed.mid(equals + 1).trimmed());
    }
    return details;
}

QHash<QString, QString> LegalDocument::operatorDetails()
{
    return parseDetails(readResource(kOperatorFile));
}
