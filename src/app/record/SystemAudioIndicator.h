#pragma once

#include "ui/kit/AnimatedValue.h"
#include "ui/kit/Theme.h"

#include <QString>
#include <QWidget>

// The note under the waveform on whether the computer's own audio is recorded too: a green or
// orange dot and a short text in a capsule.
class SystemAudioIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit SystemAudioIndicator(QWidget *parent = nullptr);

    // The note and its dot for either case, in the interface language.
    static QString text(bool hasSystemAudio);
    static SystemColor dotColor(bool hasSystemAudio);

    // Re-reads the notes in the interface language.
    void retranslate();
    void setHasSystemAudio(bool hasSystemAudio, bool animated);
    bool hasSystemAudio() const { return m_hasSystemAudio; }
    QString shownText() const { return m_texts[m_hasSystemAudio]; }
    // The change between the two notes is still being shown.
    bool isChanging() const { return m_look.isAnimating(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hasSystemAudio = false;
    // Microphone only, then with system audio.
    QString m_texts[2];
    // 0 microphone only, 1 with system audio.
    AnimatedValue m_look;
};
