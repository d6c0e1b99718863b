#pragma once
// Base of the two screens that show the live A-scan (the classic panel and the full screen): the
// model shown, the tick and its timer, the set-up file commands, the alarm outputs, and the ways a
// screen stops ticking: the instrument lost, the screen left, the page torn down.
#include "model/ParamId.h"
#include "screens/CKamselViewModel.h"
#include "screens/CPainterForwarder.h"
#include "screens/CScreenTick.h"
#include "screens/CUsbScreenLink.h"
#include "screens/ui/CSetupFileCommands.h"
#include "shell/ui/CPageBase.h"

#include <QTimer>

#include <memory>
#include <optional>

class CCommentDlg;
class CSetupChooser;
class IModelParts;
class IModelSource;
class IParamEditing;
class ModelBinding;
class ModelDgs;
class ModelGates;
class ModelMeasurement;
class ModelParams;
class ModelRecord;
struct DgsViewModel;

namespace torvo
{
class AScanPainterWidget;
}

// The parts of the set-up model a screen page calls. The page takes them when it attaches to the
// current model and drops them when it lets go of it, so that nothing on a page that was torn down
// can reach a model that is gone.
struct ScreenPageModel {
    ModelParams& params;
    ModelMeasurement& measurement;
    ModelRecord& record;
    ModelGates& gates;
    ModelBinding& binding;
    ModelDgs& dgs;
    IParamEditing& editing;

    static ScreenPageModel Of(IModelParts& model);
    // What the set-up file commands and the DGS view take of the same model.
    SetupFileModel SetupFiles() const;
    DgsViewModel DgsView() const;
};

class CScreenPage : public CPageBase, protected ISetupFileScreen, protected torvo::IScreenView
{
    Q_OBJECT
  public:
    static constexpr int kTickMs = 100;

    ~CScreenPage() override;

    bool Ticking() const { return m_timer.isActive(); }
    void SetSetupChooser(std::unique_ptr<CSetupChooser> chooser);
    CCommentDlg* CommentNotice();
    // The notice that the instrument keeps failing exchanges; none until one was shown.
    CCommentDlg* LinkNotice() const { return m_linkNotice; }

    // For tests and the whole-program checks.
    torvo::CScreenTick* Tick() { return m_tick.get(); }
    torvo::AScanPainterWidget* Painter() { return m_painter; }

  protected:
    // `models`: where the screen finds the set-up model it shows (not owned; outlives the screen).
    // `link`: the instrument operations of the tick; by default the program's instrument link.
    CScreenPage(const PageContext& context, QWidget* parent, const IModelSource& models,
                torvo::IScreenLink* link);

    // Takes the parts of the current model, when there is one: the page is attached to it (m_parts)
    // until Detach().
    void Attach();
    // The tick of `family` over the model attached.
    void StartTick(MeasuringFamily family);
    // The program's texts by language number, for the screen's controllers.
    std::function<std::u16string(int)> LanguageTexts() const;
    // The page is attached and its model is still the current one.
    bool ShowsCurrentModel() const;
    // False once the model has gone under the page (it is being torn down): the timer stops.
    bool ModelStillShown();

    // Lets go of the model, so that nothing the screen owns reaches it any more.
    void Detach();
    // The screen's own controls let go of the model: they unbind from it while it is still the
    // current one (`unbind`), else they only forget it, as it may be gone already.
    virtual void DetachControls(bool unbind) = 0;
    // The views of the view model let go of it.
    virtual void DetachViews();

    // The tick stops, the model is let go and the page leaves by `exit`.
    void LeaveTo(PageExit exit);
    CSetupFileCommands& Files();
    // The A-scan display (m_painter) as a child: its colour scheme from the program's settings, its
    // texts from the language database.
    void MakePainter(bool classicLayout);
    // The painter shows the attached model through a view model, and the model draws through a
    // forwarder.
    void ShowModelIn(torvo::CAScanPainter& painter);
    // The DGS view may open: the model can use DGS, and Display and PulserMode are at their first
    // choices.
    bool DgsViewAllowed() const;
    // A remote peer loaded settings: the alarm outputs follow the gates again.
    virtual void RemoteSettingsLoaded();

    // IScreenView: no more ticks into the link's time-outs; the start page comes back once.
    void InstrumentLost() override;
    // IScreenView: a notice over the A-scan; the screen goes on.
    void LinkFailing() override;
    // ISetupFileScreen
    void AlarmsOff() override;
    void AlarmsFromGates() override;
    QWidget* CommentAnchor() override;

    bool event(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

    QTimer m_timer;
    std::unique_ptr<torvo::CKamselViewModel> m_viewModel;
    std::unique_ptr<torvo::CPainterForwarder> m_forwarder;

  private:
    std::unique_ptr<CSetupFileCommands> m_files;
    bool m_lostPosted = false;
    CCommentDlg* m_linkNotice = nullptr;
    // The model attached: the tick is made over it, and it is asked whether it is still the current
    // one. Null once the page let go of it.
    IModelParts* m_shown = nullptr;

  protected:
    // Declared last, so that the tick goes before the timer and the file commands it works with.
    const IModelSource& m_models;
    std::optional<ScreenPageModel> m_parts;
    torvo::CUsbScreenLink m_usbLink;
    torvo::IScreenLink* m_link = nullptr;
    // Kept after Detach(), which the tick's own exit may call: whatever of it reads or drives the
    // model (a tick, the readouts, freeze, the alarms) the page calls only while m_parts is set.
    std::unique_ptr<torvo::CScreenTick> m_tick;
    torvo::AScanPainterWidget* m_painter = nullptr;
};
