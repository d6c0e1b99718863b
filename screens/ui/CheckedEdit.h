#pragma once
// The text of an edit field checked at every change: a refused text goes back to the last accepted
// one, an accepted one is shown in its accepted form, and the operator's caret or selection stays
// where it was through either.
#include "screens/ui/EditSelection.h"

#include <QLineEdit>
#include <QString>

#include <string>

class CheckedEdit
{
  public:
    void Attach(QLineEdit* edit) { m_edit = edit; }
    // Forgets the caret of an earlier use of the field.
    void Reset()
    {
        m_guard = 0;
        m_sel = {};
    }

    const QString& LastValid() const { return m_lastValid; }
    void SetLastValid(const QString& text) { m_lastValid = text; }
    void SaveSelection() { m_sel.Save(*m_edit); }

    // Change the text without checking it; the change notice this raises only puts the saved caret
    // or selection back.
    void SetTextGuarded(const QString& text)
    {
        m_guard = 1;
        m_edit->setText(text);
        m_guard = 0;
    }
    void ClearGuarded()
    {
        m_guard = 1;
        m_edit->clear();
        m_guard = 0;
    }

    // The field's change notice. `accept(text, form)` puts the accepted form of `text` in `form`, or
    // refuses it with false. False when the change was one of this class's own and was not checked.
    template <class Accept> bool OnTextChanged(Accept accept)
    {
        if (m_guard) {
            m_sel.Restore(*m_edit);
            return false;
        }
        std::string form;
        if (accept(m_edit->text().toStdString(), form)) {
            SaveSelection();
            m_lastValid = QString::fromStdString(form);
            if (m_lastValid != m_edit->text())
                SetTextGuarded(m_lastValid);
        } else {
            SetTextGuarded(m_lastValid);
        }
        return true;
    }

  private:
    QLineEdit* m_edit = nullptr;
    int m_guard = 0;
    QString m_lastValid;
    EditSelection m_sel;
};
