/*
 * Test doubles for the host window, the instrument link, the model store and the remote peer. Each
 * fake appends a short text line to a CallLog it holds by reference, so a test checks which calls
 * happened, and in what order, by comparing strings. The log must outlive every fake built on it.
 * Public fields either steer what a fake answers (device count, failing writes, operator replies)
 * or record what it was handed (page fields, notes, the applied record). FakeInstrument serves
 * reads and writes from an in-memory file map, and FakeModel builds its set-up record from its
 * family number unless a record is given.
 */
#pragma once
// Recording fakes for the page manager's seams: every call lands in one shared log, in order.
#include "link/IControlBits.h"
#include "link/IFileService.h"
#include "shell/IInstrumentAccess.h"
#include "shell/IModelStore.h"
#include "torvo/IPageHost.h"
#include "torvo/IRemotePeer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Entries are compared as whole strings, so "close" never matches "close x"; prefix matching is
// left to the caller.
struct CallLog {
    std::vector<std::string> calls;
    void Add(std::string s) { calls.push_back(std::move(s)); }
    int Count(const std::string& s) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == s;
        return n;
    }
    bool Has(const std::string& s) const { return Count(s) > 0; }
    // Position of the first call `s`, -1 when absent.
    int IndexOf(const std::string& s) const
    {
        // Only the first occurrence is found, so order checks on a repeated call compare its first
        // appearance.
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == s)
                return int(i);
        return -1;
    }
};

class FakeHost : public IPageHost
{
  public:
    explicit FakeHost(CallLog& log) : m_log(log) {}
    void DestroyCurrentPage() override { m_log.Add("destroy"); }
    // Only the most recent page's fields are kept; the uint32_t argument is not recorded.
    void CreatePage(int mode, const PageFields& f, uint32_t) override
    {
        fields = f;
        m_log.Add("create " + std::to_string(mode));
    }
    void EndMainWindow(int result) override { m_log.Add("end " + std::to_string(result)); }
    void SendLeaveNotice() override { m_log.Add("leave notice"); }
    void BeginWaitCursor() override { m_log.Add("wait on"); }
    void EndWaitCursor() override { m_log.Add("wait off"); }
    void RestoreIfMinimised() override { m_log.Add("restore"); }
    void TellStoredSetupDamaged() override { m_log.Add("damaged notice"); }
    void TellStoredSetupUnread() override { m_log.Add("unread notice"); }
    void TellInstrumentLost(bool kept) override
    {
        m_log.Add(kept ? "lost notice, set-up kept" : "lost notice");
    }
    void TellSetupNotStored(WriteFailure why, bool onPc) override
    {
        // Builds one of four lines: for example, StorageFull with onPc false gives "not stored
        // notice, storage full, not kept", and any other failure drops the storage-full part.
        m_log.Add(std::string(why == WriteFailure::StorageFull ? "not stored notice, storage full"
                                                               : "not stored notice") +
                  (onPc ? "" : ", not kept"));
    }
    bool AskUseKept(const KeptSetupNote& kept) override
    {
        // The note is recorded and the preset answer returned, so a test sets storeKept before the
        // question comes.
        asked.push_back(kept);
        return storeKept;
    }
    bool AskKeptSetupIsOlder(const KeptSetupNote& kept) override
    {
        askedOlder.push_back(kept);
        return keptIsOlder;
    }
    void TellKeptSetupsDropped(const std::vector<KeptSetupNote>& notes) override
    {
        dropped = notes;
        m_log.Add("dropped notice");
    }
    void TellSetupNotKept(const NotKeptBlock& block) override
    {
        notKept = block;
        m_log.Add("not kept notice");
    }
    void TellSetupKeptOnPc(const std::string& folder, const std::vector<KeptSetupNote>& notes) override
    {
        keptFolder = folder;
        keptOnPc = notes;
        m_log.Add("kept on the PC notice");
    }
    void TellKeptSetupSetAside(KeptSetAside why, const std::string& folder, bool atEnd) override
    {
        setAsideFolder = folder;
        // The reason is written as its enum's integer: value 2 with atEnd gives "set aside notice
        // 2 at the end".
        setAsideWhy = "set aside notice " + std::to_string(int(why)) + (atEnd ? " at the end" : "");
        // Counted apart from the log, so a test can check the notice came once even after the log
        // was cleared.
        ++setAsideTold;
        m_log.Add(setAsideWhy);
    }
    // What the operator answers when asked whether a kept set-up goes to the instrument connected.
    bool storeKept = true;
    std::vector<KeptSetupNote> asked;
    bool keptIsOlder = true;
    std::vector<KeptSetupNote> askedOlder;
    std::vector<KeptSetupNote> dropped;
    std::string keptFolder;
    std::vector<KeptSetupNote> keptOnPc;
    // Stays empty until TellSetupNotKept is called.
    std::optional<NotKeptBlock> notKept;
    std::string setAsideFolder;
    std::string setAsideWhy;
    int setAsideTold = 0;
    PageFields fields;

  private:
    CallLog& m_log;
};

