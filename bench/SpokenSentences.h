#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What the benchmarks that listen have spoken: sentences none of the project's tuning used.
namespace bench {

// Plain-text documents every Debian system has, written by none of the project: the sentences
// of the meetings come from them.
inline const QStringList kSentenceTexts = {
    QStringLiteral("/usr/share/common-licenses/GPL-3"),    QStringLiteral("/usr/share/common-licenses/Apache-2.0"),
    QStringLiteral("/usr/share/common-licenses/MPL-2.0"),  QStringLiteral("/usr/share/common-licenses/GFDL-1.3"),
    QStringLiteral("/usr/share/common-licenses/Artistic"), QStringLiteral("/usr/share/common-licenses/LGPL-2.1")};

// The sentences of the texts that read aloud as they are written: 6 to 20 words of letters,
// without numbers, abbreviations or section marks.
inline QStringList speakableSentences()
{
    QStringList sentences;
    static const QRegularExpression end(QStringLiteral("(?<=[.;:!?])\\s+"));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z ,']*$"));
    for (const QString &path : kSentenceTexts) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll()).simplified();
        for (QString sentence : text.split(end, Qt::SkipEmptyParts)) {
            if (!sentence.back().isLetter())
                sentence.chop(1);
            const qsizetype words = sentence.count(u' ') + 1;
            if (words >= 6 && words <= 20 && plain.match(sentence).hasMatch())
                sentences << sentence;
        }
    }
    sentences.removeDuplicates();
    return sentences;
}

}
