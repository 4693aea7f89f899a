#include "workflow/TranscriptionError.h"

#include "model/L10n.h"

using namespace Qt::Literals::StringLiterals;

TranscriptionError::TranscriptionError(Kind kind, QString recognizerDescription)
    : m_kind(kind), m_recognizerDescription(std::move(recognizerDescription))
{}

TranscriptionError TranscriptionError::recognitionFailed(QString recognizerDescription)
{
    return TranscriptionError(Kind::recognitionFailed, std::move(recognizerDescription));
}

TranscriptionError TranscriptionError::recognizerUnavailable()
{
    return TranscriptionError(Kind::recognizerUnavailable, {});
}

QString TranscriptionError::description() const
{
    switch (m_kind) {
    case Kind::recognitionFailed:
        return (L10n::isGerman() ? u"Transkription fehlgeschlagen: "_s : u"Transcription failed: "_s)
            + m_recognizerDescription;
    case Kind::recognizerUnavailable:
        return L10n::isGerman() ? u"Spracherkennung ist nicht verfuegbar fuer diese Sprache."_s
                                : u"Speech recognition is not available for this language."_s;
    }
    return {};
}
