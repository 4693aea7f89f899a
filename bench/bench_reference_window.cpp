// The references of the window benchmarks: plain Qt Widgets windows of the main window's size,
// started and watched as the application is.
//   (no argument)        a window with one label
//   --list FILE          a list of the rows in FILE (UTF-8, rows of two lines each, a blank line
//                        between rows), read before the window shows; with --tell-area it prints
//                        "area X Y W H", where its rows lie in the window, once it shows
//   --library FOLDER     a list of the titles and dates of the recordings in FOLDER's
//                        recordings.json, read with simdjson before the window shows
//   --ring               a ring of the record button's size that turns in the middle, repainting
//                        only its square at 12.5 frames a second
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTimer>

#include <simdjson.h>

#include <cstdio>

namespace {
constexpr int kWidth = 1100;
constexpr int kHeight = 720;

class Ring : public QWidget
{
public:
    Ring()
    {
        m_frames.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_frames, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 2) % 360;
            update(square());
        });
        m_frames.start(80);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(square(), palette().window());
        p.translate(QRectF(rect()).center());
        p.rotate(m_angle);
        QConicalGradient gradient(QPointF(0, 0), 0);
        gradient.setColorAt(0, QColor(108, 92, 232, 56));
        gradient.setColorAt(0.5, QColor(10, 133, 227, 31));
        gradient.setColorAt(1, QColor(108, 92, 232, 56));
        p.setPen(QPen(QBrush(gradient), 1.5));
        p.drawEllipse(QPointF(0, 0), 81, 81);
    }

private:
    QRect square() const
    {
        QRect ring(0, 0, 168, 168);
        ring.moveCenter(rect().center());
        return ring;
    }

    QTimer m_frames;
    int m_angle = 0;
};
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--ring"))) {
        Ring window;
        window.resize(kWidth, kHeight);
        window.show();
        return app.exec();
    }
    const qsizetype listAt = arguments.indexOf(QStringLiteral("--list"));
    const qsizetype libraryAt = arguments.indexOf(QStringLiteral("--library"));
    if (std::max(listAt, libraryAt) > 0 && std::max(listAt, libraryAt) + 1 < arguments.size()) {
        QStringList rows;
        if (listAt > 0) {
            QFile file(arguments[listAt + 1]);
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            rows = QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
        } else {
            simdjson::dom::parser parser;
            const std::string path = (arguments[libraryAt + 1] + QStringLiteral("/recordings.json")).toStdString();
            for (simdjson::dom::element recording : parser.load(path).get_array()) {
                const std::string_view title = recording["title"].get_string();
                const std::string_view date = recording["date"].get_string();
                rows << QString::fromUtf8(title.data(), qsizetype(title.size())) + u'\n'
                        + QString::fromUtf8(date.data(), qsizetype(date.size()));
            }
        }
        QListWidget window;
        window.addItems(rows);
        window.resize(kWidth, kHeight);
        window.show();
        // Told once the list has laid out its rows and its scroll bar.
        if (arguments.contains(QStringLiteral("--tell-area"))) {
            QTimer::singleShot(1000, &window, [&window] {
                const QRect area(window.viewport()->mapTo(&window, QPoint(0, 0)), window.viewport()->size());
                std::printf("area %d %d %d %d\n", area.x(), area.y(), area.width(), area.height());
                std::fflush(stdout);
            });
        }
        return app.exec();
    }
    QLabel window(QStringLiteral("Hello"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(kWidth, kHeight);
    window.show();
    return app.exec();
}
