#include "platform/NumericLocale.h"
#include "platform/RootEnvironment.h"
#include "torvo/ui/CVeloraM1App.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before anything reads a folder from the environment, Qt included.
    torvo::TakeOwnEnvironment("Torvo");
    QApplication app(argc, argv);
    torvo::UseCNumbers();
    QApplication::setApplicationName(QStringLiteral("Torvo"));
    CVeloraM1App theApp;
    return theApp.InitInstance(QApplication::arguments());
}
