#pragma once
// The one line that tells the operator that something they asked to store did not arrive on the
// instrument: what was not stored, why when the instrument said (its storage is full), and what
// happens to it now. Shown in the self-closing notice over the page, in the operator's language.
#include "link/IFileService.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <string>

class QWidget;

// What was not stored, and what becomes of it.
enum class Unstored {
    KeptSetup,     // a family set-up, now kept for the instrument and stored later
    PageSetup,     // the flaw set-up of a page that stays open to save it again
    SetupFile,     // a set-up record saved from a measurement screen
    Settings,      // the options in setup.ini
    Unit,          // the measurement unit in Init.ini
    Password,      // the settings lock
    LoggerLayouts, // the data loggers' layouts in Init.ini
    LoggerReading, // a reading stored in a data-logger cell
    RealTimeTable, // the real-time logger's table, left as it was on the instrument
    LoggerCursor,  // the data-logger cursor in Init.ini, kept for the next screen of that logger
    UnkeptSetup,   // a family set-up with no folder on the PC to keep it in: it lasts this run only
};

// The band of each shown button of `owner` that its caption takes, in screen coordinates: the
// button's width, and the caption's lines at its font size, centred as the caption is. A notice over
// the page leaves them clear.
QList<QRect> CaptionBands(const QWidget* owner);

// `why` None reads as an instrument that did not answer in full: a write that says nothing of its
// failure still failed. Decided gives the line of a change that the instrument holds once it
// answers again, with nothing for the operator to do; Unsettled that of a new file the next
// connection keeps if it arrived whole.
QString UnstoredText(const QWidget* owner, Unstored what, WriteFailure why);

// A change of several files that was decided on the instrument but is not complete (`known`), or
// whose start the instrument did not confirm: what becomes of it, never "not stored".
QString UnfinishedText(const QWidget* owner, Unstored what, bool known);
void TellUnfinished(QWidget* owner, Unstored what, bool known);

// Shows UnstoredText in a notice centred over `owner` (one per owner, replaced by the next), and
// names it on standard error in English. A line that says something was not stored stays up until
// the operator acknowledges it (a key or a click); one that says it will be stored closes itself.
void TellUnstored(QWidget* owner, Unstored what, WriteFailure why);

// A store or change left half done that the next connection did not carry out, because the
// instrument changed what it touches since: what was not stored, and that the instrument's data
// was kept. LoggerReading only (a change of several files: TellChangeSettled).
void TellKeptOnInstrument(QWidget* owner, Unstored what);

// How the next connection settled a change of several files an earlier one left half done (Unit or
// LoggerLayouts): made (`changed`), or not made because the instrument wrote one of its files
// since; and which loggers (thickness, corrosion) it left empty.
// `decided` false: the change's plan was cut before it was whole, so nothing of it was made
// (`kindKnown` false: which change it was is not known, the line names both).
struct ChangeSettled {
    Unstored what = Unstored::Unit;
    bool changed = false;
    std::array<bool, 2> emptied{};
    bool decided = true;
    bool kindKnown = true;
};
QString ChangeSettledText(const QWidget* owner, const ChangeSettled& settled);
void TellChangeSettled(QWidget* owner, const ChangeSettled& settled);
QString ChangeSettledText(const QWidget* owner, Unstored what, bool changed,
                          const std::array<bool, 2>& emptied);
void TellChangeSettled(QWidget* owner, Unstored what, bool changed, const std::array<bool, 2>& emptied);

// The lines told within the time their notice stays up, as the operator reads them and in English,
// taken away with their notices: a box that comes now (a lost instrument) names them itself, so
// that what the screen was telling is neither cut short by it nor drawn over it.
struct ToldLines {
    QStringList shown;
    QStringList english;
};
ToldLines TakeLinesStillShown();

// How the next look at the instrument settled a write left unconfirmed: `file` holds the PC's
// write (`stored`), or the write was undone. A logger reading's index file names it as a reading.
// Empty for a file the operator never stores by name (a record list, a number file). With an owner,
// in its language and broken after its first part where it would be wider than the owner.
QString SettledText(const QWidget* owner, const std::string& file, bool stored, bool reading);
