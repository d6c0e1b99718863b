/*
 * Builds the locking-manager page, which asks for the current password, a lock mode and,
 * optionally, a new password. Each pair of radios behaves as a two-way choice through its own
 * slots, and the new-password field is enabled only while Yes is checked. Set opens the
 * instrument, checks the current password against the lock file and stores either the same or the
 * new password with the chosen mode. It closes the device on every path after opening it, then
 * either leaves the page or restores it for another try.
 */
#include "torvo/ui/pages/CDLG_LockMngr.h"

#include "link/InstrumentFileService.h"
#include "shell/IInstrumentAccess.h"
#include "shell/KeypadKey.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"
#include "torvo/LockFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace
{

QLineEdit* MaskedField(QWidget* parent, const QRect& rect)
{
    auto* field = new QLineEdit(parent);
    field->setGeometry(rect);
    field->setEchoMode(QLineEdit::Password);
    // Far beyond any password that can be stored; keeps pasted text bounded.
    field->setMaxLength(64);
    return field;
}

} // namespace

CDLG_LockMngr::CDLG_LockMngr(const PageContext& context, QWidget* parent) : CMenuPage(context, parent)
{
    const QFont font = TitleFont(16.0f);
    // Rectangles are empty here because LayoutPage places every control afterwards.
    m_currentLabel = AddLabel(1235, LanguageText(this, 245, "Enter Current Password"), {}, font);
    m_modeLabel = AddLabel(1237, LanguageText(this, 248, "Select Instrument Mode"), {}, font);
    m_newLabel = AddLabel(1247, LanguageText(this, 249, "Set A New Password"), {}, font);
    for (QLabel* label : {m_currentLabel, m_modeLabel, m_newLabel})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_current = MaskedField(this, {});
    m_new = MaskedField(this, {});
    m_locked = AddChoice(1236, LanguageText(this, 242, "Locked"), {}, 16.0f, false);
    m_unlocked = AddChoice(1238, LanguageText(this, 243, "Unlocked"), {}, 16.0f, false);
    m_yes = AddChoice(1241, LanguageText(this, 1, "Yes"), {}, 16.0f, false);
    m_no = AddChoice(1246, LanguageText(this, 2, "No"), {}, 16.0f, false);
    m_cancel = new torvo::CSmallButton(this);
    m_cancel->SetControlId(1226);
    m_cancel->setText(LanguageText(this, 6, "Cancel"));
    m_set = new torvo::CSmallButton(this);
    m_set->SetControlId(1234);
    m_set->setText(LanguageText(this, 4, "Save"));

    connect(m_locked, &CSimpleRadio::clicked, this, &CDLG_LockMngr::OnLocked);
    connect(m_unlocked, &CSimpleRadio::clicked, this, &CDLG_LockMngr::OnUnlocked);
    connect(m_yes, &CSimpleRadio::clicked, this, &CDLG_LockMngr::OnChangePassword);
    connect(m_no, &CSimpleRadio::clicked, this, &CDLG_LockMngr::OnKeepPassword);
    connect(m_cancel, &torvo::CSmallButton::clicked, this, &CDLG_LockMngr::OnCancelButton);
    connect(m_set, &torvo::CSmallButton::clicked, this, &CDLG_LockMngr::OnSet);

    // The page becomes the keypad's target, and OnKeypadKey turns Esc into Cancel.
    Program().keypad.target = this;
    LayoutPage();
    // The page never shows the instrument's present state.
    m_unlocked->SetCheck(true);
    m_locked->SetCheck(false);
    m_no->SetCheck(true);
    m_yes->SetCheck(false);
    m_current->clear();
    m_new->clear();
    // Starts disabled to match No; OnChangePassword enables it.
    m_new->setEnabled(false);
    m_current->setFocus();
}

void CDLG_LockMngr::LayoutPage()
{
    if (m_context.mainWindow)
        m_context.mainWindow->setWindowTitle(LanguageText(this, 241, "Locking Manager"));
    // The page uses fixed 640 by 480 coordinates, so mid is 318. The current-password label spans
    // 5..318 and its field spans 323..635.
    const int l = 0, t = 0, r = 640, b = 480;
    const int mid = (l + r) / 2 - 2;
    m_currentLabel->setGeometry(Ltrb(l + 5, t + 5, mid, t + 30));
    m_current->setGeometry(Ltrb(mid + 5, t + 5, r - 5, t + 30));
    m_modeFrame = Ltrb(l + 5, t + 45, r - 5, t + 205);
    // The new-password frame is the mode frame moved down by its 160-pixel height plus 15, so it
    // runs from 220 to 380.
    m_newFrame = m_modeFrame.translated(0, m_modeFrame.height() + 15);

    // The same arrangement in both frames: a label, then two choices one under the other.
    auto place = [](const QRect& frame, QLabel* label, CSimpleRadio* first, CSimpleRadio* second) {
        // right() + 1 turns QRect's inclusive right edge back into the exclusive edge that Ltrb
        // takes. For the mode frame the label spans x 10..630 and y 60..80, and the first choice
        // spans x 15..315 and y 105..140.
        const QRect labelRect =
            Ltrb(frame.left() + 5, frame.top() + 15, frame.right() + 1 - 5, frame.top() + 35);
        label->setGeometry(labelRect);
        const int labelRight = labelRect.right() + 1;
        const int labelBottom = labelRect.bottom() + 1;
        const QRect firstRect = Ltrb(labelRect.left() + 5, labelBottom + 25,
                                     (labelRect.left() + labelRight) / 2 - 5, labelBottom + 60);
        first->Bind(firstRect);
        // The second choice sits 55 pixels lower: y 160..195 in the mode frame, inside its bottom
        // at 205.
        second->Bind(firstRect.translated(0, 55));
        return firstRect;
    };
    place(m_modeFrame, m_modeLabel, m_locked, m_unlocked);
    const QRect yes = place(m_newFrame, m_newLabel, m_yes, m_no);
    // The new-password field has the Yes choice's size, 10 pixels to its right: x 325..630.
    m_new->setGeometry(yes.translated(yes.width() + 10, 0));
    m_cancel->setGeometry(Ltrb(l + 5, b - 45, l + 75, b - 5));
    m_set->setGeometry(Ltrb(r - 75, b - 45, r - 5, b - 5));
}

