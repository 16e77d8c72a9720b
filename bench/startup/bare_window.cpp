// The anchor: a bare Qt Widgets program that shows one window and ends as
// soon as it is up, exactly as the client does under ZARN_EXIT_AFTER_FIRST_SHOW.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("bare window"));
    window.resize(420, 260);
    window.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
