#include "platform/NumericLocale.h"
#include "platform/RootEnvironment.h"
#include "torvo/ui/CVeloraM1App.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before anything reads the environment, Qt included: root with another account's starts again.
    torvo::TakeOwnEnvironment("Torvo", argv);
    QApplication app(argc, argv);
    torvo::UseCNumbers();
    QApplication::setApplicationName(QStringLiteral("Torvo"));
    CVeloraM1App theApp;
    return theApp.InitInstance(QApplication::arguments());
}
