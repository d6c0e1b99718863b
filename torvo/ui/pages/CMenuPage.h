#pragma once
// Base of the menu and option pages: black page, white texts, controls at fixed rectangles, and the
// steps they share to find and open the instrument for the page that follows. The arrow keys move
// the focus among the page's buttons and Space presses the focused one, as in any dialog.
#include "shell/ui/CPageBase.h"

#include <QFont>
#include <QRect>
#include <QString>

class CLargeButton;
class CSimpleRadio;
class IInstrumentAccess;
class InstrumentControl;
class InstrumentFileService;
class QLabel;
class RegisterWriter;

class ModelRecord;

class CMenuPage : public CPageBase
{
    Q_OBJECT
  public:
    CMenuPage(const PageContext& context, QWidget* parent);

    // The firmware from which the instrument has the screen commands and setup.ini.
    static constexpr int kFirmwareScreenAndSetup = 298;

    // A rectangle given as left, top, right and bottom.
    static QRect Ltrb(int left, int top, int right, int bottom)
    {
        return QRect(left, top, right - left, bottom - top);
    }

  protected:
    IInstrumentAccess* Link() const { return m_context.instrument; }
    // The link's roles the pages use; none without a link.
    InstrumentFileService* FileService() const;
    RegisterWriter* Registers() const;
    InstrumentControl* InstrumentCommands() const;

    CLargeButton* AddButton(int id, const QString& text, const QRect& rect);
    // A choice in radio mode, or check-box mode when `checkBox` is set.
    CSimpleRadio* AddChoice(int id, const QString& text, const QRect& rect, float fontSize, bool checkBox);
    QLabel* AddLabel(int id, const QString& text, const QRect& rect, const QFont& font);
    // Font slot 0 of the current language, bold, at `points`.
    QFont TitleFont(float points) const;

    // Keypad target := the page; the page enabled.
    void Restore();
    // Keypad target := none; the page disabled; then finds and opens instrument 0. On failure says
    // why (text 235 or 234), restores the page and gives false.
    bool OpenForNextPage();
    // Opens the instrument as OpenForNextPage does and, once it is open, leaves by `exit`, whose
    // page takes the instrument over.
    void OpenAndLeave(PageExit exit);
    // Leaves by `exit` when the open instrument's firmware has the option files; else says so
    // (text 208), closes the instrument and restores the page.
    void LeaveWithOptionFiles(PageExit exit);
    // Writes the model's whole set-up to the instrument's flaw-detection set-up file (no model:
    // nothing to write). On failure says so in a notice over the page and gives false; the set-up
    // stays in the model for another try.
    bool StoreFlawSetup(ModelRecord* model);
    // Closes the instrument the page was opened with and leaves by `exit`.
    void CloseAndLeave(PageExit exit);
    // A message box owned by the page with text n and the program's caption.
    int Message(int textNumber, const char* fallback, unsigned type);

    // A white one-pixel frame drawn around the controls, as x, y, width and height; none when empty.
    void SetFrame(const QRect& frame) { m_frame = frame; }

    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The page hands its focus to its first enabled control, so a page that gets the focus has a
    // button ready for Space.
    void showEvent(QShowEvent* e) override;
    // When the main window becomes active again (a message box or dialog closed), the page's
    // buttons take the focus back.
    void changeEvent(QEvent* e) override;

  private:
    QRect m_frame;
};
