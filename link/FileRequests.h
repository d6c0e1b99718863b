#pragma once
// The requests of the instrument's file system (command 0xA0) as they go over the transport, with
// no look at a half-done write first. Only the link's own file pieces use them: the file service,
// the journaled write and the logger-file editor, each of which decides first whether the file it
// names may be touched.
#include "link/IFileService.h"
#include "link/InstrumentTransport.h"
#include "link/RegisterWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class FileRequests
{
  public:
    // Largest file ever read whole; a larger or negative size from the instrument is a fault.
    static constexpr int32_t kMaxWholeFileSize = 8 * 1024 * 1024;

    FileRequests(InstrumentTransport& transport, RegisterWriter& registers, bool closeEmptyFile)
        : m_transport(transport), m_registers(registers), m_closeEmptyFile(closeEmptyFile)
    {
    }

    InstrumentTransport& Transport() { return m_transport; }
    // Whether `name` fits a request in the instrument's code page (and holds no zero byte).
    static bool NameFits(std::string_view name, size_t limit = InstrumentPacket::kMaxNameBytes);

    // One named request; a name that does not fit is refused before anything is sent.
    ReplyResult Send(FileSubCommand sub, std::string_view name, uint32_t replyLength);
    ReplyResult CloseFile(bool clearBuffers = false);
    ReplyResult Seek(int32_t offset);
    bool ReadChunks(uint8_t* dest, int32_t count);
    bool WriteChunks(const uint8_t* data, int32_t count);
    // Whether the last chunk that failed was refused by the instrument (it answered with its
    // command byte alone) rather than left unanswered or cut short. After WriteFresh, a chunk
    // counts as refused only when the file does not hold it: a reply one byte short has the same
    // form as a refusal.
    bool LastChunkRefused() const { return m_chunkRefused; }
    // The size, 0 for an absent or empty file, -1 when the instrument did not answer in full.
    int32_t StoredSize(std::string_view name);
    // The whole file: its size, 0 for an absent or empty one; a failure gives -1 when `strict`
    // (kFileTooLarge for a size beyond kMaxWholeFileSize), else 0. `closeEmpty` false: an open that
    // finds nothing is not closed again (a look just before a write, whose create opens a file anew).
    int32_t ReadWhole(std::string_view name, std::vector<uint8_t>& out, bool strict, bool closeEmpty = true);
    // Writes the file afresh (deleted first when it holds anything), with no protection of what it
    // held; false when any exchange failed. `held`: the size it is known to hold, kLookFirst to look
    // when this connection has not learned it, kDeleteUnseen to delete it then without a look (a
    // file whose old content is of no use: one exchange where a look costs two).
    static constexpr int32_t kLookFirst = -1;
    static constexpr int32_t kDeleteUnseen = -2;
    bool WriteFresh(std::string_view name, const uint8_t* data, int32_t size, int32_t held = kLookFirst);
    // After a WriteFresh that failed: whether every chunk went out, so that the file may hold the
    // content whole although the instrument did not say so.
    bool MayHoldAll() const { return m_mayHoldAll; }
    // The instrument copies its scratch file into `name` at `offset`.
    ReplyResult Patch(std::string_view name, int32_t offset);
    // Writes and deletes stop the pulser first; once for as long as no register is written.
    void QuietPulser();
    // The link opened or closed: no size learned before holds any more.
    void ForgetSizes()
    {
        m_sizes.clear();
        m_crcs.clear();
    }
    // The size and CRC-32 of what `name` holds, when this connection read or wrote it whole and
    // nothing may have changed it since.
    bool KnownContent(std::string_view name, uint32_t& size, uint32_t& crc) const;

  private:
    InstrumentTransport& m_transport;
    RegisterWriter& m_registers;
    bool m_closeEmptyFile;
    bool m_chunkRefused = false;
    bool m_mayHoldAll = false;
    // Sizes of files this connection learned by a look, a whole read or a write of its own, by name
    // without regard to case: a file written again is not looked at first. Any other request that
    // may change a file forgets its size.
    std::map<std::string, int32_t> m_sizes;
    // The CRC-32 of files whose whole content this connection read or wrote; only beside a size.
    std::map<std::string, uint32_t> m_crcs;
    void Learn(std::string_view name, int32_t size);
    void LearnContent(std::string_view name, const uint8_t* data, int32_t size);
    void Unlearn(std::string_view name);
    int32_t Known(std::string_view name) const;
    int32_t m_failedChunkEnd = 0; // bytes of the file up to the end of the chunk that failed
};