// The instrument at the three seams the page manager and the exit use: the link itself, its file
// service and its control bits.
class FakeInstrument : public IInstrumentAccess, public IFileService, public IControlBits
{
  public:
    explicit FakeInstrument(CallLog& log) : m_log(log) {}
    int EnumerateDevices() override
    {
        m_log.Add("enumerate");
        return devices;
    }
    void LookAgain() override { m_log.Add("look again"); }
    int OpenDevice(int entry) override
    {
        m_log.Add("open " + std::to_string(entry));
        // The entry is only logged; the result depends on opens alone.
        return opens ? 1 : 0;
    }
    void CloseDevice() override { m_log.Add("close"); }
    int SetTofMode(bool on) override
    {
        m_log.Add(on ? "tof 1" : "tof 0");
        return 1;
    }
    int ShutDown() override
    {
        m_log.Add("power off");
        return 1;
    }
    // Not logged; std::less<> lets the map be searched with a string_view without building a
    // string.
    int FileExists(std::string_view name) override { return files.count(name) > 0 ? 1 : 0; }
    int32_t ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& data) override
    {
        // While a name's count is above zero, each read uses one up, clears data and returns -1. A
        // count of 2 fails the first two reads, and the third reads the file.
        if (auto failing = unanswered.find(name); failing != unanswered.end() && failing->second > 0) {
            --failing->second;
            data.clear();
            return -1;
        }
        auto it = files.find(name);
        // A missing file reads as zero bytes, the same result an empty stored file gives.
        data = it == files.end() ? std::vector<uint8_t>{} : it->second;
        return int32_t(data.size());
    }
    int ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size) override
    {
        // Logged before the failure check, so refused writes still show in the test's list of
        // saved files.
        m_log.Add("write " + std::string(name));
        if (writesFail) {
            // A refused write leaves the stored bytes untouched and reports failWith through
            // LastWriteFailure.
            failure = failWith;
            return 0;
        }
        // Success resets the failure, so LastWriteFailure describes only the latest write.
        failure = WriteFailure::None;
        files[std::string(name)].assign(data, data + size);
        return 1;
    }
    // Only whole names as patterns; an empty file is listed as the instrument lists it.
    int ListInstrumentFiles(std::vector<std::string>& names, std::string_view pattern) override
    {
        names.clear();
        // Only an exact name counts as a match, so wildcard patterns list nothing.
        if (files.count(pattern))
            names.emplace_back(pattern);
        return 1;
    }
    bool IsExtendedModel() override { return extended; }
    // Variants map to the integer in variant; a value such as 0 answers false to all three
    // queries.
    bool IsHardwareVariant2() override { return variant == 2; }
    bool IsHardwareVariant3() override { return variant == 3; }
    bool IsHardwareVariant1() override { return variant == 1; }
    int FirmwareVersion() override { return firmware; }
    int ModelByte() override { return model; }

    WriteFailure LastWriteFailure() const override { return failure; }

    int devices = 1;
    int firmware = 320;
    int model = 50;
    bool opens = true;
    bool writesFail = false;
    WriteFailure failWith = WriteFailure::NoAnswer; // what a failing write says
    WriteFailure failure = WriteFailure::None;
    bool extended = false;
    int variant = 1;
    // Writes create entries, and the reads above look names up here.
    std::map<std::string, std::vector<uint8_t>, std::less<>> files;
    // Reads of a file that go unanswered before it is given.
    std::map<std::string, int, std::less<>> unanswered;

  private:
    CallLog& m_log;
};

class FakeModel : public IModelStore
{
  public:
    explicit FakeModel(CallLog& log) : m_log(log) {}
    void CreateModel(UnitSystem newUnits, MeasuringFamily newFamily, bool ext) override
    {
        exists = true;
        loading = true; // a new model starts loading, as the real one does
        // Units and family are kept as integers, and stay -1 until a model is created.
        this->units = int(UnitSystemFlag(newUnits));
        this->family = int(FamilyNumber(newFamily));
        extended = ext;
        m_log.Add("model " + std::to_string(FamilyNumber(newFamily)));
    }
    bool HasModel() const override { return exists; }
    bool LoadingFlag() const override { return loading; }
    void SetLoadingFlag(bool on) override { loading = on; }
    void InitDefaults() override { m_log.Add("defaults"); }
    bool ApplyStoredSetup(const std::vector<uint8_t>& r) override
    {
        applied = r;
        m_log.Add("apply");
        // Records of 200 bytes or more count as applied; shorter ones also log "push", matching
        // what a test expects when defaults go out.
        if (r.size() >= 200)
            return true;
        m_log.Add("push"); // a cut-off record is malformed: the defaults go out, as the model does
        return false;
    }
    void PushAllToDevice() override { m_log.Add("push"); }
    void SaveSnapshot() override { m_log.Add("snapshot"); }
    std::vector<uint8_t> BuildSetupRecord() override
    {
        // Without a set record, this gives 890 bytes each holding the family number, so family 1
        // gives 890 bytes of 1. Before any CreateModel the byte cast turns -1 into 0xFF.
        return record.value_or(std::vector<uint8_t>(890, uint8_t(family)));
    }
    void DeleteModel() override
    {
        exists = false;
        m_log.Add("delete model");
    }
    double FilterValue() const override { return filter; }
    void SetClassicLayout(bool on) override { classicLayout = on; }

    bool exists = false;
    bool loading = false;
    bool classicLayout = false;
    int units = -1;
    int family = -1;
    bool extended = false;
    // Read when the misc page decides its filter flag.
    double filter = 1.0;
    std::vector<uint8_t> applied;
    // What the model builds, when not the family's own record.
    std::optional<std::vector<uint8_t>> record;

  private:
    CallLog& m_log;
};

class FakeRemote : public IRemotePeer
{
  public:
    explicit FakeRemote(CallLog& log) : m_log(log) {}
    bool IsConnected() const override { return connected; }
    void QueueMessage(uint32_t command, const std::vector<uint8_t>& payload) override
    {
        // Only a report command with a two-byte payload is decoded, low byte first: bytes {5, 0}
        // log "report 5". Any other message logs "remote ?".
        if (command == kRemoteReportMode && payload.size() == 2)
            m_log.Add("report " + std::to_string(payload[0] | payload[1] << 8));
        else
            m_log.Add("remote ?");
    }
    // When false, the page manager under test is expected to queue nothing.
    bool connected = true;

  private:
    CallLog& m_log;
};
