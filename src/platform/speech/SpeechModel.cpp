/*
 * Maps a locale identifier to the three file paths of a model. en-US goes to a fixed system
 * folder; any other locale goes to the first folder named after it under the roots, taken in
 * order. Only the folder's existence is checked.
 */
#include "platform/speech/SpeechModel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kDebianEnglish = u"/usr/share/pocketsphinx/model/en-us"_s;

// The locale becomes a folder name: only language, region and script tags may pass.
bool isLocaleIdentifier(const QString &text)
{
    // Two or three letters, then subtags of 2 to 8 letters or digits: "pt-BR" and "zh_Hant_TW"
    // pass, while anything with a slash or dot fails.
    static const QRegularExpression pattern(u"^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})*$"_s);
    return pattern.match(text).hasMatch();
}

QStringList modelRoots()
{
    // The user's writable data location comes first, so a model there wins over the system one.
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vantrell/speech"_s,
            u"/usr/share/vantrell/speech"_s};
}
}

std::optional<SpeechModel> SpeechModel::forLocale(const QString &localeIdentifier)
{
    // Matched exactly and before any folder search: "en_US" goes through the roots, and an en-US
    // folder under them is never used.
    if (localeIdentifier == u"en-US")
        return SpeechModel{.acousticModel = kDebianEnglish + u"/en-us"_s,
                           .languageModel = kDebianEnglish + u"/en-us.lm.bin"_s,
                           .dictionary = kDebianEnglish + u"/cmudict-en-us.dict"_s};
    if (!isLocaleIdentifier(localeIdentifier))
        return std::nullopt;
    for (const QString &root : modelRoots()) {
        const QString folder = root + u'/' + localeIdentifier;
        if (QFileInfo(folder).isDir())
            return SpeechModel{.acousticModel = folder + u"/acoustic-model"_s,
                               .languageModel = folder + u"/language-model.lm.bin"_s,
                               .dictionary = folder + u"/pronunciation.dict"_s};
    }
    return std::nullopt;
}
