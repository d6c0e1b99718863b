#pragma once
// The message box the pages use: button texts from the language database, the program's caption,
// and the keypad state saved around it so that the keys that answer the box stay with the box.
// The language and the keypad are those of the owner's environment (shell/ui/ControlEnvironment.h).
#include <QString>

class QWidget;
struct KeypadState;

// Box types and results, numbered as the pages pass and expect them.
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100, // the second button (No) answers Enter, for a question whose Yes loses data
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The title of the main window and of every message box.
QString CaptionText();

// Text n of the language in the environment of `owner` (falling back to its first language), or
// `fallback` when it is empty or there is no language.
QString LanguageText(const QWidget* owner, int n, const QString& fallback = {});

int ShowMessage(QWidget* owner, const QString& text, const QString& caption, unsigned type);

// `text` with a line break put into every run of more than `columns` characters without a space
// (after a '/' where one is near), so that a long file name wraps inside a message box instead of
// running past it.
QString BreakLongWords(const QString& text, int columns = 60);

// For the life of this object the keys that answer a dialog (Esc, Enter, the arrows) go to the
// dialog in front, as they do to a message box, and the page behind hears nothing of them: for
// the system's dialogs (file dialogs), which know nothing of the keypad. The keypad is that of
// the owner's environment.
class CDialogKeys
{
  public:
    explicit CDialogKeys(const QWidget* owner);
    ~CDialogKeys();
    CDialogKeys(const CDialogKeys&) = delete;
    CDialogKeys& operator=(const CDialogKeys&) = delete;

  private:
    KeypadState* m_keypad = nullptr;
    bool m_swallowArrows = false;
    bool m_swallowEscEnter = false;
    bool m_messageBoxUp = false;
};
