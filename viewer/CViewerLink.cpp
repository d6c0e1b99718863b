#include "viewer/CViewerLink.h"

#include "link/InstrumentNameCodec.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace torvo::viewer
{

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

torvo::CUSBInstrument::Options CViewerLink::LinkOptions()
{
    torvo::CUSBInstrument::Options o;
    o.timeoutMs = 1000;
    o.stallBudgetMs = 0; // its removal check decides by the run of failures alone
    o.identifyAtOpen = false;
    o.setupIniFile = false;
    o.screenControl = false;
    o.files.existenceByWholeRead = true;
    o.files.closeEmptyFile = false;
    o.files.finishInterruptedWrites = false;
    return o;
}

CViewerLink::CViewerLink(const UsbEntryPoints& usb) : m_link(usb, LinkOptions()) {}

int CViewerLink::EnumerateDevices()
{
    return m_link.EnumerateDevices();
}

int CViewerLink::OpenDevice(int index)
{
    if (m_link.OpenDevice(index) != 1)
        return 0;
    m_catalog = std::make_unique<CCatalogReader>(this);
    return 1;
}

void CViewerLink::CloseDevice()
{
    m_link.CloseDevice();
    m_catalog.reset();
}

uint16_t CViewerLink::ReadFirmwareVersion()
{
    InstrumentTransport& t = m_link.Transport();
    if (t.Exchange({static_cast<uint8_t>(InstrumentCommand::FirmwareVersion), 0},
                   InstrumentPacket::kFirmwareReply, true) != ReplyResult::Full)
        return 0;
    return le::ReadU16(t.Reply() + 2);
}

bool CViewerLink::Ping()
{
    return m_link.Ping();
}

int CViewerLink::ListFilesOfType(std::vector<std::string>& names, std::string_view type)
{
    names.clear();
    if (FirmwareVersion() < CCatalogReader::kFirstCatalogFirmware)
        return ListInstrumentFiles(names, "." + std::string(type));
    if (!m_catalog)
        return CCatalogReader::kNoLink;
    int result = m_catalog->ReadCatalog(type, names);
    if (result == 0 && !DropUnsettled(names))
        result = CCatalogReader::kNoLink;
    // The catalogue keeps its names in capitals; the operator sees, fetches and pastes each file
    // under the name it is stored with. Without a listing the catalogue's names stand.
    std::vector<std::string> stored;
    if (result == 0 && !names.empty() && ListInstrumentFiles(stored, "." + std::string(type)) == 1) {
        std::unordered_map<std::string, std::string> spelling;
        for (std::string& s : stored)
            spelling.emplace(InstrumentNameCodec::ToUpperAscii(s), std::move(s));
        for (std::string& name : names)
            if (const auto it = spelling.find(InstrumentNameCodec::ToUpperAscii(name)); it != spelling.end())
                name = it->second;
    }
    return result;
}

int CViewerLink::ListInstrumentFiles(std::vector<std::string>& names, std::string_view pattern)
{
    const std::string_view p = Trimmed(pattern);
    const int result =
        m_link.Files().ListInstrumentFiles(names, InstrumentNameCodec::FirstChars(p, kMaxPatternChars));
    return result == 1 && !DropUnsettled(names) ? -1 : result;
}

bool CViewerLink::DropUnsettled(std::vector<std::string>& names)
{
    // A file that a write left half done is listed by its name but not whole: a catalogue never
    // names it, and a listing by pattern leaves it out the same way, until the writing program
    // has finished it. A journal that cannot be read is a failed listing, as it fails every read.
    if (names.empty())
        return true;
    if (!m_link.Files().IsSettled({})) {
        names.clear();
        return false;
    }
    std::erase_if(names, [this](const std::string& name) { return !m_link.Files().IsSettled(name); });
    return true;
}

int32_t CViewerLink::ReadInstrumentFile(std::string_view name, std::vector<uint8_t>& out)
{
    return m_link.Files().ReadInstrumentFile(name, out);
}

bool CViewerLink::FileExists(std::string_view name)
{
    return m_link.Files().FileExists(name) != 0;
}

int32_t CViewerLink::ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& out)
{
    return m_link.Files().ReadInstrumentFileStrict(name, out);
}

CViewerLink::DeleteResult CViewerLink::DeleteInstrumentFile(std::string_view name)
{
    if (m_link.Files().DeleteInstrumentFile(name) == 1)
        return DeleteResult::Deleted;
    // Nothing tells apart a file that was not there, a delete whose answer was lost and one that
    // never got through: the instrument is asked what it holds now.
    const int32_t size = m_link.Files().GetInstrumentFileSizeStrict(name);
    if (size < 0)
        return DeleteResult::NoAnswer;
    return size == 0 ? DeleteResult::Deleted : DeleteResult::Kept;
}

int32_t CViewerLink::OpenFileForRead(std::string_view name)
{
    return m_link.Files().OpenInstrumentFile(name);
}

int32_t CViewerLink::ReadSetupComment(std::vector<uint8_t>& out)
{
    // The link clamps the count to the open file's size and reads nothing when the file ends at
    // or before the comment's offset.
    return m_link.Files().ReadInstrumentFileAt(kCommentOffset, kCommentBytes, out);
}

void CViewerLink::CloseFile()
{
    m_link.Files().CloseInstrumentFile();
}

std::string CViewerLink::CommentText(const std::vector<uint8_t>& bytes)
{
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    return InstrumentNameCodec::Decode(std::string_view(p, strnlen(p, bytes.size())));
}

} // namespace torvo::viewer
