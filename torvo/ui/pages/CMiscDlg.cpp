/*
 * Builds the five buttons once, then places them by hardware variant: variant 1 gets all five in a
 * column on an 800 x 600 page, and the other variants get four buttons with the logger button
 * hidden. Geometry and X value open the instrument and leave. The display delay also needs
 * firmware that has the option files. Back goes to the flaw screen or to the start page, depending
 * on whether the instrument opens. The logger runs through the runner given at construction, with
 * the page's visible controls hidden until it returns.
 */
#include "torvo/ui/pages/CMiscDlg.h"

#include "shell/IInstrumentAccess.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/SharedCaptionSize.h"
#include "shell/ui/ShowMessage.h"

// The filter flag is read once, when the page is made.
CMiscDlg::CMiscDlg(const PageContext& context, QWidget* parent, RealTimeLoggerDialogRunner realTimeLogger)
    : CMenuPage(context, parent), m_filterFlag(context.fields.miscFilterFlag),
      m_realTimeLogger(std::move(realTimeLogger))
{
    // The buttons start with empty rectangles; LayoutPage gives them their places.
    m_geometry = AddButton(1205, LanguageText(this, 140, "Geometry"), {});
    m_xValue = AddButton(1206, LanguageText(this, 134, "X-Value"), {});
    m_displayDelay = AddButton(1207, LanguageText(this, 210, "Display Delay=Probe Delay"), {});
    m_logger = AddButton(1208, LanguageText(this, 211, "Real-Time Logger"), {});
    m_back = AddButton(1012, LanguageText(this, 8, "Back"), {});
    connect(m_geometry, &CLargeButton::clicked, this, &CMiscDlg::OnGeometry);
    connect(m_xValue, &CLargeButton::clicked, this, &CMiscDlg::OnXValue);
    connect(m_displayDelay, &CLargeButton::clicked, this, &CMiscDlg::OnDisplayDelay);
    connect(m_logger, &CLargeButton::clicked, this, &CMiscDlg::OnRealTimeLogger);
    connect(m_back, &CLargeButton::clicked, this, &CMiscDlg::OnBack);
    LayoutPage();
}

void CMiscDlg::LayoutPage()
{
    IInstrumentAccess* link = Link();
    // With no link the page takes the 640 x 480 layout.
    m_large = link && link->IsHardwareVariant1();
    if (m_large) {
        CLargeButton* order[] = {m_geometry, m_xValue, m_displayDelay, m_logger, m_back};
        for (int i = 0; i < 5; ++i)
            order[i]->setGeometry(Ltrb(150, 32 + 113 * i, 650, 113 + 113 * i));
        m_logger->show();
        controls::ShareCaptionSize({m_geometry, m_xValue, m_displayDelay, m_logger, m_back});
    } else {
        CLargeButton* order[] = {m_geometry, m_xValue, m_displayDelay, m_back};
        for (int i = 0; i < 4; ++i)
            order[i]->setGeometry(Ltrb(100, 32 + 112 * i, 540, 112 + 112 * i));
        m_logger->hide();
        controls::ShareCaptionSize({m_geometry, m_xValue, m_displayDelay, m_back});
    }
    // The page takes no keypad keys.
}

void CMiscDlg::OnGeometry()
{
    // Clicks that arrive while the page is disabled, during an open, are ignored.
    if (isEnabled())
        OpenAndLeave(PageExit::MiscToGeometry);
}

void CMiscDlg::OnXValue()
{
    if (isEnabled())
        OpenAndLeave(PageExit::MiscToXValue);
}

void CMiscDlg::OnDisplayDelay()
{
    // The instrument is opened first, since LeaveWithOptionFiles reads the firmware of an open
    // instrument and closes it when it refuses.
    if (isEnabled() && OpenForNextPage())
        LeaveWithOptionFiles(PageExit::MiscToLink);
}

void CMiscDlg::OnBack()
{
    if (!isEnabled())
        return;
    Program().keypad.target = nullptr;
    setEnabled(false);
    IInstrumentAccess* link = Link();
    // Back to the flaw-detection screen when it can have the instrument, else to the start page.
    const bool open = link && link->EnumerateDevices() >= 1 && link->OpenDevice(0) == 1;
    Leave(open ? PageExit::MiscToFlaw : PageExit::MiscBack);
}

void CMiscDlg::OnRealTimeLogger()
{
    if (!isEnabled())
        return;
    // A flag of 0 blocks the logger; any other value lets it run.
    if (m_filterFlag == 0) {
        Message(231, "The filter should be turned on prior to starting real-time logging", MB_OK);
        return;
    }
    if (!m_realTimeLogger) {
        // Without the logger's page the button says so rather than doing nothing.
        Message(276, "The real-time logger is not available in this version of the program.", MB_OK);
        return;
    }
    // The logger page is smaller than this one: the buttons behind it are put away while it runs,
    // so that no part of them shows around it.
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QList<QWidget*> hidden;
    for (QWidget* child : children)
        if (child->isVisible()) {
            child->hide();
            hidden.push_back(child);
        }
    // The runner returns when the logger ends; only the controls hidden above are shown again, and
    // only a result of 1 leaves the page.
    const int result = m_realTimeLogger(this);
    for (QWidget* child : hidden)
        child->show();
    if (result == 1)
        Leave(PageExit::MiscLoggerDone);
}
