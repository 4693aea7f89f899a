#pragma once

#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"

#include <QAbstractButton>

// The sidebar's wide button: "New Recording" on the accent gradient, or, while a recording runs,
// "Stop Recording" on the recording red with the running time. It paints no shadow of its own:
// its parent paints shadow() under it, so the button's frame is exactly its visible shape.
class SidebarRecordButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int cornerRadius = 12;

    explicit SidebarRecordButton(QWidget *parent = nullptr);

    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }
    // The running time shown while recording.
    void setDuration(const QString &duration);
    QString duration() const { return m_duration; }

    Shadow shadow() const;
    void retranslate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the running time is drawn, right-aligned in the button, for that text.
    QRectF timerRect(const QString &duration) const;

    bool m_recording = false;
    KeyboardFocus m_focus{this};
    QString m_duration;
};
