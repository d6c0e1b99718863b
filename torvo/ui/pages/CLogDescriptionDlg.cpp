/*
 * Asks for a log description in a 300 x 160 dialog with a prompt, a plain text editor and OK and
 * Cancel buttons. Every text change passes through LimitLength, which cuts the editor back to
 * kMaxLength UTF-16 units. OK stores the limited text in m_description and accepts. Cancel only
 * rejects, so the description is set only by OK.
 */
#include "torvo/ui/pages/CLogDescriptionDlg.h"

#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ShowMessage.h"
#include "torvo/ui/pages/BlackDialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace
{
QRect Ltrb(int left, int top, int right, int bottom)
{
    // Turns edges into origin and size: (10, 30, 290, 110) becomes a 280 x 80 rect at (10, 30).
    return QRect(left, top, right - left, bottom - top);
}

// The first 100 units, never ending in half a surrogate pair.
QString Limited(const QString& text)
{
    int n = std::min<int>(int(text.size()), CLogDescriptionDlg::kMaxLength);
    // Example: 101 units with a high surrogate at index 99 gives n = 100, then 99, so the result
    // keeps 99 units and drops the split pair. A text of 100 units or fewer is returned whole.
    if (n > 0 && n < text.size() && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}
} // namespace

CLogDescriptionDlg::CLogDescriptionDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("logDescriptionDialog"));
    SetUpBlackDialog(*this, QSize(300, 160));

    const QFont font = controls::ControlFont(this, 0, 9.0f, controls::kFontBold);
    m_prompt = new QLabel(LanguageText(this, 218, QStringLiteral("Enter Log Description:")), this);
    m_prompt->setFont(font);
    m_prompt->setGeometry(Ltrb(10, 5, 290, 20));
    m_edit = new QPlainTextEdit(this);
    m_edit->setGeometry(Ltrb(10, 30, 290, 110));
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves the focus to the buttons instead of typing a tab into the description.
    m_edit->setTabChangesFocus(true);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &CLogDescriptionDlg::LimitLength);
    m_ok = new torvo::CSmallButton(this);
    m_ok->SetControlId(1225);
    m_ok->setGeometry(Ltrb(10, 120, 145, 150));
    m_ok->setText(LanguageText(this, 5, QStringLiteral("OK")));
    m_cancel = new torvo::CSmallButton(this);
    m_cancel->SetControlId(1226);
    m_cancel->setGeometry(Ltrb(155, 120, 290, 150));
    m_cancel->setText(LanguageText(this, 6, QStringLiteral("Cancel")));
    connect(m_ok, &torvo::CSmallButton::clicked, this, &CLogDescriptionDlg::OnOK);
    connect(m_cancel, &torvo::CSmallButton::clicked, this, &QDialog::reject);
    m_edit->setFocus();
}

void CLogDescriptionDlg::LimitLength()
{
    // The instrument's table holds 100 UTF-16 units; typing or pasting more is cut there.
    const QString text = m_edit->toPlainText();
    if (text.size() <= kMaxLength)
        return;
    // Blocks textChanged so that setPlainText does not call LimitLength again from inside itself.
    QSignalBlocker block(m_edit);
    m_edit->setPlainText(Limited(text));
    // Replacing the text puts the cursor back at the start, so it is moved to the end, where
    // typing continues.
    m_edit->moveCursor(QTextCursor::End);
}

void CLogDescriptionDlg::OnOK()
{
    // The text is taken at OK time and limited once more, so the result never exceeds kMaxLength
    // even if the editor holds more.
    m_description = Limited(m_edit->toPlainText());
    accept();
}
