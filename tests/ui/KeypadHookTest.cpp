/*
 * Each test drives KeypadHookProc with one KeypadState that lives across all the calls in the test
 * and checks the KeypadAction of every event: whether the key is sent and whether it is swallowed.
 * The state holds switches set by the test (arrowsOnPress, swallowArrows, suspended, messageBoxUp,
 * swallowEscEnter), and the results also depend on the events played before, so the order of
 * events is part of each case. Play runs an event list against the state and reports the first
 * differing event by name and index.
 */
#include "shell/KeypadHook.h"

#include <gtest/gtest.h>

namespace
{

// One key event: key, pressed and repeat are fed to the hook; send and swallow are the action it
// must return.
struct Ev {
    int key;
    bool pressed;
    bool repeat;
    bool send;
    bool swallow;
};

// P and R fill the pressed field, so each table row reads as press or release.
constexpr bool P = true, R = false;

// The index in the failure message is the event's position in the list, so a wrong action can be
// traced to one row.
void Play(KeypadState& s, std::initializer_list<Ev> events, const char* name)
{
    int i = 0;
    for (const Ev& e : events) {
        const KeypadAction a = KeypadHookProc(s, e.key, e.pressed, e.repeat);
        EXPECT_EQ(a.send, e.send) << name << ", event " << i;
        EXPECT_EQ(a.swallow, e.swallow) << name << ", event " << i;
        ++i;
    }
}

// Function keys and Esc/Enter are sent at the release; arrows are sent at the release but not
// swallowed; Esc and Enter are swallowed on both press and release; KeyNone is neither sent nor
// swallowed.
TEST(KeypadHook, DefaultRulesPerKeyKind)
{
    KeypadState s;
    Play(s,
         {
             {KeyF1, P, false, false, false},
             {KeyF1, R, false, true, true},
             {KeyF12, P, false, false, false},
             {KeyF12, R, false, true, true},
             {KeyUp, P, false, false, false},
             {KeyUp, R, false, true, false},
             {KeyEsc, P, false, false, true},
             {KeyEsc, R, false, true, true},
             {KeyEnter, P, false, false, true},
             {KeyEnter, R, false, true, true},
             {KeyNone, P, false, false, false},
             {KeyNone, R, false, false, false},
         },
         "defaults");
}

TEST(KeypadHook, HeldFunctionKeySendsOnceAtTheRelease)
{
    KeypadState s;
    // A held key in Qt repeats as release+press pairs marked auto-repeat.
    Play(s,
         {{KeyF3, P, false, false, false},
          {KeyF3, R, true, false, false},
          {KeyF3, P, true, false, false},
          {KeyF3, R, true, false, false},
          {KeyF3, P, true, false, false},
          {KeyF3, R, false, true, true}},
         "held F3");
}

TEST(KeypadHook, ArrowsOnPressSendAtEveryRepeatAndNotAtRelease)
{
    KeypadState s;
    // With both switches set, every press, repeated ones included, sends, and every arrow event is
    // swallowed, releases included.
    s.arrowsOnPress = true;
    s.swallowArrows = true;
    Play(s,
         {{KeyUp, P, false, true, true},
          {KeyUp, R, true, false, true},
          {KeyUp, P, true, true, true},
          {KeyUp, R, false, false, true}},
         "arrows on press");
}

TEST(KeypadHook, SuspendedPassesEverything)
{
    KeypadState s;
    s.suspended = true;
    Play(s, {{KeyEsc, P, false, false, false}, {KeyF2, R, false, false, false}}, "suspended");
}

TEST(KeypadHook, KeyThatClosesAMessageBoxNeverReachesThePage)
{
    KeypadState s;
    // The box is up with Esc/Enter given to it (as ShowMessage sets).
    s.messageBoxUp = true;
    // With Esc/Enter given to the box, the press is neither sent nor swallowed, so it reaches the
    // box.
    s.swallowEscEnter = false;
    Play(s, {{KeyEnter, P, false, false, false}}, "press closes the box");
    s.messageBoxUp = false;
    s.swallowEscEnter = true;
    Play(s,
         {{KeyEnter, R, false, false, true}, // the release of the closing key
          {KeyEnter, P, false, false, true},
          {KeyEnter, R, false, true, true}}, // the next Enter is the page's again
         "after the box");
}

TEST(KeypadHook, KeysPressedUnderABoxStayWithIt)
{
    KeypadState s;
    s.messageBoxUp = true;
    s.swallowEscEnter = false;
    Play(s,
         {{KeyF4, P, false, false, false},
          {KeyF4, R, false, false, true}, // released under the box: not sent
          {KeyLeft, P, false, false, false},
          {KeyEsc, R, false, false, false}}, // a release without a press under the box
         "under the box");
    // Left was pressed under the box, so its release after the box is gone is swallowed and not
    // sent.
    s.messageBoxUp = false;
    Play(s, {{KeyLeft, R, false, false, true}}, "arrow held across the box's end");
}

} // namespace
