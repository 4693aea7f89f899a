#pragma once

#include "BenchRuns.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cstring>
#include <vector>

namespace bench {

// parec on one source of the test sound server, as 48 kHz mono float, from its construction to
// finish(): what the server delivered, recorded by a process of its own.
class Parec
{
public:
    Parec(const QString &device, const QString &file) : m_file(file)
    {
        m_process.setStandardOutputFile(file);
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("--device=") + device, QStringLiteral("--format=float32le"),
                         QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--raw")});
        if (!m_process.waitForStarted())
            timedOut("parec did not start within 30 s");
    }
    std::vector<float> finish()
    {
        m_process.terminate();
        if (!m_process.waitForFinished())
            timedOut("parec did not end within 30 s");
        QFile raw(m_file);
        raw.open(QIODevice::ReadOnly);
        const QByteArray bytes = raw.readAll();
        std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

private:
    QString m_file;
    QProcess m_process;
};

}
