#pragma once
// The file service of the instrument link: the instrument's own file system (command 0xA0) over
// the transport. Names go out in the instrument's code page; a name that does not fit a request
// is refused before anything is sent.
#include "link/FileRequests.h"
#include "link/IFileService.h"
#include "link/InstrumentTransport.h"
#include "link/JournaledWrite.h"
#include "link/LoggerFileEditor.h"
#include "link/RegisterWriter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CRecordCatalog;

// What a file browser changes in the file service; the operating program takes the defaults.
struct InstrumentFileOptions {
    // A file exists when it can be read whole and is not empty; otherwise its size decides.
    bool existenceByWholeRead = false;
    // A whole-file read whose open reports size 0 closes the file again.
    bool closeEmptyFile = true;
    // A write that an earlier connection left half done is finished before anything else touches
    // a file; a browser that writes nothing leaves that to the program that writes, and keeps off
    // the file that write names until then.
    bool finishInterruptedWrites = true;
};

class InstrumentFileService : public IFileService
{
  public:
    // Largest file the program ever reads whole (record catalogues, set-up records and option
    // files are far smaller); a larger or negative size from the instrument is a fault.
    static constexpr int32_t kMaxWholeFileSize = FileRequests::kMaxWholeFileSize;
    // Firmware from which the instrument keeps record catalogues.
    static constexpr uint16_t kFirmwareCatalog = 317;

    // Writes and deletes quiet the pulser first through `registers`. `model` is the attached
    // instrument as the link identified it; its firmware decides about the record catalogues.
    InstrumentFileService(InstrumentTransport& transport, RegisterWriter& registers,
                          const InstrumentModel& model, InstrumentFileOptions options = {});
    ~InstrumentFileService();
    InstrumentFileService(const InstrumentFileService&) = delete;
    InstrumentFileService& operator=(const InstrumentFileService&) = delete;

    // Whether the attached instrument keeps record catalogues (and numbers its records itself).
    bool KeepsCatalogues() const { return m_model.firmwareVersion >= kFirmwareCatalog; }

