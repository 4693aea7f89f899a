// The reference for bench_window: a Qt Widgets window with one label, of the main window's size,
// and nothing else. bench_window starts it and times it as it times the application.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Hello"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
