/*
 * Shows a modal dialog that lists the instrument's records of one type, read through
 * InstrumentFileService, and returns the chosen name plus "." plus the type. DoModal runs
 * OnInitDialog, which lays out the controls and calls FillFileList; that fills the sorted list and
 * either proposes a numbered name (save mode) or loads the first entry (open mode). Edits pass
 * through m_name, a CheckedEdit, which restores the last accepted text when a typed text is
 * refused. UpdateOk enables OK from m_openMode and m_name's last accepted text, so every path that
 * changes either calls it.
 */
#include "screens/ui/CUSBSaveOpen.h"

#include "link/InstrumentFileService.h"
#include "screens/SetupNameRules.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/WaitCursor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr QColor kDialogBackground(228, 240, 255);
constexpr QColor kNavy(0, 0, 128);
constexpr QSize kClient(430, 270);

// The caption on two lines, broken at the space nearest its middle, when one line is wider than
// `room`: the comments button is narrower than its caption in most languages.
QString FitOnTwoLines(const QString& text, const QFontMetrics& metrics, int room)
{
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    qsizetype best = -1;
    for (qsizetype i = text.indexOf(QLatin1Char(' ')); i >= 0; i = text.indexOf(QLatin1Char(' '), i + 1))
        if (best < 0 || std::abs(i - int(text.size()) / 2) < std::abs(best - int(text.size()) / 2))
            best = i;
    // With no space there is nowhere to break, and the caption stays on one line.
    if (best < 0)
        return text;
    return text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
}

} // namespace

CUSBSaveOpen::CUSBSaveOpen(InstrumentFileService& files, QWidget* parent) : CDialogNC(parent), m_link(files)
{
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDialogBackground);
    pal.setColor(QPalette::WindowText, kNavy);
    setPalette(pal);
    setAutoFillBackground(true);

    QWidget* client = Client();
    m_label = new QLabel(client);
    m_edit = new QLineEdit(client);
    // Attached first, because every later m_name call works on this field.
    m_name.Attach(m_edit);
    m_list = new QListWidget(client);
    // Sorting means the list order is not the service's order, so row 0 is the first entry
    // alphabetically.
    m_list->setSortingEnabled(true);
    QPalette field = m_edit->palette();
    field.setColor(QPalette::Base, Qt::white);
    field.setColor(QPalette::Text, kNavy);
    m_edit->setPalette(field);
    m_list->setPalette(field);
    m_ok = new torvo::CSmallButton(client);
    m_ok->SetControlId(kIdOk);
    m_cancel = new torvo::CSmallButton(client);
    m_cancel->SetControlId(IDCANCEL);
    m_comments = new QPushButton(client);
    m_comments->setCheckable(true);
    connect(m_ok, &torvo::CSmallButton::clicked, this, &CUSBSaveOpen::OnOk);
    connect(m_cancel, &torvo::CSmallButton::clicked, this, &CUSBSaveOpen::reject);
    connect(m_comments, &QPushButton::clicked, this, &CUSBSaveOpen::OnDisplayComments);
    connect(m_list, &QListWidget::currentRowChanged, this, &CUSBSaveOpen::OnSelectionChange);
    connect(m_edit, &QLineEdit::textChanged, this, &CUSBSaveOpen::OnNameChanged);
}

CUSBSaveOpen::~CUSBSaveOpen() = default;

int CUSBSaveOpen::DoModal()
{
    // Runs before exec on every showing, so the caller must set m_prefix, m_type and m_openMode
    // before calling DoModal.
    OnInitDialog();
    return exec();
}

