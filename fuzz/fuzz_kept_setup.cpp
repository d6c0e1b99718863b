// A kept set-up file on the PC as the next run finds it: any bytes under the flaw-detection
// set-up's name. Taken up, refused or set aside, never a crash; one taken up goes to an instrument
// that has the same identity and stored set-up, which the fake instrument here has.
#include "torvo/CPageManager.h"

#include "FuzzTempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

struct Host : IPageHost {
    void DestroyCurrentPage() override {}
    void CreatePage(int, const PageFields&, uint32_t) override {}
    void EndMainWindow(int) override {}
    void SendLeaveNotice() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void RestoreIfMinimised() override {}
};

struct Instrument : IInstrumentAccess, IFileService {
    int EnumerateDevices() override { return 1; }
    int OpenDevice(int) override { return 1; }
    void CloseDevice() override {}
    int ShutDown() override { return 1; }
    bool IsExtendedModel() override { return false; }
    bool IsHardwareVariant2() override { return false; }
    bool IsHardwareVariant3() override { return false; }
    int FileExists(std::string_view) override { return 0; }
    int32_t ReadInstrumentFileStrict(std::string_view, std::vector<uint8_t>& data) override
    {
        data.clear(); // nothing stored: the identity and stored set-up of a fresh instrument
        return 0;
    }
    int ReplaceInstrumentFile(std::string_view, const uint8_t*, int32_t size) override
    {
        if (size <= 0)
            std::abort(); // a family file is never replaced by nothing
        return 0;         // refused: the kept set-up stays on the PC
    }
    int ListInstrumentFiles(std::vector<std::string>& names, std::string_view) override
    {
        names.clear();
        return 1;
    }
    WriteFailure LastWriteFailure() const override { return WriteFailure::NoAnswer; }
};

struct Model : IModelStore {
    void CreateModel(UnitSystem, MeasuringFamily, bool) override { exists = true; }
    bool HasModel() const override { return exists; }
    bool LoadingFlag() const override { return false; }
    void SetLoadingFlag(bool) override {}
    void InitDefaults() override {}
    bool ApplyStoredSetup(const std::vector<uint8_t>& record) override { return !record.empty(); }
    void PushAllToDevice() override {}
    void SaveSnapshot() override {}
    std::vector<uint8_t> BuildSetupRecord() override { return std::vector<uint8_t>(890, 1); }
    void DeleteModel() override { exists = false; }
    double FilterValue() const override { return 0; }
    void SetClassicLayout(bool) override {}
    bool exists = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(FuzzTempFolder("fuzz_kept_setup")) / "kept-setups";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    std::ofstream(folder / "KMSEL10.ini.kept", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    Host host;
    Instrument instrument;
    Model model;
    AppSettings flags;
    CPageManager pm(host, {instrument, &instrument, nullptr}, model, flags);
    pm.Start();
    pm.SetKeptSetupFolder(folder.string());
    pm.OnSwitchPage(PageExit::StartToFlaw);
    pm.OnCloseCommand(false);
    // Whatever it was, it is still on the PC: kept, refused in place, or set aside.
    if (fs::is_empty(folder))
        std::abort();
    return 0;
}
