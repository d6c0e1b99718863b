#include "shell/ui/ModalLoops.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace controls
{

namespace
{

// Process-wide as the modal loops are: ending them concerns every dialog of the application.
bool g_ending = false;
QPointer<QTimer> g_sweeper;

void RejectModalDialogs()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

} // namespace

void EndModalLoops()
{
    g_ending = true;
    RejectModalDialogs();
    // A dialog that the code returning from one of them opens next goes the same way.
    if (!g_sweeper) {
        g_sweeper = new QTimer(qApp);
        g_sweeper->setInterval(20);
        QObject::connect(g_sweeper, &QTimer::timeout, [] { RejectModalDialogs(); });
        g_sweeper->start();
    }
}

bool ModalLoopsEnding()
{
    return g_ending;
}

void ResetModalLoops()
{
    g_ending = false;
    delete g_sweeper.data();
}

} // namespace controls
