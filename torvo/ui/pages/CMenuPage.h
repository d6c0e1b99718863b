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
class QLabel;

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
    // Opens the instrument as OpenForNextPage does and, once it is open, asks for page (group, item),
    // which takes the instrument over.
    void OpenAndLeave(int group, int item);
    // Asks for page (group, item) when the open instrument's firmware has the option files; else
    // says so (text 208), closes the instrument and restores the page.
    void LeaveWithOptionFiles(int group, int item);
    // Writes the model's whole set-up to the instrument's flaw-detection set-up file (no model:
    // nothing to write). On failure says so (text 234) and gives false; the set-up stays in the
    // model for another try.
    bool StoreFlawSetup(ModelRecord* model);
    // Closes the instrument the page was opened with and asks for page (group, item).
    void CloseAndLeave(int group, int item);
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
