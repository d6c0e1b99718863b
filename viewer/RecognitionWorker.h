#pragma once
// Classifies the rows of one listing on a thread of its own: asks the plug-in slots in order,
// reads the comment when comments are shown, and hands the results back in batches through
// `deliver`, which runs on the worker and must only queue them to the list's thread. Stop() sets
// the stop flag and joins; the worker never waits for the list, so stopping cannot deadlock.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace torvo::viewer
{

class CViewerLink;
class PlugInTable;

class RecognitionWorker
{
  public:
    struct Job {
        int id = 0;
        std::u16string path; // a full path, or the bare name of an instrument file
    };
    struct Result {
        int id = 0;
        int slot = -1; // -1 (and not a Word document): no slot claims the file and the row goes
        int type = -1;
        bool word = false; // a report document, opened through the desktop (Word or PDF)
        bool pdf = false;  // the document is a PDF file
        std::u16string typeText;
        std::string comment; // UTF-8; empty when there is none or comments are hidden
    };
    // One batch of results; `finished` after the last row (never after a stop).
    using Deliver = std::function<void(std::vector<Result> batch, bool finished)>;

    struct Source {
        const PlugInTable* plugIns = nullptr;
        CViewerLink* instrument = nullptr; // set: the paths are instrument names
        bool comments = false;
    };

    RecognitionWorker() = default;
    ~RecognitionWorker() { Stop(); }
    RecognitionWorker(const RecognitionWorker&) = delete;
    RecognitionWorker& operator=(const RecognitionWorker&) = delete;

    void Start(std::vector<Job> jobs, Source source, Deliver deliver);
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // One row's classification, as the worker makes it (also for a row opened before its turn).
    static Result Classify(const Job& job, const Source& source);

  private:
    void Run(std::vector<Job> jobs, Source source, Deliver deliver);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

} // namespace torvo::viewer