    bool IsLinkOpen() const { return m_transport.IsOpen(); }
    // Names matching `pattern` (empty: all); 1, or -1 when the listing failed.
    int ListInstrumentFiles(std::vector<std::string>& names, std::string_view pattern) override;
    int FileExists(std::string_view name) override;
    // The whole file's size, 0 for an absent or empty file and on failure; the strict read gives
    // -1 on a failure of the link instead, so a failed read is never taken for an absent file.
    int32_t ReadInstrumentFile(std::string_view name, std::vector<uint8_t>& out);
    int32_t ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& out) override;
    // The one way a whole file reaches the instrument, protecting what it held (see JournaledWrite).
    // A write that fails is tried once more when the link, checking itself, finds the instrument
    // answering. 1 when the target holds the new content whole, 0 otherwise (the old content then
    // stays, or the new one follows at the next opening: see LastWriteFailure). A write whose
    // journal is whole is finished here while the instrument answers. A record written in full also
    // goes into its catalogue: a new one in the same decided step, so the write is Unsettled (the
    // next look keeps the record with its list entry when it arrived whole, else removes it) when
    // the instrument went away after the record's last chunk went out.
    int ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size) override;
    // Why the last ReplaceInstrumentFile gave 0: a refused chunk of the copy that protects the old
    // content (or of a new file) says the instrument's storage is full, anything else that the
    // instrument did not answer in full, also after the one more try a failure gets.
    WriteFailure LastWriteFailure() const override { return m_lastFailure; }
    // A decided write, or a logger's append not settled yet.
    bool DecidedWriteWaits() const override
    {
        return !m_journal.DecidedTarget().empty() || m_loggerFiles.AppendWaits();
    }
    bool WaitingWriteIsCompleted() const override
    {
        return !m_journal.DecidedTarget().empty() ||
               (m_loggerFiles.AppendWaits() && !m_loggerFiles.AppendMayComeToNothing());
    }
    bool WaitingWriteMayComeToNothing() const override { return m_loggerFiles.AppendMayComeToNothing(); }
    // Finishes a decided write (and settles an append) while the link is open and the instrument
    // answers; true when none waits any more.
    bool FinishDecidedWrite();
    // 1 when the delete was sent and answered, 0 otherwise (also for an absent file).
    int DeleteInstrumentFile(std::string_view name);
    int32_t GetInstrumentFileSize(std::string_view name);
    // The size, 0 for an absent or empty file, -1 when the instrument did not answer in full.
    int32_t GetInstrumentFileSizeStrict(std::string_view name);
    // Reading a file block by block: open (its size, -1 on failure), read at an offset (the bytes
    // read, 0 on failure), close.
    int32_t OpenInstrumentFile(std::string_view name);
    int32_t ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out);
    int CloseInstrumentFile();
    // The data logger's in-place edits.
    LoggerFileEditor& LoggerFiles() { return m_loggerFiles; }
    // False while a write left half done names `name` (or while the journal cannot be read): the
    // file may not be whole, and nothing should offer it as a file.
    bool IsSettled(std::string_view name)
    {
        return m_transport.IsOpen() && m_journal.Settled(name) && m_loggerFiles.Settled(name);
    }

    // The record files of one type (extension without the dot): from its catalogue when the
    // firmware keeps one, else by pattern.
    int ListFilesOfType(std::string_view type, std::vector<std::string>& names);
    int GetNextFileNumber(std::string_view type);
    // The record catalogues, from the link's opening to its close; none otherwise.
    CRecordCatalog* Catalog() const { return m_catalog.get(); }

    // The link opened: the record catalogues of the identified instrument; nothing learned of a
    // file before holds any more.
    void Opened();
    // A protected write / a reading's append an earlier connection left half done is settled (or,
    // for a browser, looked at). The link's opening calls these in its one order.
    void SettleWrite();
    void SettleAppend();
    std::vector<KeptWrite> TakeKeptWrites() override { return std::exchange(m_keptWrites, {}); }
    void OnKeptWrite(std::function<void(const KeptWrite&)> told) override;
    // What a look at a journal came to for a write left unconfirmed by a cut (in an earlier
    // connection, or earlier in this one): `file` holds the PC's write (`stored`), or the new file
    // cut short was removed. A logger reading names its logger and cell.
    struct SettledWrite {
        std::string file;
        bool stored = false;
        std::optional<LoggerFileEditor::Append> reading;
    };
    // Told once of each such write, as the look that settles it is made; a write's own call tells its
    // caller instead. A write left undone for the instrument's sake is no such write: it is told
    // through OnKeptWrite, or for a logger reading through OnLoggerSettled.
    void OnSettled(std::function<void(const SettledWrite&)> settled) { m_settled = std::move(settled); }
    // The notices of the looks made at the link's opening wait until every journal there was
    // settled: a write that was one step of a change of several files is told by that change's
    // own line (MultiFileChange takes its notices), never as well on its own.
    void HoldNotices();
    // Takes the waiting notices of writes of `name`, a write left to the instrument's own file
    // as not stored.
    std::vector<SettledWrite> TakeHeldNotices(std::string_view name);
    // Tells what still waits, and tells at once from then on (once every hold is released).
    void ReleaseNotices();
    // Told every way a look settled a logger reading, the instrument's own kept included.
    void OnLoggerSettled(std::function<void(const LoggerFileEditor::Settlement&)> settled)
    {
        m_loggerSettled = std::move(settled);
    }
    // Forgets an open file and the catalogues when the link closes.
    void Forget();
    // While a change that spans several files waits to be completed (MultiFileChange), every file
    // is kept off, as on a failed link, so that nothing reads or builds on a half-made change.
    void HoldFiles(bool on) { m_held = on; }
    bool FilesHeld() const { return m_held; }

  private:
    void Notify(const SettledWrite& settled);

    // Finishing a decided write is tried this often more while the instrument answers.
    static constexpr int kFinishTries = 2;

    // ReplaceInstrumentFile with the pulser quiet.
    int Replace(std::string_view name, const uint8_t* data, int32_t size);
    // Whether `name` (empty: any file) may be read or changed now.
    bool Settled(std::string_view name);
    // Adds a record written in full to its catalogue (firmware that keeps catalogues only); false
    // when a record's catalogue could not be brought up to date. `finished`: by a look at the
    // journal, whose write may have left the number behind.
    bool RegisterRecord(std::string_view name, bool finished);
    // Whether records go into catalogues on this link now.
    bool Catalogued() const;
    // The list of `type` with the record `name` in it (`listed`, as the file would hold it), and
    // the list to write along with the record when it does not name it yet; false when the list
    // cannot be read.
    bool ListWith(std::string_view name, const std::string& type, std::vector<std::string>& listed,
                  std::vector<JournaledWrite::Follower>& list);
    static bool IsRecordName(std::string_view name);
    // The set-up file of a measuring family (KMSELnn.ini).
    static bool IsFamilySetupName(std::string_view name);

    InstrumentTransport& m_transport;
    const InstrumentModel& m_model;
    InstrumentFileOptions m_options;
    FileRequests m_requests;
    JournaledWrite m_journal;
    LoggerFileEditor m_loggerFiles;
    std::unique_ptr<CRecordCatalog> m_catalog;
    bool m_fileOpen = false;
    int32_t m_openFileSize = 0;
    WriteFailure m_lastFailure = WriteFailure::None;
    bool m_held = false;
    std::vector<KeptWrite> m_keptWrites;
    std::function<void(const KeptWrite&)> m_keptTold;
    std::function<void(const SettledWrite&)> m_settled;
    int m_holdNotices = 0; // holds nest
    std::vector<SettledWrite> m_heldNotices;
    std::function<void(const LoggerFileEditor::Settlement&)> m_loggerSettled;
};
