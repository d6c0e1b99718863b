/*
 * Runs the sensor-ID dialog. The constructor reads the present ID from the instrument and shows it
 * only when it lies within 8..119. OnApply parses the field with ParseId, checks the range and
 * asks for confirmation, then writes the ID, accepting the dialog only when the instrument
 * confirms the write.
 */
#include "torvo/ui/pages/CSensorIDDlg.h"

#include "link/InstrumentControl.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ShowMessage.h"
#include "torvo/ui/pages/BlackDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <cstdint>
#include <limits>

// Skips spaces and \t through \r, takes one sign, then reads digits until the first other
// character. Accumulation stops once the value reaches kLimit (2^31), so int64 never overflows.
// "99999999999" stops at 9999999999, is clamped to 2^31 and returns INT32_MAX; "-2147483649" is
// clamped to 2^31 and returns -2^31.
int32_t CSensorIDDlg::ParseId(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Past the 32-bit range every further digit changes nothing: the value is out of range anyway.
        if (value < kLimit)
            value = value * 10 + (text[i] - '0');
    }
    if (value > kLimit)
        value = kLimit;
    if (negative)
        return int32_t(-value); // -2^31 at most
    return value >= kLimit ? std::numeric_limits<int32_t>::max() : int32_t(value);
}

CSensorIDDlg::CSensorIDDlg(InstrumentControl& link, QWidget* parent) : QDialog(parent), m_link(link)
{
    // 213 x 77 dialog units of the system font.
    SetUpBlackDialog(*this, QSize(320, 125));

    const QFont font = controls::ControlFont(this, 0, 10.0f, controls::kFontBold);
    m_label = new QLabel(LanguageText(this, 233, "I2C ID") + QStringLiteral(":"), this);
    m_label->setFont(font);
    m_label->setGeometry(15, 20, 110, 26);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_id = new QLineEdit(this);
    m_id->setFont(font);
    m_id->setGeometry(135, 20, 90, 26);
    // Digits only and nine at most, so input from the field never reaches ParseId's saturation; an
    // empty field parses to 0 and is refused by the range check.
    m_id->setMaxLength(9);
    m_id->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_id));
    m_hint = new QLabel(LanguageText(this, 239, "Allowed values: 8-119"), this);
    m_hint->setGeometry(15, 52, 290, 20);
    m_hint->setAlignment(Qt::AlignCenter);
    m_apply = new torvo::CSmallButton(this);
    m_apply->SetControlId(1046);
    m_apply->setGeometry(60, 82, 95, 30);
    m_apply->setText(LanguageText(this, 178, "Apply"));
    m_cancel = new torvo::CSmallButton(this);
    m_cancel->SetControlId(1229);
    m_cancel->setGeometry(165, 82, 95, 30);
    m_cancel->setText(LanguageText(this, 6, "Cancel"));
    connect(m_apply, &torvo::CSmallButton::clicked, this, &CSensorIDDlg::OnApply);
    connect(m_cancel, &torvo::CSmallButton::clicked, this, &QDialog::reject);

    // An ID read outside 8..119 leaves the field empty rather than showing a value Apply would
    // refuse.
    const int present = m_link.ReadSensorId();
    if (present >= kMinId && present <= kMaxId)
        m_id->setText(QString::number(present));
    m_id->setFocus();
}

void CSensorIDDlg::OnApply()
{
    const int32_t value = ParseId(m_id->text().toStdString());
    // Out-of-range input keeps the dialog open with the field as typed. A value that passes this
    // check fits in a byte, so the later uint8_t conversion keeps it whole.
    if (value < kMinId || value > kMaxId) {
        ShowMessage(this,
                    LanguageText(this, 240, "Incorrect I2C ID. Please enter ID between the values: 8-119."),
                    CaptionText(), MB_OK);
        return;
    }
    if (ShowMessage(this, LanguageText(this, 236, "Are you sure you wish to set this I2C ID?"), CaptionText(),
                    MB_YESNO) != IDYES)
        return;
    // A write the instrument did not confirm is said, and the dialog stays for another try.
    if (m_link.WriteSensorId(uint8_t(value)) != 1) {
        ShowMessage(this, LanguageText(this, 234, "USB Connection Failed!"), CaptionText(),
                    MB_OK | MB_ICONERROR);
        return;
    }
    accept();
}
