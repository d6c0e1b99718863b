#pragma once
// The file service of the instrument link: the instrument's own file system (command 0xA0) over
// the transport. Names go out in the instrument's code page; a name that does not fit a request
// is refused before anything is sent.
#include "link/IFileService.h"
#include "link/InstrumentTransport.h"
#include "link/RegisterWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    static constexpr int32_t kMaxWholeFileSize = 8 * 1024 * 1024;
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
    // The one way a file reaches the instrument. The instrument can neither rename nor shorten a
    // file, so the content goes first to a staging file and then a small journal names the target:
    // only then is the target rewritten, and the journal and staging file are removed after. An
    // interruption before the journal is whole leaves the old file untouched; one after it is
    // finished by the next look at the journal (at the link's opening, or before the next write)
    // from the staging copy. 1 when the target holds the new content whole, 0 otherwise (the old
    // content then stays, or the new one follows at the next opening).
    // A record written in full also goes into its catalogue, and a failed registration fails the
    // write; the strict write leaves the catalogues alone.
    int WriteInstrumentFile(std::string_view name, const uint8_t* data, int32_t size);
    int WriteInstrumentFileStrict(std::string_view name, const uint8_t* data, int32_t size);
    // The same write, under the name the writers of held data use.
    int ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size) override;
    // 1 when the delete was sent and answered, 0 otherwise (also for an absent file).
    int DeleteInstrumentFile(std::string_view name);
    int32_t GetInstrumentFileSize(std::string_view name);
    // The size, 0 for an absent or empty file, -1 when the instrument did not answer in full.
    int32_t GetInstrumentFileSizeStrict(std::string_view name);
    int32_t OpenInstrumentFile(std::string_view name, int mode);
    int32_t ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out);
    int WriteInstrumentFileAt(int32_t offset, const uint8_t* data, int32_t count);
    int CloseInstrumentFile();
    int PatchInstrumentFile(std::string_view name, int32_t offset);

    // The record files of one type (extension without the dot): from its catalogue when the
    // firmware keeps one, else by pattern.
    int ListFilesOfType(std::string_view type, std::vector<std::string>& names);
    int GetNextFileNumber(std::string_view type);
    // The record catalogues, from the link's opening to its close; none otherwise.
    CRecordCatalog* Catalog() const { return m_catalog.get(); }

    // The pieces of the transfers, for the logger transfers. A named request is sent only once no
    // write is half done (see Settled).
    ReplyResult SendNamed(FileSubCommand sub, std::string_view name, uint32_t replyLength);
    bool WriteChunks(const uint8_t* data, int32_t count);
    ReplyResult CloseFile();
    // The files of the journal of an interrupted write (see WriteInstrumentFile).
    static constexpr const char* kJournalFile = "TWRITE.JNL";
    static constexpr const char* kJournalStagingFile = "TWRITE.NEW";
    // The journal that names `name` as the target of a write of `data`.
    static std::vector<uint8_t> JournalOf(std::string_view name, const uint8_t* data, int32_t size);
    // Finishes or rolls back a write that was interrupted: true when no write is half done any
    // more (also when there was none), false when the instrument did not answer in time. Writes
    // refuse to start while this is false.
    bool FinishInterruptedWrite();
    // The link opened: the record catalogues of the identified instrument, and a write that an
    // earlier connection left half done is finished (or, for a browser, looked at).
    void Opened();
    // Forgets an open file and the catalogues when the link closes.
    void Forget();

  private:
    // Whether `name` (empty: any file) may be looked at or changed now. A write left half done is
    // finished first, so that nothing reads a half-written file, and nothing deleted or written
    // now is overwritten by a finish that comes later; false while that write is still pending
    // (the instrument did not answer), and the caller then fails as on a failed link.
    bool Settled(std::string_view name);
    // The requests themselves, for the journal's own steps (no look at the journal first).
    ReplyResult Send(FileSubCommand sub, std::string_view name, uint32_t replyLength);
    int32_t StoredSize(std::string_view name);
    void QuietPulser();
    bool ReadChunks(uint8_t* dest, int32_t count);
    int32_t ReadWhole(std::string_view name, std::vector<uint8_t>& out, bool strict);
    // Adds a record written in full to its catalogue (firmware that keeps catalogues only); false
    // when a record's catalogue could not be brought up to date.
    bool RegisterRecord(std::string_view name);
    // Writes the file afresh (deleted first when it holds anything), with no protection: for the
    // staging and journal files, whose loss costs nothing.
    bool WriteUnprotected(std::string_view name, const uint8_t* data, int32_t size);
    enum class Journal { Clear, Finished, Pending };
    // Looks at the journal; Finished when it completed the write it names (`target` set).
    Journal RecoverJournal(std::string* target);

    InstrumentTransport& m_transport;
    RegisterWriter& m_registers;
    const InstrumentModel& m_model;
    InstrumentFileOptions m_options;
    std::unique_ptr<CRecordCatalog> m_catalog;
    bool m_fileOpen = false;
    int32_t m_openFileSize = 0;
    int m_openFileMode = 0;
    // Whether the journal was found empty since the link opened (or left empty by the last write).
    bool m_journalClear = false;
    // The file a whole journal names while its write cannot be finished yet: only that one is kept
    // off then, so that one staging copy that will not read back does not stop every other file.
    std::optional<std::string> m_pendingTarget;
};
