#pragma once
// What the program keeps for an instrument that did not take it: the family set-ups of screens left
// while their instrument was lost or refused them, and the data loggers' cursors that Init.ini did
// not take. Each waits for its own instrument, known again by its identity and by what it held when
// the thing was kept, on the PC as soon as it is kept (when there is a folder) so that neither the
// program's end nor a crash loses it, and goes to no other instrument.
//
// A kept set-up is in one of four states: kept (waiting, in memory and on the PC), delivered (its
// instrument holds it: gone from both), set aside (its instrument holds another set-up since, so it
// can never go there: moved to the set-aside folder, the operator told once), or undeliverable for
// now (its instrument is absent or did not take it: it stays kept). A kept set-up is never
// overwritten by another: one that cannot be set aside stays, and the new one is not kept.
#include "link/IFileService.h"
#include "link/MeasuringFamily.h"
#include "shell/IInstrumentAccess.h"
#include "shell/IKeptLoggerCursor.h"
#include "torvo/IPageHost.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The family set-up file on the instrument.
const char* FamilySetupFile(MeasuringFamily family);

class KeptForInstrument : public IKeptLoggerCursor
{
  public:
    struct Identity {
        int model = 0;
        int firmware = 0;
        bool extended = false, variant1 = false, variant2 = false, variant3 = false;
        bool operator==(const Identity&) const = default;
        auto operator<=>(const Identity&) const = default;
    };
    // A family set-up with the instrument it belongs to and the family file that instrument held.
    struct Setup {
        MeasuringFamily family = MeasuringFamily::FlawDetection;
        Identity instrument;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> record;
        bool onPc = false; // its file on the PC holds it
    };
    // A kept set-up as its file on the PC holds it, and back. Decoding gives Bad for bytes that
    // are not one of `kept.family` (or of a later version), Earlier for a file of the earlier form,
    // which does not name the instrument's model.
    enum class Decoded { Kept, Bad, Earlier };
    static std::vector<uint8_t> Encode(const Setup& kept);
    static Decoded Decode(const std::vector<uint8_t>& bytes, Setup& kept);

    // `files` reads and writes the family files; none without a link.
    KeptForInstrument(IInstrumentAccess& link, IFileService* files) : m_link(link), m_files(files) {}

    // The folder where what is kept stays until the next run, and where the set-ups kept there by
    // an earlier run are taken up. Empty: nothing is kept beyond the run.
    void SetFolder(const std::string& folder);
    const std::string& Folder() const { return m_folder; }
    std::string SetAsideFolder() const;

    // The identity of the instrument open now (or last open).
    Identity Current();

    bool Has(MeasuringFamily family) const { return m_setups[FamilyNumber(family)].has_value(); }
    // Keeps `kept` for its instrument; false when it is not kept: the family's place holds a set-up
    // for another instrument, or over another family file, or a file this program cannot read,
    // that could not be set aside.
    bool Keep(Setup kept);
    // The instrument open now holds `stored` as the family file: a kept set-up it holds already is
    // delivered, one it can never take (Overtaken) is set aside, and one it belongs to comes back
    // (still kept: it goes only once the instrument holds it).
    std::optional<std::vector<uint8_t>> Offer(MeasuringFamily family, const std::vector<uint8_t>& stored);
    // The kept set-up of `family` is on the instrument: gone from memory and from the PC.
    void Delivered(MeasuringFamily family);
    // Why the last Keep gave false: the file in the family's place and why it could not be set aside.
    const std::optional<NotKeptBlock>& LastNotKept() const { return m_notKept; }
    // The set-ups kept now, each with the instrument it waits for.
    std::vector<KeptSetupNote> KeptSetups() const;
    // A set-up set aside that the operator has not been told of yet; told once.
    std::optional<KeptSetAside> TakeSetAsideNotice() { return std::exchange(m_setAsideNotice, std::nullopt); }

    // At the end: the kept set-ups whose instrument is back go into their family files (a lost
    // instrument is looked for again); the others stay on the PC. True when one stays there.
    bool StoreAtEnd();

    // The loggers' cursors (IKeptLoggerCursor).
    Start StartCursor(MeasuringFamily logger, const LoggerPosition& holds) override;
    bool KeepCursor(MeasuringFamily logger, const LoggerPosition& over,
                    const LoggerPosition& cursor) override;
    void DropCursor(MeasuringFamily logger) override;

  private:
    struct KeptCursor {
        LoggerPosition over{};
        LoggerPosition cursor{};
    };
    using CursorKey = std::pair<size_t, Identity>;

    bool BelongsHere(const Setup& kept, const std::vector<uint8_t>& stored);
    bool Overtaken(const Setup& kept, const std::vector<uint8_t>& stored);
    bool Arrived(const Setup& kept, const std::vector<uint8_t>& stored);
    // Sets the kept set-up of `family` aside; false (and it stays) when it could not be moved.
    bool SetAside(MeasuringFamily family, KeptSetAside why);
    // Moves a file of the family's place that no kept set-up in memory stands for; true when the
    // place is free.
    bool ClearUnread(MeasuringFamily family);
    std::string KeptFile(MeasuringFamily family) const;
    bool SaveFile(MeasuringFamily family, const Setup& kept);
    std::optional<std::vector<uint8_t>> ReadFamilyFile(MeasuringFamily family);
    std::string CursorFile(MeasuringFamily logger, const Identity& instrument) const;
    std::optional<KeptCursor> LoadCursor(MeasuringFamily logger, const Identity& instrument);

    IInstrumentAccess& m_link;
    IFileService* m_files;
    std::string m_folder;
    std::array<std::optional<Setup>, kMeasuringFamilyCount> m_setups;
    // The family's file on the PC is one this program could not take up (a later version's, or an
    // earlier one that could not be set aside): it is not written over.
    std::array<bool, kMeasuringFamilyCount> m_unread{};
    std::optional<KeptSetAside> m_setAsideNotice;
    std::optional<NotKeptBlock> m_notKept;
    // Why the last move of a kept file aside (or its save before the move) failed.
    std::string m_fileError;
    // The cursors kept in this run; those of earlier runs are read from the folder when asked for.
    std::map<CursorKey, std::optional<KeptCursor>> m_cursors;
};