void CDLG_LockMngr::paintEvent(QPaintEvent* e)
{
    CMenuPage::paintEvent(e);
    QPainter painter(this);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one pixel so the 1-pixel pen draws inside each frame.
    painter.drawRect(m_modeFrame.adjusted(0, 0, -1, -1));
    painter.drawRect(m_newFrame.adjusted(0, 0, -1, -1));
}

void CDLG_LockMngr::OnLocked()
{
    m_locked->SetCheck(true);
    m_unlocked->SetCheck(false);
}

void CDLG_LockMngr::OnUnlocked()
{
    m_unlocked->SetCheck(true);
    m_locked->SetCheck(false);
}

void CDLG_LockMngr::OnChangePassword()
{
    m_yes->SetCheck(true);
    m_no->SetCheck(false);
    m_new->setEnabled(true);
}

void CDLG_LockMngr::OnKeepPassword()
{
    m_no->SetCheck(true);
    m_yes->SetCheck(false);
    m_new->setEnabled(false);
}

void CDLG_LockMngr::OnKeypadKey(int key)
{
    if (key == KeyEsc)
        OnCancelButton();
}

void CDLG_LockMngr::OnCancelButton()
{
    // While OnSet has the page disabled, a click or Esc does nothing.
    if (!isEnabled())
        return;
    Program().keypad.target = nullptr;
    Leave(PageExit::LockCancelled);
}

int CDLG_LockMngr::LockMessage(int textNumber, const char* fallback)
{
    return Message(textNumber, fallback, MB_OK | MB_ICONERROR);
}

void CDLG_LockMngr::OnSet()
{
    if (!isEnabled())
        return;
    // Nothing else reaches the page while the instrument is in use.
    Program().keypad.target = nullptr;
    setEnabled(false);
    // The current password is trimmed the same way as the new one before it is checked.
    const std::u16string current = torvo::TrimLockPassword(m_current->text().toStdU16String());

    IInstrumentAccess* link = Link();
    // At least one device must be listed and device 0 must open with 1; otherwise the page is
    // restored without any check.
    if (!link || link->EnumerateDevices() < 1 || link->OpenDevice(0) != 1) {
        LockMessage(234, "USB Connection Failed!");
        Restore();
        return;
    }

    bool stored = false;
    InstrumentFileService* files = FileService();
    // Without a file service the result is -1, handled like an unreadable lock file. 0 means a
    // wrong password and anything above 0 a correct one.
    const int check = files ? torvo::CheckLockPassword(*files, Program().settings, current) : -1;
    if (check < 0) {
        // The lock file could not be read: nothing is known about the lock, so nothing changes.
        LockMessage(234, "USB Connection Failed!");
    } else if (check == 0) {
        LockMessage(244, "Incorrect Password");
    } else {
        // With No checked, the current password is written again and only the mode changes.
        std::u16string password = current;
        bool lengthOk = true;
        if (m_yes->GetCheck()) {
            password = torvo::TrimLockPassword(m_new->text().toStdU16String());
            // Checked on the trimmed new password, with both limits included.
            lengthOk = password.size() >= torvo::kMinLockPasswordLength &&
                       password.size() <= torvo::kMaxLockPasswordLength;
            if (!lengthOk)
                LockMessage(251,
                            "Incompatible password length.\nPassword length should be 4 to 16 characters");
        }
        if (lengthOk) {
            // The file is read back: a write that did not land must not be reported as done.
            stored = torvo::StoreLockPassword(*files, password, m_locked->GetCheck()) == 1;
            const WriteFailure why = stored ? WriteFailure::None : files->LastWriteFailure();
            if (why == WriteFailure::Decided) {
                // The instrument holds the new lock once it answers again: the old password opens
                // nothing any more, so the page leaves as after a store and says so over the next.
                stored = true;
                TellUnstored(window(), Unstored::Password, why);
            } else if (!stored) {
                // The page keeps what was typed for another try.
                TellUnstored(this, Unstored::Password, why);
            }
        }
    }

    // Reached after every check outcome, so the device opened above is always closed.
    link->CloseDevice();
    if (stored) {
        Program().keypad.target = nullptr;
        Leave(PageExit::LockStored);
        return;
    }
    // A wrong password, a bad length or a failed store all end here, with the page kept for
    // another try.
    Restore();
}
