#pragma once
// The controls of a DGS view: the probe and reflector lists with their headings, the four DGS
// parameter controls, the two reference buttons (calibration block, back wall) and "Modify",
// "Apply" and "Close". The measurement screen and the classic panel place them apart and hide their
// own controls around them; what the buttons do is the view's controller, the same in both.
#include "screens/CDgsView.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class CLargeButton;
class CParamControl;
namespace torvo
{
class CSmallButton;
}
class IDgsList;
class ModelBinding;
class ModelDgs;
class ModelParams;
class QComboBox;
class QLabel;
class QWidget;

namespace torvo
{
class AScanPainterWidget;
class CLDBReader;
} // namespace torvo

// The parts of the set-up model a DGS view drives: all null while there is no model.
struct DgsViewModel {
    ModelDgs* dgs = nullptr;
    ModelBinding* binding = nullptr; // takes the four controls
    const ModelParams* params = nullptr;
};

class CDgsViewControls : private torvo::IDgsViewView
{
  public:
    struct Layout {
        QRect probeHeading, probes, diameterHeading, diameters;
        std::array<QRect, 4> controls;
        std::array<QRect, 3> buttons; // Modify, Apply, Close
        QRect block, backwall;
        int headingPixels = 11;
        QString headingStyle;          // style sheet of the two headings
        int listPoints = 10;           // the lists' font
        float buttonPoints = 11;       // Modify, Apply, Close
        int controlSlotBase = -1;      // slot ids of the four controls from here; -1 leaves them unset
        QSize picture{150, 200};       // the reference buttons' faces
        bool captionInOneLine = false; // the block caption side by side, else in three lines
    };

    // Makes the controls, hidden, as children of `host`; binds them to `model` when there is one.
    // `language` gives the captions and messages; it outlives the controls.
    CDgsViewControls(QWidget& host, const DgsViewModel& model, torvo::AScanPainterWidget& painter,
                     const Layout& layout, const torvo::CLDBReader& language);
    ~CDgsViewControls() override;

    // Lets go of the model (before the page leaves it): the lists and the four controls unbind from
    // it while it is still the current one (`unbind`), else they only forget it, as it may be gone
    // already. The view drives no model after this.
    void Detach(bool unbind);

    // The view's controls (shown and hidden together by the screen).
    QList<QWidget*> Widgets() const;
    void Show(bool on);

    // The model enters DGS mode with the current catalogue choice; the reference buttons and the
    // inputs are ready. The screen shows the controls.
    void Enter();
    // The model leaves DGS mode; the screen hides the controls.
    void Leave();
    bool On() const { return m_controller.On(); }

    // The operator's commands.
    void OnProbeSelected() { m_controller.OnProbeSelected(); }
    void OnDiameterSelected() { m_controller.OnDiameterSelected(); }
    void OnEquivalentReference() { m_controller.OnEquivalentReference(); }
    void OnBackwallReference() { m_controller.OnBackwallReference(); }
    void OnModify() { m_controller.OnModify(); }
    void OnApply() { m_controller.OnApply(); }
    // "Close": the screen's onClose while the view is on.
    void Close();

    // "Close" pressed (the screen decides what leaving means).
    std::function<void()> onClose;
    // After the inputs were enabled or disabled (a screen's lock rule goes last).
    std::function<void()> onInputsChanged;

    QLabel* ProbeHeading() const { return m_probeHeading; }
    QLabel* DiameterHeading() const { return m_diameterHeading; }
    QComboBox* Probes() const { return m_probes; }
    QComboBox* Diameters() const { return m_diameters; }
    CParamControl* Control(int i) const { return m_controls[static_cast<size_t>(i & 3)]; }
    CLargeButton* BlockButton() const { return m_block; }
    CLargeButton* BackwallButton() const { return m_backwall; }
    torvo::CSmallButton* ModifyButton() const { return m_modify; }
    torvo::CSmallButton* ApplyButton() const { return m_apply; }
    torvo::CSmallButton* CloseButton() const { return m_close; }

  private:
    QString Text(int n) const;
    // IDgsViewView
    void SetInputsEnabled(bool on) override;
    void SetApplyEnabled(bool on) override;
    void HighlightFirstControl() override;
    void DrawPictures(const torvo::DgsBlockCaption& c) override;
    void ShowReferenceError() override;
    void ReleaseGainLock() override;

    QWidget& m_host;
    DgsViewModel m_model;
    torvo::AScanPainterWidget& m_painter;
    Layout m_layout;
    const torvo::CLDBReader& m_language;
    torvo::CDgsView m_controller;
    QLabel* m_probeHeading = nullptr;    // 1042
    QLabel* m_diameterHeading = nullptr; // 1044
    QComboBox* m_probes = nullptr;       // 1041
    QComboBox* m_diameters = nullptr;    // 1043
    std::unique_ptr<IDgsList> m_probeList;
    std::unique_ptr<IDgsList> m_diameterList;
    std::array<CParamControl*, 4> m_controls{}; // 1052, 1038, 1039, 1040
    CLargeButton* m_block = nullptr;            // 1000
    CLargeButton* m_backwall = nullptr;         // 1001
    torvo::CSmallButton* m_modify = nullptr;    // 1045
    torvo::CSmallButton* m_apply = nullptr;     // 1046
    torvo::CSmallButton* m_close = nullptr;     // 1047
};