bool CUSBSaveOpen::OnInitDialog()
{
    WaitCursor wait;
    // Reset does not clear the last accepted text; in save mode that is set again only when
    // FillFileList makes a proposal.
    m_name.Reset();
    const QFont font = controls::ControlFont(this, 0, 10.0f, controls::kFontBold);

    // The dialog can be moved only while it is centred on the primary screen's free area, and is
    // pinned in place after that.
    SetMoveAllowed(true);
    SetClientSize(kClient);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        MoveTo(area.center() - QPoint(width() / 2, height() / 2));
    }
    setWindowTitle(CaptionText() + QStringLiteral(" ") + LanguageText(this, 81, QStringLiteral("Save/Open")));
    SetMoveAllowed(false);

    m_label->setGeometry(10, 10, 300, 16);
    m_label->setText(LanguageText(this, 87, QStringLiteral("File Name:")));
    m_label->setFont(font);
    m_edit->setGeometry(10, 26, 300, 24);
    m_edit->setFont(font);
    m_list->setGeometry(10, 60, 300, 200);
    m_list->setFont(font);
    m_ok->setGeometry(320, 26, 100, 30);
    m_ok->setText(m_openMode ? LanguageText(this, 3, QStringLiteral("Open"))
                             : LanguageText(this, 4, QStringLiteral("Save")));
    m_ok->SetFontSize(10.0f);
    m_cancel->setGeometry(320, 66, 100, 30);
    m_cancel->setText(LanguageText(this, 6, QStringLiteral("Cancel")));
    m_cancel->SetFontSize(10.0f);
    m_comments->setGeometry(320, 101, 100, 40);
    m_comments->setFont(font);
    // The 12 pixels taken from the button's width of 100 leave room for its frame.
    m_comments->setText(FitOnTwoLines(LanguageText(this, 252, QStringLiteral("Display Comments")),
                                      m_comments->fontMetrics(), 100 - 12));
    m_comments->setChecked(false);

    // The empty text and a caret at 0 become the saved state, so the guarded changes that follow
    // restore a valid caret.
    m_name.SetTextGuarded(QString());
    m_name.SaveSelection();
    FillFileList(-1);
    if (m_openMode) {
        m_list->setFocus();
        m_edit->setReadOnly(true);
    } else {
        m_edit->setReadOnly(false);
        m_edit->setFocus();
    }
    UpdateOk();
    return false;
}

void CUSBSaveOpen::FillFileList(int comments)
{
    const std::string type = m_type.toStdString();
    std::vector<std::string> names;
    m_link.ListFilesOfType(type, names);
    {
        // Blocked so that emptying the list does not raise currentRowChanged and copy a stale
        // entry into the name field.
        const QSignalBlocker block(m_list);
        m_list->clear();
    }
    // -1 lets the record count decide, so a short list shows comments without asking; 0 and 1 come
    // from the comments button.
    const bool show = comments == 1 || (comments == -1 && names.size() < setupnames::kCommentQuestionCount);
    for (const std::string& name : names) {
        std::string comment;
        if (show) {
            // A negative size means the record could not be opened and there is nothing to close.
            // A record shorter than kRecordBytes is closed with an empty comment.
            const int32_t size = m_link.OpenInstrumentFile(name);
            if (size >= 0) {
                if (size >= int32_t(setupnames::kRecordBytes)) {
                    std::vector<uint8_t> bytes;
                    m_link.ReadInstrumentFileAt(int32_t(setupnames::kCommentOffset),
                                                int32_t(setupnames::kCommentBytes), bytes);
                    comment = setupnames::CommentFromBytes(bytes);
                }
                m_link.CloseInstrumentFile();
            }
        }
        const QSignalBlocker block(m_list);
        m_list->addItem(QString::fromStdString(setupnames::ListEntry(name, comment)));
    }

    // Refilling in save mode, also after the comments button, replaces the name with a fresh
    // proposal whenever one can be made.
    if (!m_openMode) {
        const std::string prefix = m_prefix.toStdString();
        int n = -1;
        // Without catalogues the number comes only from the listed names; otherwise it comes from
        // the service's next number, moved past any listed name.
        if (!m_link.KeepsCatalogues())
            n = setupnames::FirstFreeNumber(prefix, names);
        else if ((n = m_link.GetNextFileNumber(type)) >= 0)
            // A number file left behind by a save cut off after its list never offers a listed
            // record's name to be saved over.
            n = setupnames::FreeNumberFrom(prefix, names, n);
        // No number, or one too large for a name: the name stays as it is.
        const QString proposal = QString::fromStdString(setupnames::NumberedName(prefix, n));
        if (!proposal.isEmpty()) {
            m_name.SetTextGuarded(proposal);
            m_edit->selectAll();
            // The proposal becomes the accepted text, which UpdateOk needs before it enables Save.
            m_name.SetLastValid(proposal);
            m_name.SaveSelection();
        }
    } else {
        if (m_list->count() > 0) {
            {
                const QSignalBlocker block(m_list);
                // Blocked because the name is set from row 0 just below; a change signal in open
                // mode would only set the same text again.
                m_list->setCurrentRow(0);
            }
            m_name.SetTextGuarded(
                QString::fromStdString(setupnames::EntryName(m_list->item(0)->text().toStdString())));
        } else {
            m_name.SetTextGuarded(QString());
        }
        m_edit->setCursorPosition(0);
    }
    if (show)
        m_comments->setChecked(true);
    UpdateOk();
}

