#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

void zzInitResources();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zozivo"));
    zzInitResources();
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Zozivo"));
    w.resize(800, 600);
    w.show();
    return app.exec();
}
