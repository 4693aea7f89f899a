#pragma once

#include "ui/kit/AnimatedValue.h"
#include "ui/kit/Ink.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

// The record screen's status caption ("READY TO RECORD" or, in red, "RECORDING IN PROGRESS")
// with the live duration below it while recording. A change between the two looks cross-fades
// the caption and grows or shrinks the timer in; the timer's changed digits roll upwards.
class StatusSection : public QWidget
{
    Q_OBJECT

public:
    explicit StatusSection(QWidget *parent = nullptr);

    // The caption for either look, as shown (already in upper case), and its colour.
    static QString caption(bool isRecording);
    static Ink captionInk(bool isRecording);

    // Re-reads the captions in the interface language.
    void retranslate();
    void setRecording(bool recording, bool animated);
    bool isRecording() const { return m_recording; }
    // The duration text. It rolls to a new value only while the timer is on screen.
    void setDuration(const QString &text);
    QString captionText() const { return m_captions[m_recording]; }
    QString timerText() const { return m_timer; }
    bool isTimerShown() const { return m_recording; }
    bool isRolling() const { return m_roll.isAnimating(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QFont captionFont();
    static QFont timerFont();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal timerBlockHeight() const;
    // Where the timer is drawn.
    QRectF timerBox() const;
    // What a roll from m_previousTimer to m_timer moves: the columns of the changed digits, with
    // room above and below for the rolling glyphs; the whole timer when the lengths differ.
    QRect rollArea() const;
    void paintTimer(QPainter &p, const QRectF &box) const;

    bool m_recording = false;
    // Ready, then recording.
    QString m_captions[2];
    QString m_timer;
    QString m_previousTimer;
    // 0 ready, 1 recording: the caption's cross-fade and the timer's height and opacity.
    AnimatedValue m_look;
    // 0 to 1 from the previous duration text to the current one.
    AnimatedValue m_roll{1.0};
    QRect m_rollArea;
};
