#pragma once
// A page whose own screen is still to come: it shows its name and offers its exits as buttons, and
// the function keys F1, F2... press them in order. An exit opens or closes the instrument as the
// page that follows expects, then asks the main window for the next page.
#include "shell/controls/CPageBase.h"

#include <QString>
#include <vector>

class QPushButton;

class CStandInPage : public CPageBase
{
    Q_OBJECT
  public:
    enum class Instrument {
        AsItIs,  // posts without touching the instrument
        Open,    // finds and opens instrument 0 for the next page; stays on failure
        TryOpen, // posts `item` when instrument 0 opens, else `otherItem`
        Close,   // closes the instrument it held, then posts
    };
    struct Exit {
        int item;
        int textNumber; // caption from the language database, 0 for none
        const char* caption;
        Instrument instrument = Instrument::AsItIs;
        int otherItem = 0;
    };

    CStandInPage(const PageContext& context, QWidget* parent, int textNumber, const char* name,
                 std::vector<Exit> exits);

    // The group this page posts with: its page mode.
    virtual int Group() const { return Mode(); }

    void TakeExit(size_t index);
    size_t ExitCount() const { return m_exits.size(); }

  protected:
    void OnKeypadKey(int key) override;
    void showEvent(QShowEvent* e) override;

  private:
    bool OpenForNextPage();
    void Restore();

    std::vector<Exit> m_exits;
    std::vector<QPushButton*> m_buttons;
};
