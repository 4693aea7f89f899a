#pragma once

#include "ui/kit/AnimatedValue.h"

#include <QWidget>

class AudioWaveformView;
class PlainLabel;
class SystemAudioIndicator;
class TransitionEffect;

// The record screen's part below the button: the waveform over the system-audio note while
// recording, otherwise the hint to click. The two cross over with fades (the waveform also grows
// from 0.92) while the section changes its height; it is never lower than 52.
class WaveformSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sectionMinimumHeight = 52;
    static constexpr int spacing = 16;
    static constexpr int waveformHeight = 52;
    static constexpr int waveformMaxWidth = 340;

    explicit WaveformSection(QWidget *parent = nullptr);

    AudioWaveformView *waveform() const { return m_waveform; }
    SystemAudioIndicator *indicator() const { return m_indicator; }
    PlainLabel *hint() const { return m_hint; }

    void retranslate();
    void setRecording(bool recording, bool animated);
    bool isRecording() const { return m_recording; }
    bool isChanging() const { return m_look.isAnimating(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLook();
    void placeChildren();
    int recordingHeight() const;

    bool m_recording = false;
    AudioWaveformView *m_waveform;
    SystemAudioIndicator *m_indicator;
    PlainLabel *m_hint;
    TransitionEffect *m_waveformEffect;
    TransitionEffect *m_indicatorEffect;
    TransitionEffect *m_hintEffect;
    // 0 hint, 1 waveform.
    AnimatedValue m_look;
};
