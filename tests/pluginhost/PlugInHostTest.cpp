// libtorvopp.so as a host loads it: dlopen from the program folder, the nine functions by name,
// records saved against the simulated instrument opened in review windows, and a clean unload.
#include "pluginui/SimRecords.h"
#include "ui/ControlsTestSupport.h"

#include "plugin/include/torvopp.h"
#include "support/TempDir.h"

#include <QImage>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

class Library
{
  public:
    Library()
    {
        // Without TORVO_BIN_DIR the library is looked for in the current folder.
        const char* dir = std::getenv("TORVO_BIN_DIR");
        const std::string path = std::string(dir ? dir : ".") + "/libtorvopp.so";
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than at
        // first call; RTLD_LOCAL keeps its symbols out of the global namespace.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
    }
    ~Library() { Unload(); }
    // Safe to call twice: the handle is cleared, so the destructor does not close it again after a
    // test's own Unload.
    void Unload()
    {
        if (m_handle) {
            EXPECT_EQ(dlclose(m_handle), 0);
        }
        m_handle = nullptr;
    }
    // A symbol that is not found fails the test and gives a null pointer.
    template <typename F> F* Get(const char* name)
    {
        void* symbol = m_handle ? dlsym(m_handle, name) : nullptr;
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F*>(symbol);
    }
    // Unlike Get, a missing symbol is not a failure here, so absence can be checked.
    void* Raw(const char* name) { return m_handle ? dlsym(m_handle, name) : nullptr; }

  private:
    void* m_handle = nullptr;
};

// The nine entry points, bound as a host binds them.
struct Exports {
    // Each signature spelled here must match the header's exactly, since a function pointer of
    // another type cannot initialise the decltype member.
    explicit Exports(Library& lib)
        : InitModule(lib.Get<int()>("InitModule")), GetFileTypesCount(lib.Get<int()>("GetFileTypesCount")),
          GetTypeExtension(lib.Get<const char16_t*(int)>("GetTypeExtension")),
          GetTypeDescription(lib.Get<const char16_t*(int)>("GetTypeDescription")),
          GetTheAppIcon(lib.Get<const TorvoPPIcon*(int)>("GetTheAppIcon")),
          RecognizeFile(lib.Get<int(const char16_t*)>("RecognizeFile")),
          ProcessFile(lib.Get<TorvoPPHandle(const char16_t*, const TorvoPPHostWindow*, const char16_t*,
                                            const TorvoPPReadyEvent*)>("ProcessFile")),
          ReleasePPWindow(lib.Get<void(TorvoPPHandle)>("ReleasePPWindow")),
          SetPrinterName(lib.Get<void(const char16_t*)>("SetPrinterName"))
    {
    }
    decltype(&::InitModule) InitModule;
    decltype(&::GetFileTypesCount) GetFileTypesCount;
    decltype(&::GetTypeExtension) GetTypeExtension;
    decltype(&::GetTypeDescription) GetTypeDescription;
    decltype(&::GetTheAppIcon) GetTheAppIcon;
    decltype(&::RecognizeFile) RecognizeFile;
    decltype(&::ProcessFile) ProcessFile;
    decltype(&::ReleasePPWindow) ReleasePPWindow;
    decltype(&::SetPrinterName) SetPrinterName;
};

std::u16string U(const std::string& s)
{
    // The std::string is read as UTF-8.
    return QString::fromStdString(s).toStdU16String();
}

std::string Str(const char16_t* s)
{
    // Null comes out as "(null)", so a null result shows readably in a failed expectation.
    return s ? QString::fromStdU16String(s).toStdString() : std::string("(null)");
}

// Runs first in its own process under ctest: nothing has made an application yet.
TEST(PlugInHostWithoutApplication, InitModuleRefuses)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    Library lib;
    Exports pp(lib);
    // Without an application InitModule returns 0, and the other calls give null or a 0 handle.
    EXPECT_EQ(pp.InitModule(), 0);
    EXPECT_EQ(pp.GetTypeDescription(0), nullptr);
    EXPECT_EQ(pp.ProcessFile(u"/tmp/x.tfd", nullptr, u"", nullptr), 0u);
}

