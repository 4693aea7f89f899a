#include "audio/AudioCaptureError.h"

#include "model/L10n.h"

using namespace Qt::Literals::StringLiterals;

QString AudioCaptureError::description() const
{
    switch (m_kind) {
    case noAudioInput:
        break;
    }
    return L10n::isGerman() ? u"Kein Mikrofon gefunden."_s : u"No microphone found."_s;
}
