#pragma once
// A change that spans several files of the instrument: the measurement unit (Init.ini, the family
// set-ups, both data loggers) and the data loggers' layouts (the loggers and Init.ini). A cut in the
// middle must never leave a mixture, such as Init.ini naming layout 1 over a logger still in layout
// 2, which the data-logger page could only offer to format, erasing its readings.
// So a small plan naming the new state goes to the instrument first, through the protected write:
// once it is there the change is decided. Each file is then brought to that state, and the plan is
// removed last. A plan found when the link opens is carried out to its end before anything else
// touches the instrument's files; until then the files are kept off, as on a failed link.
#include "link/JournaledFiles.h"
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class DataLoggerTransfer;
class InstrumentFileService;
class InstrumentTransport;

class MultiFileChange
{
  public:
    static constexpr const char* kPlanFile = "TCHANGE.JNL";
    // Instrument files that hold lengths in the unit, removed by a unit change: the family set-ups
    // and their snapshots.
    static const char* const kUnitFiles[6];

    struct Plan {
        enum class Kind : uint8_t { Unit = 1, LoggerLayouts = 2 };
        Kind kind = Kind::Unit;
        UnitSystem units = UnitSystem::Metric; // a unit change only
        // The layout each logger (thickness, corrosion) is formatted to; 0 leaves it as it is.
        std::array<uint8_t, 2> layouts{};

        // What a file held when the change was decided: its size and CRC-32 (size 0: absent).
        using Print = JournaledFiles::Content;
        // A logger before: its files' sizes and the CRC-32 of the data file's last record (the
        // place a reading stored since would change); a logger the plan formats is read no further.
        struct LoggerPrint {
            uint32_t indexSize = 0;
            uint32_t dataSize = 0;
            uint32_t tailCrc = 0;
            bool operator==(const LoggerPrint&) const = default;
        };
        struct Held {
            std::array<Print, 6> unitFiles{}; // a unit change only
            Print init;                       // Init.ini before
            Print initAfter;                  // and as the change writes it (size 0: not known)
            std::array<LoggerPrint, 2> loggers{};
            bool operator==(const Held&) const = default;
        };
        // None in a plan of the earlier version, which named no file's content.
        std::optional<Held> held;

        bool operator==(const Plan&) const = default;

        // A new unit: both loggers back to layout 1 (`withLoggers` false: an instrument without them).
        static Plan UnitChange(UnitSystem units, bool withLoggers);
        static Plan LoggerLayouts(uint8_t thickness, uint8_t corrosion);
    };
    static std::vector<uint8_t> Encode(const Plan& plan);
    // None for bytes that are not a whole plan.
    static std::optional<Plan> Decode(const std::vector<uint8_t>& bytes);

    MultiFileChange(InstrumentTransport& transport, InstrumentFileService& files, DataLoggerTransfer& loggers)
        : m_transport(transport), m_files(files), m_loggers(loggers)
    {
    }

    enum class Outcome {
        Done,       // the instrument holds the new state whole
        NotStarted, // the plan did not arrive: every file is as it was
        Pending,    // decided: the new state is completed when the instrument answers again
        Unknown,    // the instrument stopped answering while the plan went out: the next
                    // connection finds the old state or completes the new one
    };

    // Stores the plan: from Done on the change is decided. Done, NotStarted or Unknown.
    Outcome Begin(const Plan& plan);
    // The logger `logger` was formatted to the plan's layout by the caller (with its progress
    // window), so the rest need not format it again.
    void Formatted(MeasuringFamily logger);
    // How the next connection settled a change an earlier one left half done: told once, by the
    // connection that removes the plan.
    struct Settlement {
        Plan::Kind kind = Plan::Kind::Unit;
        // The instrument holds the change: completed now, or found made with only the plan left.
        // Otherwise the instrument wrote one of its files since and the change is not made: what
        // the instrument wrote stays, and so does Init.ini's unit and layouts.
        bool changed = false;
        // Each logger (thickness, corrosion) that the change formatted, now or before the cut: it
        // is whole and holds no readings, in the layout Init.ini names. A logger cut inside its
        // format is always formatted afresh, never left cut.
        std::array<bool, 2> emptied{};
        // False: the plan itself did not arrive whole before the cut, so nothing of the change was
        // made (the instrument holds its files as they were); `kindKnown` false when neither the
        // plan nor this run tells which change it was.
        bool decided = true;
        bool kindKnown = true;
        bool operator==(const Settlement&) const = default;
    };
    void OnSettled(std::function<void(const Settlement&)> told) { m_told = std::move(told); }

    // Brings every file to the state of the plan begun, trying once more when the instrument
    // answers after a failure, and removes the plan. Done or Pending.
    Outcome Finish();
    // Begin and Finish at once.
    Outcome Run(const Plan& plan);

    // The link opened: a plan an earlier connection left is carried out, with every logger it
    // names formatted afresh. Done also when there was none; Pending while it stays.
    Outcome Resume();
    // Whether a decided change still waits for the instrument.
    bool Waiting() const { return m_plan.has_value() || m_unsettled; }

  private:
    // What the files the change touches hold now; false when the instrument did not answer.
    bool Fingerprint(const Plan& plan, Plan::Held& held);
    // A plan left on the instrument, described to the one settling of journals: Init.ini, the
    // set-ups a unit change removes and the loggers it formats, in the order they are settled.
    class PlanFiles;
    void Tell(const Settlement& settled) const;
    bool PrintOf(const char* name, Plan::Print& print, std::vector<uint8_t>* bytes = nullptr);
    bool LoggerPrintOf(MeasuringFamily logger, Plan::LoggerPrint& print);
    // What a logger the change formats holds now; none when the instrument did not answer.
    // A logger is too large to read whole at every connection: it is judged from its files' sizes
    // and its data file's last record. New: whole and empty in `layout`; a format to `alsoCut`
    // (0: none) that was begun counts as a cut too. Without `before` (a plan of the earlier
    // version) readings are the instrument's, and anything else not new a cut. `asBefore`: its
    // files have the sizes they had.
    std::optional<JournaledFiles::Held> JudgeLogger(MeasuringFamily logger, uint8_t layout,
                                                    const std::optional<Plan::LoggerPrint>& before,
                                                    uint8_t alsoCut, bool* asBefore = nullptr);
    bool Apply();
    bool ApplyOnce();
    // Reads the plan file: `plan` when it holds one (`other`: it holds something that is none);
    // false when the instrument did not hand it over.
    bool ReadPlan(std::optional<Plan>& plan, bool* other = nullptr);

    InstrumentTransport& m_transport;
    InstrumentFileService& m_files;
    DataLoggerTransfer& m_loggers;
    std::optional<Plan> m_plan;
    std::array<bool, 2> m_formatted{};
    // A plan found at the opening that could not be settled yet: the next opening looks again.
    bool m_unsettled = false;
    // The kind of a change whose plan's arrival the instrument did not confirm (Begin gave
    // Unknown): the next opening that finds no plan tells that it was not made.
    std::optional<Plan::Kind> m_unconfirmed;
    // A write of the plan a look at the opening undid, not yet told (the plan could not be read).
    bool m_planUndone = false;
    std::function<void(const Settlement&)> m_told;
};
