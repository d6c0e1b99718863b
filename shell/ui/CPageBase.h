#pragma once
// Base of every page of the main window: a child widget covering the main window's client area,
// asking for the next page by posting WM_SWITCH_PAGE and taking keypad keys when it is the keypad
// target.
#include "shell/KeypadHook.h"
#include "shell/PageExit.h"
#include "shell/PageMode.h"

#include <QSize>
#include <QWidget>

#include <cstdint>

class IInstrumentAccess;
namespace torvo
{
struct ProgramContext;
}

// What a page gets from the main window when it is created.
struct PageContext {
    QWidget* mainWindow = nullptr;
    torvo::ProgramContext* program = nullptr; // the program's services; every page has them
    IInstrumentAccess* instrument = nullptr;
    int pageMode = PageNone;
    uint32_t serial = 0; // identifies this page's life to the main window
    PageFields fields;
};

class CPageBase : public QWidget, public IKeypadTarget
{
    Q_OBJECT
  public:
    CPageBase(const PageContext& context, QWidget* parent);
    ~CPageBase() override;

    // The client area this page needs; the main window is resized to it around its centre.
    virtual QSize ClientSize() const { return {640, 480}; }

    int Mode() const { return m_context.pageMode; }

    // Sizes `window` so that its client area is `client`, centred on where it was, at a fixed size.
    static void FitWindowToClient(QWidget* window, QSize client);
    const PageContext& Context() const { return m_context; }
    torvo::ProgramContext& Program() const { return *m_context.program; }
    // Text `n` of the program's language, or of its first language when this one lacks it.
    QString Text(int n) const;

    // A key of the keypad while this page is the keypad's target.
    void KeypadKey(int key) override { OnKeypadKey(key); }

    // The main window takes the page down: whatever the page stores on the instrument as it goes
    // is stored now, while the link the page worked with is still open. Nothing may be written
    // later, from the destructor: the page manager closes the link right after.
    virtual void Leaving() {}

  protected:
    // Disables the page and posts WM_SWITCH_PAGE (`exit`) to the main window.
    void Leave(PageExit exit);
    // Posts WM_BACK_TO_MENU: the instrument was lost.
    void PostBackToMenu();
    // WM_KEYPAD_KEY while this page is the keypad's target.
    virtual void OnKeypadKey(int key) { (void)key; }

    bool event(QEvent* e) override;

    PageContext m_context;
};
