/*
 * Asks whether a set-up is saved to or opened from the instrument or a file on the PC, and when
 * saving lets the operator edit the set-up's comment. OnInitDialog lays the dialog out from the
 * members the caller set (m_saveMode, m_comment, m_centerOn), and DoModal runs it just before
 * exec, so those members must be set first. Typing in the comment passes through m_text with
 * setupnames::Normalize. The first time the typed text is changed, a note on the allowed
 * characters appears and the dialog grows to fit it. The dialog ends with done():
 * kResultInstrument, kResultPc or IDCANCEL, and a choice of place copies the edit's text back into
 * m_comment.
 */
#include "screens/ui/CSaveOpenSelect.h"

#include "screens/SetupNameRules.h"
#include "shell/IInstrumentAccess.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlImages.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/TitleBarWidth.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

namespace
{

constexpr QColor kDialogBackground(228, 240, 255);
constexpr QColor kStaticText(0, 0, 128);

} // namespace

CSaveOpenSelect::CSaveOpenSelect(IInstrumentAccess* instrument, QWidget* parent)
    : QDialog(parent), m_link(instrument)
{
    // The palette colours only show because auto-fill is on; without it the dialog keeps the
    // style's own background.
    setModal(true);
    setWindowTitle(CaptionText());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDialogBackground);
    pal.setColor(QPalette::WindowText, kStaticText);
    setPalette(pal);
    setAutoFillBackground(true);

    m_instrument = new torvo::CSmallButton(this);
    m_instrument->SetControlId(kIdInstrument);
    m_pc = new torvo::CSmallButton(this);
    m_pc->SetControlId(kIdPc);
    m_cancel = new torvo::CSmallButton(this);
    m_cancel->SetControlId(IDCANCEL);
    m_check = new QCheckBox(this);
    m_edit = new QLineEdit(this);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->hide();
    // From here on m_text's guarded setting, clearing and last-valid tracking all act on this
    // edit.
    m_text.Attach(m_edit);
    connect(m_instrument, &torvo::CSmallButton::clicked, this, [this] { OnChoice(kIdInstrument); });
    connect(m_pc, &torvo::CSmallButton::clicked, this, [this] { OnChoice(kIdPc); });
    // Cancel and the Escape key both go through the overridden reject, so every cancel ends with
    // IDCANCEL rather than QDialog's own rejected result.
    connect(m_cancel, &torvo::CSmallButton::clicked, this, &CSaveOpenSelect::reject);
    connect(m_check, &QCheckBox::clicked, this, &CSaveOpenSelect::OnCommentCheck);
}

CSaveOpenSelect::~CSaveOpenSelect() = default;

int CSaveOpenSelect::DoModal()
{
    OnInitDialog();
    return exec();
}

