#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantrell"));
    QApplication::setApplicationName(QStringLiteral("Vantrell"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vantrell"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
