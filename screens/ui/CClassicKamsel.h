#pragma once
// The classic operating panel of flaw detection: a compact page with the A-scan in the painter's
// classic view, five parameter controls chosen by the eight-cell menu strip, the measured value,
// the two gate alarm indicators, freeze, set-up open and save, the DAC curve popup and a DGS view
// that enlarges the window. Its own 100 ms tick acquires and reads out as the measurement
// screen's does, without the work of the full screen.
#include "model/IParamObserver.h"
#include "screens/ui/CScreenPage.h"

#include <array>
#include <memory>

class CCommentDlg;
class CDACCurveDlg;
class CDgsViewControls;
class IModelSource;
class CMenuControl;
class CParamControl;
namespace torvo
{
class CSmallButton;
}
class QLabel;

namespace torvo
{
class AScanPainterWidget;
}

class CClassicKamsel : public CScreenPage, private IParamObserver
{
    Q_OBJECT
  public:
    static constexpr QSize kPanelClient{640, 293};
    static constexpr QSize kDgsClient{640, 430};

    // `models` and `link`: as CScreenPage takes them.
    CClassicKamsel(const PageContext& context, QWidget* parent, const IModelSource& models,
                   torvo::IScreenLink* link = nullptr);
    ~CClassicKamsel() override;

    QSize ClientSize() const override { return m_dgsView ? kDgsClient : kPanelClient; }

    // The commands of the panel's buttons.
    void OnTimer();
    void OnClose();
    void OnMisc();
    void OnFreeze();
    void OnPreviousCell();
    void OnNextCell();
    void OnDacCurve();
    void OnSave();
    void OnOpen();
    void OnDgs();
    void OnDgsClose();
    // The painter's double click.
    void OnPanelClose();

    // For tests and the whole-program checks.
    CMenuControl* Menu() { return m_menu; }
    CParamControl* SlotControl(int i) { return m_slots[static_cast<size_t>(i)]; }
    CDgsViewControls* DgsView() { return m_dgs.get(); }
    CDACCurveDlg* DacCurve() { return m_dac.get(); }
    QLabel* ValueStatic() { return m_value; }
    torvo::CSmallButton* FreezeButton() { return m_freeze; }
    QLabel* ValueLabel() { return m_valueLabel; }
    QLabel* Indicator(int gate) { return m_indicators[gate == 0 ? 0 : 1]; }
    bool IndicatorOn(int gate) const { return m_indicatorOn[gate == 0 ? 0 : 1]; }
    torvo::CSmallButton* Button(int id);
    bool DgsViewOn() const { return m_dgsView; }
    // Tests tick by hand: the timer stays off until an operation restarts it.
    void StopTicking() { m_timer.stop(); }

  private:
    // IScreenView
    void SetReadoutLine(const std::u16string& text) override;
    void SetLed(int gate, bool on) override;
    void SetBigText(const std::u16string&, int) override {}
    void SetBigTextHighlight(int) override {}
    void SetStaticText(int, const std::u16string&) override {}
    bool ReadoutPanelVisible() override { return false; }
    int ReadoutPanelPage() override { return 0; }
    void RedrawReadoutPanel() override {}
    void LeaveScreen(PageExit exit) override;
    // IParamObserver
    void OnParamMessage(ParamMessage message, ParamId id) override;
    void OnAScanModeChanged() override;

    void OnInitDialog();
    void Layout();
    void LayoutDgsView();
    void RequestExit(PageExit exit);
    void OnMenuMessage(uint32_t code);
    void RefreshValueLabel();
    void DgsButtonRule();
    void LockRule();
    void DetachControls(bool unbind) override;
    void RemoteSettingsLoaded() override;
    QList<QWidget*> PanelWidgets() const;

    std::unique_ptr<CDgsViewControls> m_dgs;
    std::unique_ptr<CDACCurveDlg> m_dac;
    bool m_dgsView = false;
    std::array<bool, 2> m_indicatorOn{};

    // The panel's controls by id; the painter (the base's m_painter) is 1022.
    std::array<CParamControl*, 5> m_slots{};    // 1209..1213
    CMenuControl* m_menu = nullptr;             // 1214
    torvo::CSmallButton* m_close = nullptr;     // 1012
    torvo::CSmallButton* m_misc = nullptr;      // 1024
    torvo::CSmallButton* m_dacButton = nullptr; // 1030
    torvo::CSmallButton* m_freeze = nullptr;    // 1025
    torvo::CSmallButton* m_previous = nullptr;  // 1026
    torvo::CSmallButton* m_next = nullptr;      // 1027
    torvo::CSmallButton* m_open = nullptr;      // 1034
    torvo::CSmallButton* m_save = nullptr;      // 1023
    torvo::CSmallButton* m_dgsButton = nullptr; // 1035
    QLabel* m_alarmLabel = nullptr;             // 1033
    std::array<QLabel*, 2> m_indicators{};      // 1028, 1029
    QLabel* m_valueLabel = nullptr;             // 1032
    QLabel* m_value = nullptr;                  // 1031
};
