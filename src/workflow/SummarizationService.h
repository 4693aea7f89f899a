#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

// Asks the backend for a summary of one transcript, in the interface language.
class SummarizationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSummarizing READ isSummarizing NOTIFY isSummarizingChanged)

public:
    explicit SummarizationService(QObject *parent = nullptr);

    bool isSummarizing() const { return m_isSummarizing; }

    // The backend's text unchanged. Throws SummarizationError for an empty transcript (nothing
    // is sent) and passes every error of the backend call on unchanged.
    QCoro::Task<QString> summarize(QString transcript);

signals:
    void isSummarizingChanged(bool isSummarizing);

private:
    void setSummarizing(bool on);

    bool m_isSummarizing = false;
};
