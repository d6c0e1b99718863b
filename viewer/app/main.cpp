// TorvoViewer: browses recorded files on the PC and on the attached instrument and opens them in
// the post-processing plug-in's review windows.
#include "platform/NumericLocale.h"
#include "platform/RootEnvironment.h"
#include "viewer/app/CVDesk7App.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Before anything reads the environment, Qt included: root with another account's starts again.
    torvo::TakeOwnEnvironment("TorvoViewer", argv);
    QApplication app(argc, argv);
    torvo::UseCNumbers();
    CVDesk7App::NameApplication();
    CVDesk7App viewer;
    return viewer.Run();
}
