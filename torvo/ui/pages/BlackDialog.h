#pragma once
// The look of the program's small modal dialogs: the program's caption, a fixed client size, a
// black background with white static texts.
#include <QSize>

class QDialog;

void SetUpBlackDialog(QDialog& dialog, QSize clientSize);
