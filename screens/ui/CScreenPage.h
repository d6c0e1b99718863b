#pragma once
// Base of the two screens that show the live A-scan (the classic panel and the full screen): the
// tick's timer, the set-up file commands, and the ways a screen stops ticking: the instrument
// lost, the screen left, the page torn down.
#include "screens/CKamselViewModel.h"
#include "screens/CPainterForwarder.h"
#include "screens/ui/CSetupFileCommands.h"
#include "shell/controls/CPageBase.h"

#include <QTimer>

#include <memory>

class CCommentDlg;
class CKamsel;
class CSetupChooser;

class CScreenPage : public CPageBase, protected ISetupFileScreen
{
    Q_OBJECT
  public:
    ~CScreenPage() override;

    bool Ticking() const { return m_timer.isActive(); }
    void SetSetupChooser(std::unique_ptr<CSetupChooser> chooser);
    CCommentDlg* CommentNotice();

  protected:
    CScreenPage(const PageContext& context, QWidget* parent);

    // Lets go of the model, so that nothing the screen owns reaches it any more.
    virtual void Detach() = 0;

    // No more ticks into the link's time-outs; the start page comes back once.
    void StopForLostInstrument();
    // The tick stops, the model is let go and the page asks for (group, code).
    void LeaveTo(int group, int code);
    CSetupFileCommands& Files();
    // The painter shows `model` through a view model, and the model draws through a forwarder.
    void ShowModelIn(CKamsel& model, torvo::CAScanPainter& painter);

    void hideEvent(QHideEvent* e) override;

    QTimer m_timer;
    std::unique_ptr<torvo::CKamselViewModel> m_viewModel;
    std::unique_ptr<torvo::CPainterForwarder> m_forwarder;

  private:
    std::unique_ptr<CSetupFileCommands> m_files;
    bool m_lostPosted = false;
};
