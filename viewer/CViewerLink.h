#pragma once
// The viewer's instrument link: the operating program's link, opened in a profile that leaves the
// instrument's set-up, screen and files alone, and narrowed to what a file browser needs (listing,
// reading, comments, deleting). The object keeps one request buffer, one reply buffer and one open
// file, so callers hold one lock around every sequence of commands that belongs together.
#include "link/CUSBInstrument.h"
#include "link/SetupRecordLayout.h"
#include "viewer/CCatalogReader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace torvo::viewer
{

class CViewerLink
{
  public:
    // A comment may follow a set-up record with its A-scan.
    static constexpr int32_t kCommentOffset = int32_t(SetupRecord::kCommentOffset);
    static constexpr int32_t kCommentBytes = int32_t(SetupRecord::kCommentBytes);
    static constexpr int32_t kMaxPatternChars = 12;

    // Every write and read waits at most a second; nothing is identified, blanked or written.
    static torvo::CUSBInstrument::Options LinkOptions();

    explicit CViewerLink(const UsbEntryPoints& usb);
    CViewerLink(const CViewerLink&) = delete;
    CViewerLink& operator=(const CViewerLink&) = delete;

    // Number of instruments found (0..32); 0 while the link is open, the last list then kept.
    int EnumerateDevices();
    // Opens list entry `index` and makes the catalogue reader: 1, or 0 on failure.
    int OpenDevice(int index);
    // Quiets the pulser, closes both pipes and drops the catalogue reader.
    void CloseDevice();
    // Asks the instrument ('D'); 0 when the exchange fails.
    uint16_t ReadFirmwareVersion();
    const CCatalogReader* Catalog() const { return m_catalog.get(); }
    bool IsOpen() const { return m_link.IsSessionOpen() != 0; }
    bool Ping();
    uint16_t FirmwareVersion() const { return m_link.FirmwareVersion(); }
    const std::vector<uint32_t>& DeviceList() const { return m_link.DeviceList(); }

    // The record files of one type (extension without the dot). From the catalogue when the
    // firmware keeps one (0, or a negative catalogue code), else by pattern (1, or -1). Neither
    // listing names a file that a write left half done.
    int ListFilesOfType(std::vector<std::string>& names, std::string_view type);
    // 1 (also for an empty listing) or -1. The pattern is trimmed, "*.*" when blank, and cut to
    // its first 12 characters. A file that a write left half done is left out.
    int ListInstrumentFiles(std::vector<std::string>& names, std::string_view pattern);
    // The whole file: its size with the bytes, or 0 with `out` empty when it is absent, empty,
    // unreasonably large or a transfer failed. An open that reports size 0 sends nothing more.
    int32_t ReadInstrumentFile(std::string_view name, std::vector<uint8_t>& out);
    // The same, but -1 when the instrument did not answer in full: a file that could not be read
    // is then never taken for one that is gone; kFileTooLarge for one larger than any record.
    int32_t ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& out);
    // True when the whole file can be read and is not empty: a file that cannot be read counts as
    // absent. Only worth it for the small files a browser deletes.
    bool FileExists(std::string_view name);
    // Quiets the pulser, then deletes the file when it exists (read whole).
    enum class DeleteResult {
        Deleted,  // the file is gone (also when it was gone before)
        Kept,     // the instrument answered but still holds the file
        NoAnswer, // the instrument did not answer in full: whether the file is there is unknown
    };
    DeleteResult DeleteInstrumentFile(std::string_view name);

    // The comment of a record on the instrument: open, read the comment, and always close.
    // The open gives the file's size, or -1 with no file open.
    int32_t OpenFileForRead(std::string_view name);
    // The bytes after the record (at most 22): their count with `out`, 0 with `out` empty when
    // no file is open, the file holds no comment or the transfer failed.
    int32_t ReadSetupComment(std::vector<uint8_t>& out);
    void CloseFile();
    // The comment's text: up to its first zero byte, from the instrument's code page.
    static std::string CommentText(const std::vector<uint8_t>& bytes);

    // Held by the caller around every sequence of commands that belongs together (a listing, a
    // fetch, a delete, a ping, one comment's open-read-close), so a worker's comment read never
    // interleaves with the GUI thread's commands.
    std::mutex& LinkLock() { return m_lock; }

  private:
    // Leaves out of a listing the names a write left half done keeps off; false (and no names)
    // when the journal could not be looked at.
    bool DropUnsettled(std::vector<std::string>& names);

    std::mutex m_lock;
    torvo::CUSBInstrument m_link;
    std::unique_ptr<CCatalogReader> m_catalog;
};

} // namespace torvo::viewer
