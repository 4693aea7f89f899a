#pragma once

#include <QString>
#include <QWidget>

class PlainLabel;
class Spinner;

// The capsule at the bottom of the record screen while a transcription or a summary runs: a
// spinner and the step's caption.
class ProcessingBar : public QWidget
{
    Q_OBJECT

public:
    explicit ProcessingBar(QWidget *parent = nullptr);

    // The opacity of the white border inside the capsule's edge.
    static qreal borderOpacity(bool dark);

    // Shown as it stands; an empty status leaves the spinner alone in the capsule.
    void setStatus(const QString &status);
    QString status() const;
    Spinner *spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Spinner *m_spinner;
    PlainLabel *m_label;
};
