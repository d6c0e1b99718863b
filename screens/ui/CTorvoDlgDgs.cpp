// The DGS view of the flaw-detection screen: the probe and reflector lists, the four DGS parameter
// controls, the two reference buttons and "Modify", "Apply" and "Close" in place of the lower part
// of the screen, while the A-scan above stays live and shows the DGS curves.
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CDgsViewControls.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CSmallButton.h"

#include <QLabel>

void CTorvoDlg::LayoutDgsView()
{
    CDgsViewControls::Layout layout;
    layout.probeHeading = {10, 392, 190, 16};
    layout.probes = {10, 408, 190, 26};
    layout.diameterHeading = {10, 436, 190, 16};
    layout.diameters = {10, 452, 190, 26};
    for (int i = 0; i < 4; ++i)
        layout.controls[static_cast<size_t>(i)] = {220, 412 + 40 * i, 250, 40};
    layout.buttons = {QRect(50, 482, 110, 36), QRect(50, 520, 110, 36), QRect(50, 558, 110, 36)};
    layout.block = {480, 392, 150, 200};
    layout.backwall = {640, 392, 150, 200};
    layout.headingStyle = QStringLiteral("color: white; background: transparent;");
    m_dgs = std::make_unique<CDgsViewControls>(*this, m_parts ? m_parts->DgsView() : DgsViewModel{},
                                               *m_painter, layout, Program().language);
    m_dgs->onClose = [this] { LeaveDgsView(); };
}

QList<QWidget*> CTorvoDlg::MeasuringWidgets() const
{
    QList<QWidget*> widgets{m_save, m_open, m_back, m_freeze, m_readout, m_leds[0], m_leds[1]};
    for (QLabel* key : {m_panelSwitch, m_panelPage})
        if (key)
            widgets.append(key);
    return widgets;
}

void CTorvoDlg::EnterDgsView()
{
    if (!m_parts || m_mode != MeasuringFamily::FlawDetection || m_dgsView || !m_dgs)
        return;
    for (QWidget* w : MeasuringWidgets())
        w->hide();
    for (torvo::CSmallButton* key : m_softKeys)
        key->hide();
    m_dgs->Show(true);
    m_dgs->Enter();
    m_dgsView = true;
    if (m_tick)
        m_tick->SetDgsViewOn(true);
    update();
}

void CTorvoDlg::LeaveDgsView()
{
    if (!m_dgsView)
        return;
    m_dgs->Leave();
    m_dgsView = false;
    if (m_tick)
        m_tick->SetDgsViewOn(false);
    m_dgs->Show(false);
    for (QWidget* w : MeasuringWidgets())
        w->show();
    ShowSoftKeyPage(m_page);
    update();
}
