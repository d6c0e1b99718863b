// The data-logger page of the thickness and corrosion screens as the window shows it: the digit
// statics, the digit up and down keys, the axis keys and the latched save and open buttons; what
// they do is the page's controller.
#include "screens/ui/CTorvoDlg.h"
#include "shell/ui/CSmallButton.h"

#include <QLabel>

void CTorvoDlg::ShowLoggerControls(bool on)
{
    m_digitUp->setVisible(on);
    m_digitDown->setVisible(on);
    for (torvo::CSmallButton* b : {m_save, m_open}) {
        b->SetPressedStyle(on ? 2 : 0);
        if (!on)
            b->SetLatched(false);
    }
    for (QLabel* digit : m_digits)
        digit->setVisible(on);
    for (int k = 0; k < 4; ++k) {
        torvo::CSmallButton* key = m_softKeys[static_cast<size_t>(k)];
        key->SetPressedStyle(on ? 1 : 0);
        if (!on) {
            key->setEnabled(true);
            key->SetLatched(false);
        }
    }
}

void CTorvoDlg::SetCellHoldsRecord(bool holds)
{
    m_save->SetLatched(holds);
    m_open->SetLatched(holds);
}

void CTorvoDlg::SetAxisKey(int axis, const std::u16string& caption, bool enabled, bool latched)
{
    torvo::CSmallButton* key = m_softKeys[static_cast<size_t>(axis)];
    key->setText(QString::fromStdU16String(caption));
    key->setEnabled(enabled);
    key->SetLatched(latched);
}

void CTorvoDlg::SetAxisKeyCaption(int axis, const std::u16string& caption)
{
    m_softKeys[static_cast<size_t>(axis)]->setText(QString::fromStdU16String(caption));
}

void CTorvoDlg::LatchAxisKey(int axis, bool latched)
{
    m_softKeys[static_cast<size_t>(axis)]->SetLatched(latched);
}

void CTorvoDlg::SetDigit(int i, int value, bool selected)
{
    QLabel* digit = m_digits[static_cast<size_t>(i)];
    digit->setText(QString::number(value));
    digit->setStyleSheet(selected ? QStringLiteral("color: yellow; background: rgb(0,0,255);")
                                  : QStringLiteral("color: white; background: black;"));
}

void CTorvoDlg::ShowDigit(int i, bool shown)
{
    m_digits[static_cast<size_t>(i)]->setVisible(shown);
}
