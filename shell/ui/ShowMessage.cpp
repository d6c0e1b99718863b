#include "shell/ui/ShowMessage.h"

#include "shell/CLDBReader.h"
#include "shell/KeypadHook.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ModalLoops.h"
#include "shell/ui/TitleBarWidth.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

QString CaptionText()
{
    return QStringLiteral("Velora Torvo");
}

int TitleBarWidth(const QString& title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    constexpr int kIconAndButtons = 4 * 32;
    return QFontMetrics(font).horizontalAdvance(title) + kIconAndButtons;
}

QString LanguageText(const QWidget* owner, int n, const QString& fallback)
{
    const torvo::CLDBReader* language = controls::EnvironmentOf(owner).language;
    const std::u16string text = language ? language->GetText(n) : std::u16string();
    return text.empty() ? fallback : QString::fromStdU16String(text);
}

QString BreakLongWords(const QString& text, int columns)
{
    QString out;
    out.reserve(text.size() + text.size() / columns + 1);
    qsizetype run = 0, lastSlash = -1; // characters since the last break, and a '/' among them
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
            lastSlash = -1;
            out += c;
            continue;
        }
        if (run == columns) {
            if (lastSlash > out.size() - columns / 3) {
                out.insert(lastSlash + 1, QLatin1Char('\n'));
                run = out.size() - lastSlash - 2;
            } else {
                out += QLatin1Char('\n');
                run = 0;
            }
            lastSlash = -1;
        }
        out += c;
        ++run;
        if (c == QLatin1Char('/'))
            lastSlash = out.size() - 1;
    }
    return out;
}

namespace
{

void Relabel(QMessageBox& box, QMessageBox::StandardButton which, const QWidget* owner, int textNumber)
{
    if (QAbstractButton* b = box.button(which)) {
        const QString text = LanguageText(owner, textNumber);
        if (!text.isEmpty())
            b->setText(text); // an empty text keeps the button readable
    }
}

// A box closed without a button, or not shown because the program is ending, answers as its
// escape would: OK alone, otherwise Cancel (which every Yes/No question takes as No).
int UnansweredResult(unsigned type)
{
    return (type & 0x0F) == MB_OK ? IDOK : IDCANCEL;
}

} // namespace

int ShowMessage(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    if (controls::ModalLoopsEnding())
        return UnansweredResult(type);
    // The box has no owner window, as the pages expect; the owner's environment gives its texts
    // and the keypad state it keeps the keys in.
    const CDialogKeys keys(owner);

    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Yes, No and Cancel read in the operator's language; a lone OK button too, while an OK beside
    // other buttons keeps its own text.
    Relabel(box, QMessageBox::Yes, owner, 1);
    Relabel(box, QMessageBox::No, owner, 2);
    Relabel(box, QMessageBox::Cancel, owner, 6);
    if ((type & 0x0F) == MB_OK) {
        Relabel(box, QMessageBox::Ok, owner, 5);
        box.setEscapeButton(QMessageBox::Ok);
    }

    // The first button answers Enter, as the system box does, or the second when asked.
    const QList<QAbstractButton*> buttons = box.buttons();
    for (QAbstractButton* b : buttons) {
        const auto role = box.buttonRole(b);
        const bool wanted = (type & MB_DEFBUTTON2) != 0
                                ? role == QMessageBox::NoRole || role == QMessageBox::RejectRole
                                : role == QMessageBox::AcceptRole || role == QMessageBox::YesRole;
        if (wanted) {
            box.setDefaultButton(qobject_cast<QPushButton*>(b));
            break;
        }
    }

    // A short text makes a box too narrow for its title, which the desktop then cuts short: the
    // box's layout holds a row as wide as the title bar needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = grid->contentsMargins();
        grid->addItem(new QSpacerItem(TitleBarWidth(caption) - margins.left() - margins.right(), 0,
                                      QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }

    const int answer = box.exec();
    int result = IDCANCEL;
    switch (answer) {
    case QMessageBox::Ok:
        result = IDOK;
        break;
    case QMessageBox::Yes:
        result = IDYES;
        break;
    case QMessageBox::No:
        result = IDNO;
        break;
    default:
        result = UnansweredResult(type);
        break;
    }
    return result;
}

CDialogKeys::CDialogKeys(const QWidget* owner) : m_keypad(controls::EnvironmentOf(owner).keypad)
{
    if (!m_keypad)
        return;
    m_swallowArrows = m_keypad->swallowArrows;
    m_swallowEscEnter = m_keypad->swallowEscEnter;
    m_messageBoxUp = m_keypad->messageBoxUp;
    m_keypad->swallowArrows = false;
    m_keypad->swallowEscEnter = false;
    m_keypad->messageBoxUp = true;
    m_keypad->pressedInBox = 0;
}

CDialogKeys::~CDialogKeys()
{
    if (!m_keypad)
        return;
    m_keypad->swallowArrows = m_swallowArrows;
    m_keypad->swallowEscEnter = m_swallowEscEnter;
    m_keypad->messageBoxUp = m_messageBoxUp;
}
