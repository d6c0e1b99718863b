#pragma once
// Plays a list of keys into the running program as if typed, for unattended runs and whole-program
// tests: "F1,+500,Esc,Enter" presses and releases F1, waits 500 ms, then Esc, then Enter. Each key
// goes to the widget with the keyboard focus (else the active window), through the same event path
// as a real key. "Click:X:Y" clicks the left button at X, Y of the active window's client area
// (a modal dialog's when one is up), for the controls that only a pointer reaches.
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class CKeyScript : public QObject
{
    Q_OBJECT
  public:
    struct Step {
        int qtKey = 0;  // 0: a pause or a click
        int waitMs = 0; // pause before the next step
        bool click = false;
        int x = 0;
        int y = 0;
        QString text; // typed into the widget with the focus, one key per character
    };

    // The steps of `spec`; nullopt (with `error` set) for an unknown key or a bad pause.
    static std::optional<std::vector<Step>> Parse(const QString& spec, QString& error);

    // `gapMs` is the pause after each key, so that the page it asks for is up before the next.
    CKeyScript(std::vector<Step> steps, int gapMs, QObject* parent = nullptr);
    void Start();

  private:
    void Next();
    static void Click(int x, int y);
    static void Type(const QString& text);

    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_gapMs;
};
