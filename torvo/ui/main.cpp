#include "platform/NumericLocale.h"
#include "torvo/ui/CVeloraM1App.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    torvo::UseCNumbers();
    QApplication::setApplicationName(QStringLiteral("Torvo"));
    CVeloraM1App theApp;
    return theApp.InitInstance(QApplication::arguments());
}
