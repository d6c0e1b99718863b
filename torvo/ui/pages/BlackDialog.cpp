/*
 * Gives a QDialog the program's caption, modality, a fixed size and a black, auto-filled
 * background with white text.
 */
#include "torvo/ui/pages/BlackDialog.h"

#include "shell/ui/ShowMessage.h"

#include <QDialog>

void SetUpBlackDialog(QDialog& dialog, QSize clientSize)
{
    dialog.setWindowTitle(CaptionText());
    dialog.setModal(true);
    dialog.setFixedSize(clientSize);
    QPalette pal = dialog.palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    dialog.setPalette(pal);
    dialog.setAutoFillBackground(true);
}
