#pragma once
// Saving the set-up of a measuring screen to the instrument or to a file on the PC, and opening
// one again, as the operator chooses: the screens that offer it (the measurement screen and the
// classic panel) keep the same files, the same rules and the same last folder. What a screen
// shows around it (its alarm indicators, where a loaded comment appears) it supplies itself.
#include "link/MeasuringFamily.h"
#include "screens/ui/CSetupChooser.h"
#include "shell/CLinkInstrumentAccess.h"
#include "shell/RemoteState.h"

#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class CCommentDlg;
class IInstrumentAccess;
class ModelGates;
class ModelRecord;
class QWidget;
namespace torvo
{
struct ProgramContext;
}

// The parts of the set-up model a set-up file is built from and applied to, and the circumstances
// the model was made for: the R family stores its own file kind, and a record of the other unit
// system is refused in the words of the model's units.
struct SetupFileModel {
    ModelRecord& record;
    ModelGates& gates;
    bool rFamily;
    bool imperial;
};

// What a screen does around applying an opened set-up.
class ISetupFileScreen
{
  public:
    virtual ~ISetupFileScreen() = default;
    // Indicators off and the alarm outputs written as 0, before the set-up changes the gates.
    virtual void AlarmsOff() = 0;
    // Indicators and outputs from the gates of the set-up now applied.
    virtual void AlarmsFromGates() = 0;
    // The window a loaded set-up's comment appears over.
    virtual QWidget* CommentAnchor() = 0;
};

// No acquisition tick runs while a file or cell operation pumps events (dialogs, transfers), and
// no remote command may re-enter the link meanwhile. A timer that was running runs again after.
class CTickPause
{
  public:
    static constexpr int kTickMs = 100;
    // `remote`: the program's remote state, whose commands wait meanwhile.
    CTickPause(QTimer& timer, remote::RemoteState& remote);
    ~CTickPause();
    CTickPause(const CTickPause&) = delete;
    CTickPause& operator=(const CTickPause&) = delete;

  private:
    QTimer& m_timer;
    bool m_wasRunning;
    remote::CommandHold m_hold;
};

class CSetupFileCommands
{
  public:
    // The program's folder of set-up files and its texts come from `program`.
    CSetupFileCommands(torvo::ProgramContext& program, QWidget& owner, QTimer& tick,
                       ISetupFileScreen& screen);
    ~CSetupFileCommands();

    // The dialogs that choose where a set-up goes to or comes from (tests put their own in).
    void SetChooser(std::unique_ptr<CSetupChooser> chooser) { m_chooser = std::move(chooser); }
    CSetupChooser& Chooser();
    // The notice that shows a loaded set-up's comment; none before the first.
    CCommentDlg* CommentNotice() const { return m_commentNotice; }
    void CloseCommentNotice();

    // Saves the model's set-up of `family` where the operator chooses (`instrument` tells whether
    // its hardware variant keeps set-ups; none: the program's link). The records go to and come
    // from the link's file service.
    void Save(const SetupFileModel& model, MeasuringFamily family, IInstrumentAccess* instrument);
    // Opens a set-up of `family` and applies it. False when the operator chose neither the
    // instrument nor the PC; true otherwise, whether or not a set-up was applied.
    bool Open(const SetupFileModel& model, MeasuringFamily family, IInstrumentAccess* instrument);

    static QString SaveFailedText(const QWidget* owner);

  private:
    void Apply(const SetupFileModel& model, const std::vector<uint8_t>& bytes);

    torvo::ProgramContext& m_program;
    CLinkInstrumentAccess m_linkAccess; // the variant, when the caller gives no instrument
    QWidget& m_owner;
    QTimer& m_tick;
    ISetupFileScreen& m_screen;
    std::unique_ptr<CSetupChooser> m_chooser;
    CCommentDlg* m_commentNotice = nullptr;
};
