#pragma once
// What the program keeps for an instrument that did not take it: the family set-ups of screens left
// while their instrument was lost or refused them, and the data loggers' cursors that Init.ini did
// not take. Each waits for its own instrument, on the PC as soon as it is kept (when there is a
// folder) so that neither the program's end nor a crash loses it, and goes to no other instrument.
//
// Instruments of one model, firmware and variant answer the same identity; what tells them apart
// is what the instrument held when the thing was kept. A kept set-up names the family file it was
// kept over: it is wanted only while its instrument still holds that file (once the instrument
// stored a set-up of its own there, the kept one would undo it), so the file is its mark. A kept
// cursor names the cell of the PC's last reading in that logger (see IKeptLoggerCursor). An
// instrument of the same identity that holds neither the mark nor the kept thing may be another
// instrument: it neither takes nor drops what was kept.
//
// Instruments of one kind that hold the same family file (or none, as every new one and every one
// after a unit change) cannot be told apart at all: a kept set-up that matches the instrument
// connected goes to it, or is dropped as arrived, only when the operator says it is that one's. So
// does a kept cursor whose mark the logger connected holds (the same reading, or the same empty
// cell, in that cell). Nobody to ask (the end by a signal, a page the remote peer switched to): it
// stays kept, and the operator is asked at the next page they open. The answer holds for the run
// until an instrument is lost; what this run kept from the instrument open now is known to be its
// own without asking.
//
// A kept set-up is in one of four states: kept (waiting, in memory and on the PC), delivered (its
// instrument holds it: gone from both), set aside (it can never go to its instrument: moved to the
// set-aside folder, the operator told once), or undeliverable for now (no instrument holds its mark
// or took it: it stays kept). A kept set-up is never overwritten by another: one that cannot be set
// aside stays, and the new one is not kept.
#include "link/IFileService.h"
#include "link/MeasuringFamily.h"
#include "shell/IInstrumentAccess.h"
#include "shell/IKeptLoggerCursor.h"
#include "shell/IKeptSetups.h"
#include "torvo/IPageHost.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The family set-up file on the instrument.
const char* FamilySetupFile(MeasuringFamily family);
// The family file as the instrument holds it (empty when absent); none when the instrument did not
// give it, asked twice, or without `files`.
std::optional<std::vector<uint8_t>> ReadFamilyFile(IFileService* files, MeasuringFamily family);

