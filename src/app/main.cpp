#include "extra_ca.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoor's Wobbleton"));
    trust_extra_ca();
    return 0;
}
