#pragma once
// The sensor-ID dialog of hardware variants 2 and 3: shows the instrument's present I2C ID and sets
// a new one from 8 to 119 after a confirmation. It runs modally with the instrument open; the
// caller closes the instrument afterwards.
#include <QDialog>

#include <cstdint>
#include <string_view>

namespace torvo
{
class CSmallButton;
}
class InstrumentControl;
class QLabel;
class QLineEdit;

class CSensorIDDlg : public QDialog
{
    Q_OBJECT
  public:
    CSensorIDDlg(InstrumentControl& link, QWidget* parent = nullptr);

    static constexpr int kMinId = 8;
    static constexpr int kMaxId = 119;

    // The decimal value of `text`: leading white space and one sign allowed, digits up to the first
    // other character, 0 without digits. Values beyond the 32-bit range saturate instead of wrapping.
    static int32_t ParseId(std::string_view text);

    QLineEdit* IdField() const { return m_id; }
    torvo::CSmallButton* ApplyButton() const { return m_apply; }
    torvo::CSmallButton* CancelButton() const { return m_cancel; }

    void OnApply();

  private:
    InstrumentControl& m_link;
    QLineEdit* m_id = nullptr;
    torvo::CSmallButton* m_apply = nullptr;
    torvo::CSmallButton* m_cancel = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_hint = nullptr;
};