bool CSaveOpenSelect::OnInitDialog()
{
    m_text.Reset();
    // Only 1 means save; any other value gives the open layout.
    const bool save = m_saveMode == 1;
    const QFont font = controls::ControlFont(this, 0, 8.0f, controls::kFontBold);
    m_instrument->SetImage(controls::ControlImage(save ? 341 : 343), 32, 27, false);
    m_pc->SetImage(controls::ControlImage(save ? 340 : 342), 28, 32, false);
    // The icons alone do not say which is which: each is named as a tooltip and to screen readers.
    const auto name = [this](torvo::CSmallButton* button, int text, const char* english) {
        const QString named = LanguageText(this, text, QString::fromLatin1(english));
        button->setToolTip(named);
        button->setAccessibleName(named);
    };
    if (save) {
        name(m_instrument, kSaveOnInstrumentText, "Save on the instrument");
        name(m_pc, kSaveOnPcText, "Save in a file on this PC");
    } else {
        name(m_instrument, kOpenFromInstrumentText, "Open from the instrument");
        name(m_pc, kOpenFromPcText, "Open a file on this PC");
    }
    // With no link the button stays enabled; hardware variants 2 and 3 leave only the PC and
    // Cancel.
    const bool variant = m_link && (m_link->IsHardwareVariant2() || m_link->IsHardwareVariant3());
    m_instrument->setEnabled(!variant);
    m_cancel->setText(LanguageText(this, 6, QStringLiteral("Cancel")));
    m_cancel->SetFontSize(11.0f);

    QSize client;
    bool focusSet = false;
    if (save) {
        client = QSize(170, 158);
        m_instrument->setGeometry(10, 10, 50, 50);
        m_pc->setGeometry(110, 10, 50, 50);
        m_check->setGeometry(10, 70, 150, 16);
        m_check->setText(LanguageText(this, 199, QStringLiteral("Comment")));
        m_check->setFont(font);
        m_edit->setGeometry(10, 86, 150, 22);
        m_edit->setFont(font);
        // The note starts with zero height and hidden; ShowCommentRule gives it its height later.
        m_note->setGeometry(10, 110, 150, 0);
        m_note->setFont(controls::ControlFont(this, 0, 8.0f, 0));
        m_note->setText(
            LanguageText(this, kCommentRuleText,
                         QStringLiteral("Only capitals, digits and [ ] + - ~ _: letters become capitals, "
                                        "other characters are left out.")));
        m_note->hide();
        m_cancel->setGeometry(30, 118, 110, 30);
        m_check->show();
        m_edit->show();
        if (!m_comment.isEmpty()) {
            // A preset comment starts the box ticked, with the whole text selected and focused,
            // and is recorded as the last valid text.
            m_text.SetTextGuarded(m_comment);
            m_edit->setEnabled(true);
            m_edit->selectAll();
            m_edit->setFocus();
            m_check->setChecked(true);
            m_text.SaveSelection();
            m_text.SetLastValid(m_comment);
            focusSet = true;
        } else {
            // Without a comment the edit stays empty and disabled until the box is ticked.
            m_text.ClearGuarded();
            m_edit->setEnabled(false);
            m_check->setChecked(false);
            m_text.SetLastValid(QString());
        }
        // OnInitDialog runs on every DoModal; UniqueConnection stops a second run adding another
        // connection that would call OnCommentChanged twice per edit.
        connect(m_edit, &QLineEdit::textChanged, this, &CSaveOpenSelect::OnCommentChanged,
                Qt::UniqueConnection);
    } else {
        client = QSize(130, 110);
        m_check->hide();
        m_edit->hide();
        m_instrument->setGeometry(10, 10, 50, 50);
        m_pc->setGeometry(70, 10, 50, 50);
        m_cancel->setGeometry(10, 70, 110, 30);
    }
    // The title bar shows the caption beside the window's icon and buttons: the dialog is as wide as
    // that needs (a narrower one has the caption cut short), its controls centred in it.
    const int titleWidth = TitleBarWidth(windowTitle());
    // For example, a title width of 201 and a client width of 170 give dx = 15: every direct
    // child, the hidden note included, moves 15 to the right and the client becomes 201 wide.
    if (client.width() < titleWidth) {
        const int dx = (titleWidth - client.width()) / 2;
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->move(child->x() + dx, child->y());
        client.setWidth(titleWidth);
    }
    setFixedSize(client);
    if (m_centerOn) {
        const QPoint centre = m_centerOn->mapToGlobal(m_centerOn->rect().center());
        move(centre - QPoint(client.width() / 2, client.height() / 2));
    }
    // Returns false only on the preset-comment path, where the focus was already put on the edit.
    return !focusSet;
}

void CSaveOpenSelect::OnCommentCheck()
{
    if (m_check->isChecked()) {
        m_edit->setEnabled(true);
        m_edit->setFocus();
        m_text.SaveSelection();
    } else {
        // Clearing fires textChanged with empty text, and a later choice stores an empty comment.
        m_edit->clear();
        m_edit->setEnabled(false);
    }
}

void CSaveOpenSelect::OnCommentChanged()
{
    if (m_saveMode != 1)
        return;
    const QString typed = m_edit->text();
    // The instrument keeps only these characters: when what was typed had to be changed, the
    // operator is told why while typing, not surprised by the stored comment.
    if (m_text.OnTextChanged(setupnames::Normalize) && m_edit->text() != typed && m_note->isHidden())
        ShowCommentRule();
}

void CSaveOpenSelect::ShowCommentRule()
{
    // As tall as its text in the language shown, and the dialog grows by as much.
    const int noteHeight = m_note->heightForWidth(m_note->width()) + 4;
    m_note->resize(m_note->width(), noteHeight);
    m_note->show();
    m_cancel->move(m_cancel->x(), m_cancel->y() + noteHeight);
    setFixedSize(width(), height() + noteHeight);
}

void CSaveOpenSelect::OnChoice(int id)
{
    // This is the edit's text after normalising; it is empty when the box was unticked.
    m_comment = m_edit->text();
    done(id == kIdInstrument ? kResultInstrument : kResultPc);
}

void CSaveOpenSelect::reject()
{
    done(IDCANCEL);
}