// AppFirst, as a base, is constructed before lib and pp.
class PlugInHost : public ::testing::Test, public controls_test::AppFirst
{
  protected:
    Library lib;
    Exports pp{lib};
};

TEST_F(PlugInHost, ExportsOnlyItsNineFunctions)
{
    // Neither a C++ mangled symbol nor Qt's resource data may be visible from the library.
    EXPECT_EQ(lib.Raw("_ZN12PlugInModule11InitModuleEv"), nullptr);
    EXPECT_EQ(lib.Raw("qt_resource_data"), nullptr);
}

TEST_F(PlugInHost, TypesExtensionsAndDescriptions)
{
    // No types are known before InitModule.
    EXPECT_EQ(pp.GetFileTypesCount(), 0);
    ASSERT_EQ(pp.InitModule(), 1);
    ASSERT_EQ(pp.InitModule(), 1); // again: still eight of each
    ASSERT_EQ(pp.GetFileTypesCount(), 8);
    const char* extensions[] = {"tfd", "tth", "tcr", "tdl", "cdl", "rfd", "rth", "rcr"};
    const char* descriptions[] = {"Velora Torvo Settings",        "Velora Torvo Thickness Files",
                                  "Velora Torvo Corrosion files", "Thickness Data Logger Files",
                                  "Corrosion Data Logger files",  "Velora Torvo Settings",
                                  "Velora Torvo Thickness Files", "Velora Torvo Corrosion files"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Str(pp.GetTypeExtension(i)), extensions[i]);
        EXPECT_EQ(Str(pp.GetTypeDescription(i)), descriptions[i]);
    }
    EXPECT_EQ(pp.GetTypeExtension(8), nullptr);
    EXPECT_EQ(pp.GetTypeExtension(-1), nullptr);
    EXPECT_EQ(pp.GetTypeDescription(-1), nullptr);
    EXPECT_EQ(pp.GetTypeDescription(8), nullptr);

    const struct {
        const char16_t* path;
        int type;
    } paths[] = {{u"/data/A.TFD", 0}, {u"/data/b.Rth", 6},       {u"/data/c.tdl", 3},
                 {u"/data/c.cdl", 4}, {u"/data/d.tfd.bak", -1},  {u"/data/noext", -1},
                 {u"", -1},           {u"/data/a.tdl/file", -1}, {u"/data/x.rcr", 7},
                 {nullptr, -1}};
    for (const auto& p : paths)
        EXPECT_EQ(pp.RecognizeFile(p.path), p.type) << Str(p.path);

    // Selector 1 gives a 16 x 16 picture; 0, 2 and even -1 give 32 x 32.
    for (int selector : {1, 0, 2, -1}) {
        const TorvoPPIcon* icon = pp.GetTheAppIcon(selector);
        ASSERT_NE(icon, nullptr);
        const QImage image = QImage::fromData(icon->png, static_cast<int>(icon->size), "PNG");
        EXPECT_EQ(image.width(), selector == 1 ? 16 : 32) << selector;
        EXPECT_EQ(image.height(), selector == 1 ? 16 : 32) << selector;
    }
    // Only called: nothing is checked beyond neither call failing.
    pp.SetPrinterName(nullptr);
    pp.SetPrinterName(u"##MSWORD##");
}

TEST_F(PlugInHost, RecognitionFromAWorkerThread)
{
    ASSERT_EQ(pp.InitModule(), 1);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Each wrong answer adds 1; the counter is atomic because four threads add to it.
                wrong += pp.RecognizeFile(u"/x/y/record.TCR") != 2;
                wrong += pp.GetTypeDescription(i % 8) == nullptr;
            }
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(wrong, 0);
}