QStringList CUSBSaveOpen::Entries() const
{
    QStringList entries;
    for (int i = 0; i < m_list->count(); ++i)
        entries << m_list->item(i)->text();
    return entries;
}

void CUSBSaveOpen::OnSelectionChange()
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    // Only the name part of the entry is used; the comment shown beside it is dropped.
    const QString name = QString::fromStdString(setupnames::EntryName(item->text().toStdString()));
    m_name.SetTextGuarded(name);
    // In open mode the field is read-only and OK is always enabled, so showing the name is enough.
    if (!m_openMode) {
        m_name.SetLastValid(name);
        m_edit->selectAll();
        m_name.SaveSelection();
        m_edit->setFocus();
        UpdateOk();
    }
}

void CUSBSaveOpen::OnNameChanged()
{
    if (m_openMode)
        return;
    // The operator types at most 8 characters; a longer text is refused like a wrong character.
    const auto accept = [this](const std::string& text, std::string& name) {
        // The length check accepts a text no longer than the last accepted one, so a listed name
        // longer than the limit can still be edited as long as it does not grow.
        return setupnames::Normalize(text, name) && (name.size() <= size_t(setupnames::kMaxNameLength) ||
                                                     name.size() <= size_t(m_name.LastValid().size()));
    };
    if (m_name.OnTextChanged(accept))
        UpdateOk();
}

void CUSBSaveOpen::OnOk()
{
    // The field's text is used, not the last accepted text; the two differ only while a refused
    // edit is being put back.
    m_fileName = m_edit->text() + QStringLiteral(".") + m_type;
    done(IDOK);
}

void CUSBSaveOpen::reject()
{
    done(IDCANCEL);
}

void CUSBSaveOpen::OnDisplayComments()
{
    const bool pressed = m_comments->isChecked();
    if (pressed) {
        std::vector<std::string> names;
        m_link.ListFilesOfType(m_type.toStdString(), names);
        // Consent is asked only when switching comments on; switching off never reads records, so
        // it goes ahead at once.
        if (names.size() >= setupnames::kCommentQuestionCount &&
            ShowMessage(this,
                        LanguageText(this, 254,
                                     QStringLiteral("Displaying files comments might take a while due to a "
                                                    "large number of files in the instrument.\n"
                                                    "Continue with operation?")),
                        LanguageText(this, 76), MB_YESNO | MB_ICONQUESTION) != IDYES) {
            // Any answer other than yes puts the button back to unpressed, to match the list,
            // which still has no comments.
            m_comments->setChecked(false);
            return;
        }
    }
    // Disabled while the records are read, so no click or keystroke reaches the dialog during the
    // refill.
    setEnabled(false);
    {
        WaitCursor wait;
        FillFileList(pressed ? 1 : 0);
    }
    setEnabled(true);
}

void CUSBSaveOpen::UpdateOk()
{
    m_ok->setEnabled(m_openMode || !m_name.LastValid().isEmpty());
}
