#pragma once
// The small popup of the classic panel in which the operator steps the dB offsets of the three
// reference curves beside the DAC curve (parameters Curve1 31, Curve2 0 and Curve3 1). It sits on
// the bottom-right corner of its owner and closes itself when it loses activation, and on Enter
// or Esc.
//
// The object lives with the panel; its window exists only while the popup is up. Closing unbinds
// the controls at once and posts WM_PANEL_CLOSE to the popup itself, which takes the window down
// when it arrives. While the window exists the keypad emulation is suspended, so F-keys and
// arrows reach the popup's controls as ordinary keys.
#include "model/ParamId.h"

#include <QDialog>
#include <QPointer>

#include "model/ParamId.h"

#include <array>

class CParamControl;
class IModelParts;
class IModelSource;
struct KeypadState;
namespace torvo
{
class CLDBReader;
}

class CDACCurveDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 200;
    static constexpr int kClientHeight = 120;
    static constexpr int kControlHeight = 40;
    // The parameters of the three controls, top to bottom, and the controls' identifiers.
    static constexpr std::array<ParamId, 3> kParams = {ParamId::Curve1, ParamId::Curve2, ParamId::Curve3};
    static constexpr std::array<int, 3> kControlIds = {1209, 1210, 1211};

    // `models` (not owned) gives the current model whose DAC parameters the dialog shows.
    // `language` gives the title; it outlives the dialog, as does `keypad`, the keypad state the
    // popup suspends while it is up.
    CDACCurveDlg(const IModelSource& models, const torvo::CLDBReader& language, KeypadState& keypad,
                 QWidget* owner = nullptr);
    ~CDACCurveDlg() override;

    // The window the popup belongs to and sits on; set before Create(). Ignored while the popup
    // is up.
    void SetOwner(QWidget* owner);
    QWidget* Owner() const { return m_owner; }

    // Brings the popup up: places it, binds the three controls to the current model and shows
    // it. Nothing when the window exists already (false then).
    bool Create();
    // Whether the popup's window exists (from Create() until WM_PANEL_CLOSE has taken it down).
    bool HasWindow() const { return m_state != State::Closed; }
    // Closing was asked for and the window is about to go.
    bool IsClosing() const { return m_state == State::Closing; }

    CParamControl& Control(int i) const { return *m_controls[size_t(i)]; }

    // Top-left corner of a window of `frameSize` whose bottom-right corner lies on that of
    // `ownerRect`.
    static QPoint BottomRightOn(const QRect& ownerRect, QSize frameSize);

    // Enter and Esc.
    void accept() override;
    void reject() override;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    enum class State { Closed, Open, Closing };

    void OnInitDialog();
    void PlaceOnOwner();
    void Bind();
    void Unbind();
    // Unbinds and asks for the window to go.
    void Closing();
    void DestroyWindow();

    const IModelSource& m_models;
    const torvo::CLDBReader& m_language;
    KeypadState& m_keypad;
    std::array<CParamControl*, 3> m_controls{};
    QPointer<QWidget> m_owner;
    // The model the controls were bound to; compared with the current one, never read after it
    // has gone.
    IModelParts* m_boundModel = nullptr;
    State m_state = State::Closed;
};
