// The data-logger page of the thickness and corrosion screens: soft keys 0..3 pick an axis of the
// logger's grid, the digit statics show that axis's coordinate digit by digit, and the up and down
// keys change the selected digit and move the cell cursor. The save and open buttons stay latched
// while the cursor's cell holds a record, so the operator sees at once whether a store overwrites.
#include "link/CDLCellAccess.h"
#include "screens/SoftKeyCalibration.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/ui/CSmallButton.h"

#include <QLabel>

namespace
{

constexpr int kAxisLabelText = 160; // "X", "Y", "Z", "Rt"
constexpr int kFirstDigitId = 1193;
constexpr int kDigitUpId = 1224;

// `name`: the axis's text.
QString AxisLabel(const QString& name)
{
    return name + QStringLiteral(":");
}

QString AxisCaption(const QString& name, int32_t value)
{
    return AxisLabel(name) + QStringLiteral(" %1").arg(value);
}

} // namespace

void CTorvoDlg::ShowLoggerPage()
{
    m_digitUp->show();
    m_digitDown->show();
    m_loggerAxis = 0;
    m_loggerDigit = 0;
    m_save->SetPressedStyle(2);
    m_open->SetPressedStyle(2);
    for (QLabel* digit : m_digits)
        digit->show();
    for (int k = 0; k < 4; ++k)
        m_softKeys[static_cast<size_t>(k)]->SetPressedStyle(1);
    ShowLoggerCursor();
}

void CTorvoDlg::ShowLoggerCursor()
{
    int32_t v[4] = {0, 0, 0, 0};
    m_cellHoldsRecord = m_cells && m_cells->GetCursor(v[0], v[1], v[2], v[3]) != 0;
    for (size_t i = 0; i < 4; ++i)
        m_axisValues[i] = v[i];
    m_save->SetLatched(m_cellHoldsRecord);
    m_open->SetLatched(m_cellHoldsRecord);
    for (int i = 0; i < 4; ++i) {
        torvo::CSmallButton* key = m_softKeys[static_cast<size_t>(i)];
        const bool used = m_cells && m_cells->GetAxisDigits(i) != 0;
        if (used) {
            key->setText(AxisCaption(Text(kAxisLabelText + i), m_axisValues[static_cast<size_t>(i)]));
            key->setEnabled(true);
            key->SetLatched(i == m_loggerAxis);
        } else {
            // An axis the layout does not use cannot be selected.
            key->setText(AxisLabel(Text(kAxisLabelText + i)));
            key->setEnabled(false);
            key->SetLatched(false);
        }
    }
    // The refresh ends on axis 0, as if its key had been pressed.
    if (m_page == torvo::kLoggerPage)
        OnSoftKey(0);
}

void CTorvoDlg::OnLoggerAxis(int axis)
{
    if (axis < 0 || axis > 3)
        return;
    m_loggerAxis = axis;
    m_loggerDigit = 0;
    const int shown = m_cells ? m_cells->GetAxisDigits(axis) : 0;
    for (int i = 0; i < 4; ++i)
        m_digits[static_cast<size_t>(i)]->setVisible(i < shown);
    for (int k = 0; k < 4; ++k) {
        torvo::CSmallButton* key = m_softKeys[static_cast<size_t>(k)];
        if (key->isEnabled())
            key->SetLatched(k == axis);
    }
    ShowLoggerDigits();
}

void CTorvoDlg::ShowLoggerDigits()
{
    m_digitValues = torvo::SplitAxisDigits(m_axisValues[static_cast<size_t>(m_loggerAxis)]);
    for (int i = 0; i < 4; ++i) {
        QLabel* digit = m_digits[static_cast<size_t>(i)];
        digit->setText(QString::number(m_digitValues[static_cast<size_t>(i)]));
        digit->setStyleSheet(i == m_loggerDigit ? QStringLiteral("color: yellow; background: rgb(0,0,255);")
                                                : QStringLiteral("color: white; background: black;"));
    }
}

void CTorvoDlg::OnLoggerDigit(int id)
{
    const int i = id - kFirstDigitId;
    // Only a digit the selected axis shows can be picked.
    if (i < 0 || i > 3 || !m_cells || i >= m_cells->GetAxisDigits(m_loggerAxis))
        return;
    m_loggerDigit = i;
    ShowLoggerDigits();
}

void CTorvoDlg::OnLoggerDigitStep(int id)
{
    if (!m_cells || m_page != torvo::kLoggerPage)
        return;
    const size_t sel = static_cast<size_t>(m_loggerDigit);
    m_digitValues[sel] =
        id == kDigitUpId ? torvo::DigitUp(m_digitValues[sel]) : torvo::DigitDown(m_digitValues[sel]);
    const size_t axis = static_cast<size_t>(m_loggerAxis);
    m_axisValues[axis] = torvo::ComposeAxisValue(m_digitValues, m_cells->GetAxisDigits(m_loggerAxis));
    // The seek keeps every coordinate inside the grid and writes the clamped values back.
    m_cellHoldsRecord =
        m_cells->SeekCell(m_axisValues[0], m_axisValues[1], m_axisValues[2], m_axisValues[3]) != 0;
    m_save->SetLatched(m_cellHoldsRecord);
    m_open->SetLatched(m_cellHoldsRecord);
    m_softKeys[axis]->setText(AxisCaption(Text(kAxisLabelText + m_loggerAxis), m_axisValues[axis]));
    ShowLoggerDigits();
}

void CTorvoDlg::LeaveLoggerPage()
{
    m_digitUp->hide();
    m_digitDown->hide();
    for (torvo::CSmallButton* b : {m_save, m_open}) {
        b->SetPressedStyle(0);
        b->SetLatched(false);
    }
    for (QLabel* digit : m_digits)
        digit->hide();
    for (int k = 0; k < 4; ++k) {
        torvo::CSmallButton* key = m_softKeys[static_cast<size_t>(k)];
        key->setEnabled(true);
        key->SetLatched(false);
        key->SetPressedStyle(0);
    }
}
