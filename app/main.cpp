#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("Korvel DSP configuration tool");
    label.resize(1230, 650);
    label.show();
    return QApplication::exec();
}
