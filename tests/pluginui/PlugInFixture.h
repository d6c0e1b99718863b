#pragma once
// The plug-in's state as the exported functions use it, in this process: the language file from
// the build's program folder, a host window that records the close notices it gets and a ready
// object that counts how often it was set.
#include "SimRecords.h"
#include "ui/ControlsTestSupport.h"

#include "plugin/ui/CRecordViewDlg.h"
#include "plugin/ui/PlugInModule.h"
#include "support/TempDir.h"

#include <QMessageBox>

#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace pluginui
{

struct Notice {
    TorvoPPHandle handle;
    int result;
    bool operator==(const Notice&) const = default;
};

struct HostWindow {
    std::vector<Notice> notices;
    TorvoPPHostWindow Interface()
    {
        return {this, [](void* context, TorvoPPHandle handle, int result) {
                    static_cast<HostWindow*>(context)->notices.push_back({handle, result});
                }};
    }
};

struct ReadyEvent {
    int sets = 0;
    TorvoPPReadyEvent Interface()
    {
        return {this, [](void* context) { ++static_cast<ReadyEvent*>(context)->sets; }};
    }
};

// A saved record of one family for parameterised tests, named for the test's name.
struct FamilyCase {
    SimRecordSpec spec;
    const char* name;
    friend void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }
};

inline std::string BinDir()
{
    const char* dir = std::getenv("TORVO_BIN_DIR");
    return dir ? dir : ".";
}

// Lets queued work (close notices) run.
inline void Pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The message boxes the plug-in left on screen, closed as they are read.
inline std::vector<QString> TakeMessages()
{
    std::vector<QString> texts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            texts.push_back(box->text());
            box->close();
        }
    }
    Pump();
    return texts;
}

class PlugInTest : public ::testing::Test, public controls_test::AppFirst
{
  protected:
    void SetUp() override { ASSERT_EQ(module.InitModule(), 1); }
    void TearDown() override { TakeMessages(); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // A saved record of `spec` named `stem` + its extension; the full path.
    std::string Saved(const SimRecordSpec& spec, const std::string& stem = "record")
    {
        const std::string path = Path(stem + "." + RecordExtension(spec));
        SaveSimRecord(spec, dir.Path(), path);
        return path;
    }
    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }
    static std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TorvoPPHandle Open(const std::string& path, const std::u16string& title = u"Host")
    {
        const std::u16string wide = QString::fromStdString(path).toStdU16String();
        const TorvoPPHostWindow hostWindow = host.Interface();
        const TorvoPPReadyEvent readyEvent = ready.Interface();
        return module.ProcessFile(wide.c_str(), &hostWindow, title.c_str(), &readyEvent);
    }

    torvo::test::TempDir dir;
    PlugInModule module{BinDir()};
    HostWindow host;
    ReadyEvent ready;
};

} // namespace pluginui