class KeptForInstrument : public IKeptLoggerCursor, public IKeptSetups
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
        bool onPc = false;  // its file on the PC holds it
        int64_t keptAt = 0; // seconds since 1970 (UTC); set by Keep when 0
    };
    // A kept set-up as its file on the PC holds it, and back. Decoding gives Bad for bytes that
    // are not one of `kept.family` (or of a later version), Earlier for a file of the earlier form,
    // which does not name the instrument's model.
    enum class Decoded { Kept, Bad, Earlier };
    static std::vector<uint8_t> Encode(const Setup& kept);
    static Decoded Decode(const std::vector<uint8_t>& bytes, Setup& kept);

    // `files` reads and writes the family files; none without a link.
    KeptForInstrument(IInstrumentAccess& link, IFileService* files) : m_link(link), m_files(files) {}

    // Asks the operator whether a kept set-up (or logger cursor) goes to the instrument open now;
    // none: nobody to ask.
    using Ask = std::function<bool(const KeptSetupNote&)>;
    void SetAsk(Ask ask) { m_ask = std::move(ask); }
    // Asks the operator whether the instrument open now is a kept set-up's own (see NewerStored).
    void SetAskOlder(Ask ask) { m_askOlder = std::move(ask); }
    // False while no operator is at the screen to answer (the remote peer switches the page): what
    // needs a question stays as it is, unasked, until a page the operator opens.
    void SetOperatorAtHand(bool atHand) { m_operatorAtHand = atHand; }
    // The instrument may have changed (it was lost): what the operator answered for it goes.
    void ForgetAnswers();
    // The kept set-up of `family` was kept just now from the instrument open now, which did not take
    // it: this run knows it is that instrument's until an instrument is lost.
    void KeptFromInstrumentOpen(MeasuringFamily family);

    // The folder where what is kept stays until the next run, and where the set-ups kept there by
    // an earlier run are taken up. Empty: nothing is kept beyond the run.
    void SetFolder(const std::string& folder);
    const std::string& Folder() const { return m_folder; }
    std::string SetAsideFolder() const;

    // The identity of the instrument open now (or last open).
    Identity Current();

    bool Has(MeasuringFamily family) const { return m_setups[FamilyNumber(family)].has_value(); }
    // The kept set-up of `family` lies in its file on the PC, not in memory only.
    bool OnPc(MeasuringFamily family) const { return Has(family) && m_setups[FamilyNumber(family)]->onPc; }
    // Keeps `kept` for its instrument; false when it is not kept: the family's place holds a set-up
    // for another instrument, or over another family file, or a file this program cannot read,
    // that could not be set aside.
    bool Keep(Setup kept);
    // The instrument open now holds `stored` as the family file. A kept set-up it holds already, or
    // whose mark it holds, may be another instrument's of its kind: the operator is asked (once a
    // run). Told it is this one's, one it holds is delivered and the other comes back (still kept:
    // it goes only once the instrument holds it). Any other, or one the operator keeps for its own
    // instrument, stays kept.
    std::optional<std::vector<uint8_t>> Offer(MeasuringFamily family, const std::vector<uint8_t>& stored);
    // The kept set-up of `family` is on the instrument: gone from memory and from the PC.
    void Delivered(MeasuringFamily family);
    // This PC stored `stored` as the set-up of `family` on an instrument of `instrument` that held
    // `before` (the same bytes: nothing newer was stored): a set-up
    // of its own that is neither the kept set-up nor what it was kept over, or the kept set-up's mark
    // itself when nobody was asked about it (the remote peer opened the screen). Were it the kept
    // set-up's own instrument, the kept set-up would be older than what the instrument and this PC
    // stored since; but another of its kind holds a set-up of its own just as well. SettleOlder
    // settles it.
    void NewerStored(MeasuringFamily family, const Identity& instrument, const std::vector<uint8_t>& before,
                     const std::vector<uint8_t>& stored);
    // With the operator at hand (a page is up): each kept set-up NewerStored noted is set aside when
    // this run knows the instrument is its own (told once); where it cannot be told apart the operator
    // is asked whether this is its instrument. Nobody to ask: it waits for the next page.
    void SettleOlder();
    // Why the last Keep gave false: the file in the family's place and why it could not be set aside.
    const std::optional<NotKeptBlock>& LastNotKept() const { return m_notKept; }
    // The set-ups kept now, each with the instrument it waits for.
    std::vector<KeptSetupNote> KeptSetups() const;
    // A set-up set aside that the operator has not been told of yet; told once.
    std::optional<KeptSetAside> TakeSetAsideNotice() { return std::exchange(m_setAsideNotice, std::nullopt); }

    // At the end: the kept set-ups whose instrument is back go into their family files (a lost
    // instrument is looked for again), as the operator says; the others stay on the PC. True when
    // one stays there. Those that can be kept nowhere are dropped: Dropped() names them.
    bool StoreAtEnd();
    const std::vector<KeptSetupNote>& Dropped() const { return m_dropped; }

    // The instrument open now erases its family set-ups (IKeptSetups).
    void BeforeFamilySetupsErased() override;
    void FamilySetupsErased() override;

    // The loggers' cursors (IKeptLoggerCursor).
    Start StartCursor(MeasuringFamily logger, const LoggerPosition& holds, ILoggerCellProbe& probe) override;
    bool KeepCursor(MeasuringFamily logger, const LoggerPosition& over, const LoggerPosition& cursor,
                    const LoggerMark& mark) override;
    void DropCursor(MeasuringFamily logger) override;

  private:
    // What becomes of a kept set-up on the instrument open now, which holds `stored`.
    enum class Here { NotIts, StaysKept, Store, Holds };
    Here Judge(MeasuringFamily family, const std::vector<uint8_t>& stored);
    static KeptSetupNote NoteOf(const Setup& kept);

    struct KeptCursor {
        size_t logger = 0; // LoggerSlot
        Identity instrument;
        LoggerPosition over{};
        LoggerPosition cursor{};
        // None for a file of the earlier form, which named no mark: it goes to an instrument whose
        // logger holds a reading in the kept cursor's cell.
        std::optional<LoggerMark> mark;
        std::string file;   // on the PC; empty when kept in memory only
        int64_t keptAt = 0; // seconds since 1970 (UTC); 0 when not known
        // Whether the instrument open now is its own: kept from it in this run, or as the operator
        // answered; none until asked.
        std::optional<bool> itsOwn;
    };
    // Whether `kept` goes to the instrument open now: known, or asked; false when nobody answers.
    bool CursorIsOwn(KeptCursor& kept, MeasuringFamily logger);

    bool BelongsHere(const Setup& kept, const std::vector<uint8_t>& stored);
    bool Arrived(const Setup& kept, const std::vector<uint8_t>& stored);
    // Sets the kept set-up of `family` aside; false (and it stays) when it could not be moved.
    bool SetAside(MeasuringFamily family, KeptSetAside why);
    // Moves a file of the family's place that no kept set-up in memory stands for; true when the
    // place is free.
    bool ClearUnread(MeasuringFamily family);
    std::string KeptFile(MeasuringFamily family) const;
    bool SaveFile(MeasuringFamily family, const Setup& kept);
    std::string CursorFile(const KeptCursor& kept) const;
    void LoadCursors();
    bool SaveCursor(KeptCursor& kept);
    void RemoveCursor(size_t at);

    IInstrumentAccess& m_link;
    IFileService* m_files;
    std::string m_folder;
    std::array<std::optional<Setup>, kMeasuringFamilyCount> m_setups;
    // The family's file on the PC is one this program could not take up (a later version's, or an
    // earlier one that could not be set aside): it is not written over.
    std::array<bool, kMeasuringFamilyCount> m_unread{};
    std::optional<KeptSetAside> m_setAsideNotice;
    // The kept set-ups over family files the instrument open now held before it erased them.
    std::array<bool, kMeasuringFamilyCount> m_erasing{};
    // The kept cursors of every instrument, and the one this run started from or kept for the
    // instrument open now, by logger.
    std::vector<KeptCursor> m_cursors;
    std::array<std::optional<size_t>, 2> m_currentCursor;
    std::optional<NotKeptBlock> m_notKept;
    Ask m_ask;
    // The operator's answer for each family's kept set-up on the instrument open now.
    std::array<std::optional<bool>, kMeasuringFamilyCount> m_answer{};
    Ask m_askOlder;
    bool m_operatorAtHand = true;
    // Kept set-ups that NewerStored found may be older than what their instrument holds.
    std::array<bool, kMeasuringFamilyCount> m_older{};
    std::vector<KeptSetupNote> m_dropped;
    // Why the last move of a kept file aside (or its save before the move) failed.
    std::string m_fileError;
};
