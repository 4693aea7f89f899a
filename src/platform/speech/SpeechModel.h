#pragma once

#include <QString>

#include <optional>

// The files of one pocketsphinx model. "en-US" is Debian's US English model; any other locale
// is a folder named after the locale under $XDG_DATA_HOME/vantrell/speech/ (searched first) or
// /usr/share/vantrell/speech/, holding acoustic-model/, language-model.lm.bin and
// pronunciation.dict.
struct SpeechModel
{
    QString acousticModel;
    QString languageModel;
    QString dictionary;

    // None when no model is installed for the locale. Whether the files load is not checked.
    static std::optional<SpeechModel> forLocale(const QString &localeIdentifier);
};
