#pragma once
// The caret or selection of an edit field, kept across a text that is put back after a refused
// character, so the operator's place in the text is not lost.
#include <QLineEdit>

#include <algorithm>

struct EditSelection {
    int start = 0;
    int end = 0;

    void Save(const QLineEdit& edit)
    {
        if (edit.hasSelectedText()) {
            start = edit.selectionStart();
            end = start + int(edit.selectedText().size());
        } else {
            start = end = edit.cursorPosition();
        }
    }

    void Restore(QLineEdit& edit) const
    {
        const int length = int(edit.text().size());
        const int from = std::min(start, length);
        const int to = std::min(end, length);
        if (from == to)
            edit.setCursorPosition(from);
        else
            edit.setSelection(from, to - from);
    }
};
