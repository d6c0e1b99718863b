// A kept set-up file on the PC as the next run finds it: any bytes under the flaw-detection
// set-up's name, taken up by a run through the flaw screen and the end. Three times: with an
// instrument that refuses every write, after which the bytes are still on the PC, whole (kept, left
// in place or set aside); with one that takes them but that the operator says is another of its
// kind, which neither gets them nor loses them; and with one that takes them and that the operator
// says is the instrument it was kept for: it then holds that set-up and the PC no longer keeps it.
#include "torvo/CPageManager.h"

#include "FuzzTempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace
{

namespace fs = std::filesystem;

struct Host : IPageHost {
    void DestroyCurrentPage() override {}
    void CreatePage(int, const PageFields&, uint32_t) override {}
    void EndMainWindow(int) override {}
    void SendLeaveNotice() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void RestoreIfMinimised() override {}
    bool AskUseKept(const KeptSetupNote&) override { return storeHere; }
    bool storeHere = false;
};

struct Instrument : IInstrumentAccess, IFileService {
    int EnumerateDevices() override { return 1; }
    int OpenDevice(int) override { return 1; }
    void CloseDevice() override {}
    int ShutDown() override { return 1; }
    bool IsExtendedModel() override { return id.extended; }
    bool IsHardwareVariant1() override { return id.variant1; }
    bool IsHardwareVariant2() override { return id.variant2; }
    bool IsHardwareVariant3() override { return id.variant3; }
    int FirmwareVersion() override { return id.firmware; }
    int ModelByte() override { return id.model; }
    int FileExists(std::string_view name) override { return files.count(std::string(name)) ? 1 : 0; }
    int32_t ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& data) override
    {
        const auto it = files.find(std::string(name));
        data = it == files.end() ? std::vector<uint8_t>{} : it->second;
        return int32_t(data.size());
    }
    int ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size) override
    {
        if (size <= 0)
            std::abort(); // a family file is never replaced by nothing
        if (!takes)
            return 0;
        files[std::string(name)].assign(data, data + size);
        return 1;
    }
    int ListInstrumentFiles(std::vector<std::string>& names, std::string_view) override
    {
        names.clear();
        return 1;
    }
    WriteFailure LastWriteFailure() const override
    {
        return takes ? WriteFailure::None : WriteFailure::NoAnswer;
    }

    KeptForInstrument::Identity id;
    std::map<std::string, std::vector<uint8_t>> files;
    bool takes = false;
};

// The model holds what was applied to it, or its defaults, and builds that back.
struct Model : IModelStore {
    void CreateModel(UnitSystem, MeasuringFamily, bool) override
    {
        exists = true;
        record.assign(890, 1); // the defaults
    }
    bool HasModel() const override { return exists; }
    bool LoadingFlag() const override { return false; }
    void SetLoadingFlag(bool) override {}
    void InitDefaults() override {}
    bool ApplyStoredSetup(const std::vector<uint8_t>& stored) override
    {
        if (stored.empty())
            return false;
        record = stored;
        return true;
    }
    void PushAllToDevice() override {}
    void SaveSnapshot() override {}
    std::vector<uint8_t> BuildSetupRecord() override { return record; }
    void DeleteModel() override { exists = false; }
    double FilterValue() const override { return 0; }
    void SetClassicLayout(bool) override {}
    bool exists = false;
    std::vector<uint8_t> record;
};

// A file under `folder` that holds exactly `bytes`.
bool HeldWhole(const fs::path& folder, const std::string& bytes)
{
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == bytes)
            return true;
    }
    return false;
}

void Run(const fs::path& folder, const std::string& bytes, Instrument& instrument, bool storeHere)
{
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    std::ofstream(folder / "KMSEL10.ini.kept", std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
    Host host;
    host.storeHere = storeHere;
    Model model;
    AppSettings flags;
    CPageManager pm(host, {instrument, &instrument, nullptr}, model, flags);
    pm.Start();
    pm.SetKeptSetupFolder(folder.string());
    pm.OnSwitchPage(PageExit::StartToFlaw);
    pm.OnCloseCommand(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path folder = fs::path(FuzzTempFolder("fuzz_kept_setup")) / "kept-setups";
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The instrument a set-up names, holding the family file it was kept over.
    KeptForInstrument::Setup named;
    named.family = MeasuringFamily::FlawDetection;
    const bool decodes =
        KeptForInstrument::Decode({data, data + size}, named) == KeptForInstrument::Decoded::Kept;
    Instrument instrument;
    if (decodes) {
        instrument.id = named.instrument;
        if (!named.stored.empty())
            instrument.files["KMSEL10.ini"] = named.stored;
    }

    Run(folder, bytes, instrument, true);
    if (!HeldWhole(folder, bytes))
        std::abort(); // the kept bytes were lost, or changed
    if (instrument.files.count("KMSEL10.ini") && instrument.files["KMSEL10.ini"] != named.stored)
        std::abort(); // a refused write changed the instrument's file

    instrument.takes = true;
    // Another instrument of the kind, as the operator says: its screen stores what it showed.
    Instrument other = instrument;
    Run(folder, bytes, other, false);
    if (!HeldWhole(folder, bytes))
        std::abort(); // kept for its own instrument, yet lost or changed
    if (decodes && named.record != named.stored && named.record != std::vector<uint8_t>(890, 1) &&
        other.files["KMSEL10.ini"] == named.record)
        std::abort(); // stored where the operator said no

    Run(folder, bytes, instrument, true);
    if (decodes) {
        if (instrument.files["KMSEL10.ini"] != named.record || HeldWhole(folder, bytes))
            std::abort(); // not delivered, or delivered and still kept
    } else if (!HeldWhole(folder, bytes)) {
        std::abort();
    }
    return 0;
}
