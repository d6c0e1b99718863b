/*
 * Classifies the rows of a listing on a worker thread and delivers the results in batches.
 * Classify sorts report documents out by extension first. It then drops local paths that are not
 * regular files, asks the plug-in table, and reads the set-up comment either from the instrument
 * or from the disk. Run walks the jobs and checks the stop flag before each row. Start stops and
 * joins any earlier run before it launches a new thread.
 */
#include "viewer/RecognitionWorker.h"

#include "platform/Utf.h"
#include "viewer/CViewerLink.h"
#include "viewer/FileTransfer.h"
#include "viewer/PlugInHost.h"
#include "viewer/RecordComment.h"

#include <chrono>

namespace torvo::viewer
{

namespace
{

constexpr size_t kBatchRows = 256;
constexpr auto kBatchTime = std::chrono::milliseconds(50);

// The match ignores case only for ASCII A to Z, and the suffix must already be lower case, so
// "REPORT.PDF" matches u".pdf".
bool EndsWith(const std::u16string& path, std::u16string_view suffix)
{
    if (path.size() < suffix.size())
        return false;
    std::u16string tail = path.substr(path.size() - suffix.size());
    for (char16_t& c : tail)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return tail == suffix;
}

// The link lock is held across open, read and close, so the three calls run together on the shared
// link. A short read gives empty text rather than part of a comment.
std::string InstrumentComment(CViewerLink& usb, const std::string& name)
{
    const std::lock_guard<std::mutex> lock(usb.LinkLock());
    if (usb.OpenFileForRead(name) < 0)
        return {};
    std::vector<uint8_t> bytes;
    const bool whole = usb.ReadSetupComment(bytes) == CViewerLink::kCommentBytes;
    usb.CloseFile();
    return whole ? CViewerLink::CommentText(bytes) : std::string();
}

} // namespace

RecognitionWorker::Result RecognitionWorker::Classify(const Job& job, const Source& source)
{
    Result r;
    r.id = job.id;
    // Reports (Word documents as written here or elsewhere, and PDF files) open through the desktop.
    r.pdf = EndsWith(job.path, u".pdf");
    if (r.pdf || EndsWith(job.path, u".doc") || EndsWith(job.path, u".docx")) {
        r.word = true;
        return r;
    }
    const std::string path = torvo::FileNameFromUtf16(job.path);
    // A FIFO, device or folder named like a record is no record.
    if (!source.instrument && !IsRegularFile(path))
        return r;
    if (!source.plugIns)
        return r;
    const PlugInTable::Recognition found = source.plugIns->RecognizeInSlots(job.path);
    if (found.slot < 0)
        return r;
    r.slot = found.slot;
    r.type = found.type;
    r.typeText = found.description;
    if (source.comments && TypeHasComment(found.type))
        r.comment = source.instrument ? InstrumentComment(*source.instrument, path) : ReadRecordComment(path);
    return r;
}

void RecognitionWorker::Start(std::vector<Job> jobs, Source source, Deliver deliver)
{
    Stop();
    m_stop = false;
    m_thread = std::thread(&RecognitionWorker::Run, this, std::move(jobs), source, std::move(deliver));
}

void RecognitionWorker::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void RecognitionWorker::Run(std::vector<Job> jobs, Source source, Deliver deliver)
{
    std::vector<Result> batch;
    auto since = std::chrono::steady_clock::now();
    for (const Job& job : jobs) {
        if (m_stop)
            return;
        batch.push_back(Classify(job, source));
        // A batch is flushed at 256 rows or once 50 ms have passed since the last flush. The test
        // comes after each row is added, so a slow row goes out as soon as it is done.
        if (batch.size() >= kBatchRows || std::chrono::steady_clock::now() - since >= kBatchTime) {
            deliver(std::move(batch), false);
            // A moved-from vector is left in an unspecified state, so it is reset here before it
            // is filled again.
            batch = {};
            since = std::chrono::steady_clock::now();
        }
    }
    if (!m_stop)
        deliver(std::move(batch), true);
}

} // namespace torvo::viewer
