#pragma once
// The measurement screen of the three families (page modes 6, 10, 11, 13 and 14): the A-scan
// display, the status line with the alarm LEDs and the big readout, the fixed buttons (save, open,
// back, freeze), the soft-key row and the readout panel, driven by a 100 ms acquisition tick.
#include "link/MeasuringFamily.h"
#include "model/IParamObserver.h"
#include "model/ParamId.h"
#include "screens/CCalibrationPage.h"
#include "screens/CLoggerPage.h"
#include "screens/SoftKeyPages.h"
#include "screens/ui/CScreenPage.h"

#include <array>
#include <memory>
#include <vector>

class CCommentDlg;
class CDgsViewControls;
class CDLCellAccess;
class IModelSource;
class CLargeButton;
class CParamControl;
class QComboBox;
namespace torvo
{
class CSmallButton;
}
class QLabel;

namespace torvo
{
class AScanPainterWidget;
class CMeasGrid;
} // namespace torvo

class CTorvoDlg : public CScreenPage,
                  private IParamObserver,
                  private torvo::ILoggerPageView,
                  private torvo::ICalibrationView
{
    Q_OBJECT
  public:
    // `models` and `link`: as CScreenPage takes them.
    CTorvoDlg(const PageContext& context, QWidget* parent, const IModelSource& models,
              torvo::IScreenLink* link = nullptr);
    ~CTorvoDlg() override;

    QSize ClientSize() const override { return {800, 600}; }
    // Stores the data-logger cursor in Init.ini, or keeps it on the PC for the next screen of this
    // logger on this instrument and says so.
    void Leaving() override;

    MeasuringFamily Family() const { return m_mode; }
    int Stage() const { return m_stage; }

    // For tests and the whole-program checks.
    QLabel* ReadoutLine() { return m_readout; }
    torvo::CSmallButton* SoftKey(int k) { return m_softKeys[static_cast<size_t>(k)]; }
    torvo::CSmallButton* BackButton() { return m_back; }
    torvo::CSmallButton* FreezeButton() { return m_freeze; }
    torvo::CSmallButton* SaveButton() { return m_save; }
    torvo::CSmallButton* OpenButton() { return m_open; }
    CDLCellAccess* Cells() { return m_cells.get(); }

    void OnTimer();
    void OnBack();

    // Soft-key pages (their own source file): a page of the table, a key press.
    void ShowSoftKeyPage(int page);
    // The soft key `k` (0 to kSoftKeysPerPage - 1, left to right, top row first) was pressed.
    void OnSoftKey(int k);
    int CurrentPage() const { return m_page; }
    std::optional<ParamId> EditedParam() const { return m_editedParam; }
    const torvo::SoftKeyPageTable& SoftKeyPages() const { return m_pages; }
    CParamControl* ParamControl() { return m_control; }
    QLabel* StaticDmin() { return m_dmin; }
    QLabel* StaticDmax() { return m_dmax; }
    torvo::CMeasGrid* ReadoutPanel() { return m_grid; }
    // The readout panel's two keys beside the readout line: show or hide it, next page.
    void OnReadoutPanelSwitch();
    void OnReadoutPanelPage();
    QLabel* ApiResult() { return m_apiResult; }
    QLabel* CalibrationResult() { return m_calResult; }
    // The calibration page's results of the tick: kept for "SET", which they enable.
    void SetCalibrationResults(float velocity, float probeDelay) override;
    void OnFreezeCommand();
    void ToggleFreeze();

    // The data-logger page of thickness and corrosion: the cell cursor moved one axis and one digit
    // at a time (none in flaw detection).
    torvo::CLoggerPage* Logger() { return m_logger.get(); }
    QLabel* LoggerDigitStatic(int i) { return m_digits[static_cast<size_t>(i & 3)]; }
    torvo::CSmallButton* DigitUpButton() { return m_digitUp; }
    torvo::CSmallButton* DigitDownButton() { return m_digitDown; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    // IScreenView
    void SetReadoutLine(const std::u16string& text) override;
    void SetLed(int gate, bool on) override;
    void SetBigText(const std::u16string& text, int highlight) override;
    void SetBigTextHighlight(int highlight) override;
    void SetStaticText(int id, const std::u16string& text) override;
    bool ReadoutPanelVisible() override;
    int ReadoutPanelPage() override;
    void RedrawReadoutPanel() override;
    void EndHalfScreen() override;
    void LeaveScreen(PageExit exit) override;
    // IParamObserver: the model's notices.
    void OnParamMessage(ParamMessage message, ParamId id) override;
    void OnAScanModeChanged() override;
    // ILoggerPageView
    void ShowLoggerControls(bool on) override;
    void SetCellHoldsRecord(bool holds) override;
    void SetAxisKey(int axis, const std::u16string& caption, bool enabled, bool latched) override;
    void SetAxisKeyCaption(int axis, const std::u16string& caption) override;
    void LatchAxisKey(int axis, bool latched) override;
    void SetDigit(int i, int value, bool selected) override;
    void ShowDigit(int i, bool shown) override;
    // ICalibrationView (its statics' texts go through SetStaticText above)
    void ShowReferenceControl(bool on) override;
    void ShowStatic(int id, bool shown) override;
    void SetSoftKeyEnabled(int key, bool on) override;
    void SelectGate(int gate) override;
    bool Confirm(const std::u16string& text) override;
    void Refuse(const std::u16string& text) override;
    QLabel* StaticOf(int id) const;

    void OnInitDialog();
    void LayoutControls();
    void BuildSoftKeyPages();
    void OnPainterMessage(quint32 code, quintptr wParam, qintptr lParam);
    void DetachControls(bool unbind) override;
    void DetachViews() override;
    void ColourReadoutLine();
    void RelatchSetKeys(ParamId id);
    bool RefreshParameterKey(torvo::CSmallButton& b, const torvo::SoftKey& key);
    void RefreshSoftKeys();
    void ApplyPeakHoldKey();
    void ShowHeldReadouts();
    void EditParameter(const torvo::SoftKey& key);
    void EndParameterEdit();
    void LeaveSoftKeyPage();
    // The way out of this screen by its back button: the start page or the family's menu.
    PageExit BackExit() const;
    void ToggleDD();
    // What a key's row says besides its kind.
    void ApplyKeyEffect(const torvo::SoftKey& key);
    bool MultiEcho() const;
    // The calibration page shown and whose results the tick forms.
    void ShowCalibrationPage(int page);
    void EvaluateApi();
    QLabel* MakeStatic(const QRect& r, int pixelSize, bool shown);

    MeasuringFamily m_mode = MeasuringFamily::FlawDetection;
    int m_stage = 0;
    int m_group = 6;
    bool m_freezePending = false;
    float m_rangeBeforeHalf = 0;

    torvo::CMeasGrid* m_grid = nullptr;
    torvo::CSmallButton* m_save = nullptr;
    torvo::CSmallButton* m_open = nullptr;
    torvo::CSmallButton* m_back = nullptr;
    torvo::CSmallButton* m_freeze = nullptr;
    std::array<torvo::CSmallButton*, torvo::kSoftKeysPerPage> m_softKeys{};
    std::array<QLabel*, 2> m_leds{};
    QLabel* m_readout = nullptr;
    QLabel* m_panelSwitch = nullptr;
    QLabel* m_panelPage = nullptr;
    QLabel* m_dmin = nullptr;
    QLabel* m_dmax = nullptr;
    QLabel* m_delayLabel = nullptr;
    QLabel* m_delayValue = nullptr;
    QLabel* m_calLabel = nullptr;               // 1048: "US Velocity" on the calibration pages
    QLabel* m_calResult = nullptr;              // 1049: the calibration result
    std::array<QLabel*, 4> m_digits{};          // 1193..1196: logger axis digits, units first
    torvo::CSmallButton* m_digitUp = nullptr;   // 1224
    torvo::CSmallButton* m_digitDown = nullptr; // 1225
    // The data logger's cell cursor and its page (thickness and corrosion only).
    std::unique_ptr<CDLCellAccess> m_cells;
    std::unique_ptr<torvo::ILoggerCells> m_loggerCells;
    std::unique_ptr<torvo::CLoggerPage> m_logger;
    std::unique_ptr<torvo::CCalibrationPage> m_calibration;
    QString m_readoutColour;

    torvo::SoftKeyPageTable m_pages{};
    int m_page = 0;
    std::optional<ParamId> m_editedParam;
    torvo::SoftKeyEffect m_editEffect = torvo::SoftKeyEffect::None;
    CParamControl* m_control = nullptr;
    QLabel* m_apiResult = nullptr;

    // --- set-up files and data-logger cells (CTorvoDlgSetups.cpp) ------------------------------
  public:
    // The open and save buttons: at once, or on the next tick after the half-screen view is off.
    void OnLoadCommand();
    void OnSaveCommand();
    void SaveSetup();
    void LoadSetup();

  private:
    void StoreLoggerCell();
    void LoadLoggerCell();
    void RunDeferredCommands();
    bool DeferCommand(bool& pending);
    void RefreshAfterLoad();
    void RefreshFamilyReadouts();
    void ApplyOperatorLock();

    bool m_loadPending = false;
    bool m_savePending = false;

    // --- the DGS view of flaw detection (CTorvoDlgDgs.cpp) ---------------------------------------
  public:
    bool DgsViewOn() const { return m_dgsView; }
    CDgsViewControls* DgsView() { return m_dgs.get(); }

  private:
    void EnterDgsView();
    void LeaveDgsView();
    void LayoutDgsView();
    QList<QWidget*> MeasuringWidgets() const;

    bool m_dgsView = false;
    std::unique_ptr<CDgsViewControls> m_dgs;
};