struct Host {
    // Each closing notice as (handle, result).
    std::vector<std::pair<TorvoPPHandle, int>> notices;
    int readySets = 0;
    // Capture-less lambdas become plain function pointers; the Host's address is the context, so a
    // Host must not be moved while the library holds it.
    TorvoPPHostWindow window{
        this, [](void* c, TorvoPPHandle h, int r) { static_cast<Host*>(c)->notices.emplace_back(h, r); }};
    TorvoPPReadyEvent ready{this, [](void* c) { ++static_cast<Host*>(c)->readySets; }};
};

// The first visible top-level window whose title starts with the text, or null.
QWidget* WindowTitled(const QString& start)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(start))
            return w;
    return nullptr;
}

TEST_F(PlugInHost, TwoWindowsThenACleanUnload)
{
    ASSERT_EQ(pp.InitModule(), 1);
    torvo::test::TempDir dir;
    const std::string flaw = (dir / "weld.tfd").string();
    const std::string corrosion = (dir / "tank.rcr").string();
    ASSERT_TRUE(pluginui::SaveSimRecord({0, 0, 0, u"Seam 4"}, dir.Path(), flaw));
    ASSERT_TRUE(pluginui::SaveSimRecord({2, 1, 1, u""}, dir.Path(), corrosion));

    Host host;
    // The ready event fires before ProcessFile returns, as the count right after it shows.
    const TorvoPPHandle a = pp.ProcessFile(U(flaw).c_str(), &host.window, u"Viewer", &host.ready);
    EXPECT_EQ(host.readySets, 1);
    const TorvoPPHandle b = pp.ProcessFile(U(corrosion).c_str(), &host.window, u"Viewer", &host.ready);
    EXPECT_EQ(host.readySets, 2);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // A record with a comment shows it in parentheses after the file name; without one the title
    // is only the name and the caption.
    QWidget* first = WindowTitled(QStringLiteral("weld.tfd ( Seam 4 ) - Viewer"));
    QWidget* second = WindowTitled(QStringLiteral("tank.rcr - Viewer"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto* result = second->findChild<QWidget*>(QStringLiteral("resultLine"));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->property("text").toString().startsWith(QStringLiteral("D = ")))
        << result->property("text").toString().toStdString();

    first->close();
    // Closing does not notify at once; the notice comes only while events are processed.
    EXPECT_TRUE(host.notices.empty());
    controls_test::EnsureApp();
    QCoreApplication::processEvents();
    ASSERT_EQ(host.notices.size(), 1u);
    // The notice carries the closed window's handle and result 0.
    EXPECT_EQ(host.notices[0], std::make_pair(a, 0));
    pp.ReleasePPWindow(a);

    // Releasing an open window closes it without sending a notice.
    pp.ReleasePPWindow(b); // still open: closes without a notice
    QCoreApplication::processEvents();
    EXPECT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(WindowTitled(QStringLiteral("tank.rcr")), nullptr);
    // Unloaded only after both windows are released.
    lib.Unload();
    QCoreApplication::processEvents();
}

} // namespace

namespace
{

TEST_F(PlugInHost, UnloadWithWindowsStillOpenClosesThem)
{
    ASSERT_EQ(pp.InitModule(), 1);
    torvo::test::TempDir dir;
    const std::string path = (dir / "left.tth").string();
    ASSERT_TRUE(pluginui::SaveSimRecord({1, 0, 0, u""}, dir.Path(), path));
    Host host;
    ASSERT_NE(pp.ProcessFile(U(path).c_str(), &host.window, u"Viewer", &host.ready), 0u);
    ASSERT_NE(WindowTitled(QStringLiteral("left.tth")), nullptr);
    // A host that breaks the rule and unloads first: the window goes with the library.
    lib.Unload();
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowTitled(QStringLiteral("left.tth")), nullptr);
    EXPECT_TRUE(host.notices.empty());
}

} // namespace
