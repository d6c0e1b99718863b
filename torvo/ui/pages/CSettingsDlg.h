#pragma once
// The settings page: measurement unit, language, buzzer (the sensor ID on hardware variants 2 and
// 3), sleep mode, the option to power the instrument off when the program ends, and the version.
#include "torvo/ui/pages/CMenuPage.h"

struct AppSettings;
class CLargeButton;
class CSimpleRadio;
class QLabel;

class CSettingsDlg : public CMenuPage
{
    Q_OBJECT
  public:
    // `flags`: the program's options; the shut-down option is kept there.
    CSettingsDlg(const PageContext& context, QWidget* parent, AppSettings& flags);

    static constexpr int kVersionMajor = 2;
    static constexpr int kVersionMinor = 8;

    CLargeButton* UnitButton() const { return m_unit; }
    CLargeButton* BackButton() const { return m_back; }
    CLargeButton* LanguageButton() const { return m_language; }
    CSimpleRadio* ShutdownOption() const { return m_shutdown; }
    QLabel* VersionLine() const { return m_version; }
    CLargeButton* BuzzerButton() const { return m_buzzer; }
    CLargeButton* SleepButton() const { return m_sleep; }

    void OnBack();
    void OnLanguage();
    void OnShutdownOption();
    void OnUnit();
    void OnBuzzer();
    void OnSleep();

  protected:
    void OnKeypadKey(int key) override;
    void showEvent(QShowEvent* e) override;

  private:
    AppSettings& m_flags;
    CLargeButton* m_unit = nullptr;
    CLargeButton* m_back = nullptr;
    CLargeButton* m_language = nullptr;
    CSimpleRadio* m_shutdown = nullptr;
    QLabel* m_version = nullptr;
    CLargeButton* m_buzzer = nullptr;
    CLargeButton* m_sleep = nullptr;
};
