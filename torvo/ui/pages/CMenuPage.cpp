/*
 * Holds what menu pages share: helpers that put buttons, choices and labels at fixed rectangles,
 * and the steps that hand the instrument to the next page. OpenForNextPage takes the keypad away
 * and disables the page before it enumerates and opens device 0, and each failure path shows a
 * message and calls Restore, which gives back the keypad, the enabled state and the focus.
 * OpenAndLeave, LeaveWithOptionFiles and CloseAndLeave build on these steps to leave by a
 * PageExit, and StoreFlawSetup decides whether a failed write still lets the page leave. showEvent
 * and changeEvent keep a button focused so that keys reach the page.
 */
#include "torvo/ui/pages/CMenuPage.h"

#include "link/InstrumentFileService.h"
#include "shell/IInstrumentAccess.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlPainting.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"
#include "torvo/ui/pages/FlawSetupFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

CMenuPage::CMenuPage(const PageContext& context, QWidget* parent) : CPageBase(context, parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
}

CLargeButton* CMenuPage::AddButton(int id, const QString& text, const QRect& rect)
{
    return CLargeButton::Create(this, id, rect, text);
}

CSimpleRadio* CMenuPage::AddChoice(int id, const QString& text, const QRect& rect, float fontSize,
                                   bool checkBox)
{
    auto* choice = new CSimpleRadio(this);
    choice->SetControlId(id);
    choice->Bind(rect);
    choice->SetFontSize(fontSize);
    choice->setText(text);
    choice->CheckBoxMode = checkBox;
    return choice;
}

QLabel* CMenuPage::AddLabel(int id, const QString& text, const QRect& rect, const QFont& font)
{
    auto* label = new QLabel(text, this);
    // The object name carries the control id: id 12 gives "static12".
    label->setObjectName(QStringLiteral("static%1").arg(id));
    label->setGeometry(rect);
    // A title longer in some language than its room is set a little smaller rather than cut.
    label->setFont(controls::FittedFont(font, text, rect.width() - 4));
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->setAutoFillBackground(false);
    return label;
}

QFont CMenuPage::TitleFont(float points) const
{
    return controls::ControlFont(this, 0, points, controls::kFontBold);
}

void CMenuPage::Restore()
{
    Program().keypad.target = this;
    setEnabled(true);
    // Disabling the page, or a message box over it, took the focus from its buttons; give it back
    // so keys work again.
    if (isVisible() && !isActiveWindow() && !QApplication::activeModalWidget())
        window()->activateWindow();
    QWidget* focus = window()->focusWidget();
    // The focus stays where it is when it is already on one of the page's controls; otherwise the
    // page takes it, and its focus proxy from showEvent passes it on.
    if (!focus || !isAncestorOf(focus))
        setFocus();
}

InstrumentFileService* CMenuPage::FileService() const
{
    return Program().link.files;
}

RegisterWriter* CMenuPage::Registers() const
{
    return Program().link.registers;
}

InstrumentControl* CMenuPage::InstrumentCommands() const
{
    return Program().link.control;
}

bool CMenuPage::OpenForNextPage()
{
    // The keypad and the page are shut before the enumerate and open, so no key or click can start
    // a second attempt while they run.
    Program().keypad.target = nullptr;
    setEnabled(false);
    IInstrumentAccess* link = Link();
    // No link at all is reported like no device, with text 235.
    if (!link || link->EnumerateDevices() < 1) {
        Message(235, "There are no devices connected to your computer", MB_OK | MB_ICONERROR);
        Restore();
        return false;
    }
    // Any return other than exactly 1 from OpenDevice(0) counts as a failed open.
    if (link->OpenDevice(0) != 1) {
        Message(234, "USB Connection Failed!", MB_OK | MB_ICONERROR);
        Restore();
        return false;
    }
    // On success the page stays disabled and without a keypad target, so the caller must leave or
    // call Restore.
    return true;
}

void CMenuPage::OpenAndLeave(PageExit exit)
{
    if (OpenForNextPage())
        Leave(exit);
}

void CMenuPage::LeaveWithOptionFiles(PageExit exit)
{
    IInstrumentAccess* link = Link();
    // At firmware 298 or above the page leaves with the instrument still open; below it, or with
    // no link, the refusal path follows.
    if (link && link->FirmwareVersion() >= kFirmwareScreenAndSetup) {
        Program().keypad.target = nullptr;
        Leave(exit);
        return;
    }
    Message(208, "This feature requires Velora Torvo Firmware version 1.42  and later", MB_OK);
    if (link)
        link->CloseDevice();
    Restore();
}

void CMenuPage::CloseAndLeave(PageExit exit)
{
    if (IInstrumentAccess* link = Link())
        link->CloseDevice();
    Leave(exit);
}

bool CMenuPage::StoreFlawSetup(ModelRecord* model)
{
    // No model means nothing to write, which counts as stored, and the page may leave.
    if (!model)
        return true;
    InstrumentFileService* files = FileService();
    if (files && SaveFlawSetup(*model, *files))
        return true;
    // Without a file service the failure is reported as NoAnswer, so the notice still has a
    // reason.
    const WriteFailure why = files ? files->LastWriteFailure() : WriteFailure::NoAnswer;
    if (why == WriteFailure::Decided) {
        // The journal holds the set-up whole: it is the instrument's once it answers again, and the
        // page leaves as after a store; the line goes over the next page.
        TellUnstored(window(), Unstored::PageSetup, why);
        return true;
    }
    // The page stays with the change: Save tries again, Cancel leaves the stored set-up as it is.
    TellUnstored(this, Unstored::PageSetup, why);
    return false;
}

int CMenuPage::Message(int textNumber, const char* fallback, unsigned type)
{
    return ShowMessage(this, LanguageText(this, textNumber, QString::fromUtf8(fallback)), CaptionText(),
                       type);
}

void CMenuPage::paintEvent(QPaintEvent* e)
{
    CPageBase::paintEvent(e);
    // An empty frame, the default, draws nothing.
    if (m_frame.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    // x, y, width, height: the frame's right and bottom lines lie on x + width and y + height.
    painter.drawRect(m_frame);
}

void CMenuPage::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Right and Down step forward through the focus chain, Left and Up step back; these keys
        // are consumed and do not reach the base class.
        focusNextChild();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    default:
        CPageBase::keyPressEvent(e);
    }
}

void CMenuPage::showEvent(QShowEvent* e)
{
    CPageBase::showEvent(e);
    // A proxy set on an earlier show is kept, so the first suitable control is chosen only once,
    // even if it is disabled later.
    if (focusProxy())
        return;
    // Direct children only, in creation order; labels and other widgets without tab focus are
    // skipped, as are hidden and disabled ones.
    const QList<QWidget*> controls = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : controls) {
        if (w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus)) {
            setFocusProxy(w);
            break;
        }
    }
}

void CMenuPage::changeEvent(QEvent* e)
{
    CPageBase::changeEvent(e);
    // The focus is moved only when the window has just become active and the page is enabled and
    // visible, so a page disabled while the instrument opens does not pull the focus back.
    if (e->type() != QEvent::ActivationChange || !isActiveWindow() || !isEnabled() || !isVisible())
        return;
    QWidget* focus = window()->focusWidget();
    if (!focus || !isAncestorOf(focus))
        setFocus();
}
