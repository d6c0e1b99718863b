// The plug-in host against stand-in plug-ins: complete, missing an export, failing InitModule.
#include "viewer/PlugInHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <optional>

using torvo::viewer::PlugInOpenAction;
using torvo::viewer::PlugInTable;

namespace
{

std::string Folder(const char* kind)
{
    return std::string(TORVO_FAKE_PLUGIN_DIR) + "/" + kind;
}

// The stand-in's record of calls, read through its test hooks.
struct Hooks {
    explicit Hooks(void* library)
        : calls(reinterpret_cast<const char* (*)()>(dlsym(library, "FakeCalls"))),
          clear(reinterpret_cast<void (*)()>(dlsym(library, "FakeClearCalls"))),
          close(reinterpret_cast<void (*)(TorvoPPHandle, int)>(dlsym(library, "FakeCloseWindow")))
    {
        clear();
    }
    std::string Calls() const { return calls(); }
    const char* (*calls)();
    void (*clear)();
    void (*close)(TorvoPPHandle, int);
};

struct Host {
    PlugInTable* table = nullptr;
    std::vector<TorvoPPHandle> notices;
    static void Notice(void* self, TorvoPPHandle window, int)
    {
        auto* h = static_cast<Host*>(self);
        h->notices.push_back(window);
        h->table->ReleaseClosedWindow(window);
    }
    TorvoPPHostWindow Abi() { return {this, &Host::Notice}; }
};

// Tasks the open action queues, run when the test says so (the event loop's part).
struct Loop {
    std::vector<std::function<void()>> tasks;
    PlugInOpenAction::Post Poster()
    {
        return [this](std::function<void()> f) { tasks.push_back(std::move(f)); };
    }
    void Run()
    {
        while (!tasks.empty()) {
            auto f = std::move(tasks.front());
            tasks.erase(tasks.begin());
            f();
        }
    }
};

} // namespace

TEST(PlugInHost, LoadFailuresLeaveNothingInUse)
{
    const struct {
        std::string folder;
        bool keptLoaded;
        const char* why;
    } cases[] = {
        {"/nonexistent", false, "cannot load"},
        {Folder("nosymbol"), false, "SetPrinterName"},
        {Folder("initfails"), true, "could not start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        PlugInTable table;
        std::string why;
        EXPECT_EQ(table.LoadPlugIn({c.folder}, &why), 0);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_FALSE(table.InUse(0));
        EXPECT_EQ(table.Slot(0).library != nullptr, c.keptLoaded);
        EXPECT_EQ(table.Slot(0).typeCount, 0);
        EXPECT_TRUE(table.Extensions().empty());
        EXPECT_EQ(table.Recognize(u"/a/b.tfd"), -1);
        // Nothing opens and no destination reaches the plug-in.
        std::optional<Hooks> hooks;
        if (c.keptLoaded)
            hooks.emplace(table.Slot(0).library);
        torvo::viewer::ProcessFileReadyEvent ready;
        Host host;
        EXPECT_EQ(table.OpenInPlugIn(u"/a/b.tfd", 0, host.Abi(), u"T", ready), 0);
        table.SetDestinationForAll(PlugInTable::kWordDestination);
        if (hooks) {
            EXPECT_EQ(hooks->Calls(), "");
        }
    }
}

TEST(PlugInHost, CompletePlugInOpensReleasesAndClosesInOrder)
{
    PlugInTable table;
    ASSERT_NE(table.LoadPlugIn({"/nonexistent", Folder("complete")}), 0);
    ASSERT_TRUE(table.InUse(0));
    EXPECT_EQ(table.Slot(0).typeCount, 8);
    EXPECT_EQ(table.Slot(0).icon16, (std::vector<uint8_t>{1, 16}));
    EXPECT_EQ(table.Slot(0).icon32, (std::vector<uint8_t>{1, 32, 32}));
    EXPECT_EQ(table.Extensions().front(), u"tfd");
    EXPECT_EQ(table.Recognize(u"/x/A.RTH"), 6);
    Hooks hooks(table.Slot(0).library);

    // Three files of one action: each after the previous window is ready; a refused one in between.
    Host host;
    host.table = &table;
    Loop loop;
    PlugInOpenAction action(table, loop.Poster(), host.Abi(), u"Velora Torvo Viewer");
    action.Open({u"/r/1.tfd", u"/r/notes.txt", u"/r/2.tth", u"/r/3.rcr"});
    EXPECT_EQ(hooks.Calls(), "open /r/1.tfd Velora Torvo Viewer;") << "the next waits for the ready event";
    EXPECT_TRUE(action.Busy());
    loop.Run();
    EXPECT_FALSE(action.Busy());
    EXPECT_EQ(action.Started(), 3);
    const auto& w = table.Slot(0).windows;
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w.front().path, u"/r/1.tfd");
    EXPECT_EQ(w.back().path, u"/r/3.rcr");

    // Closing the second window releases exactly that node; an unknown handle releases nothing.
    const TorvoPPHandle second = std::next(w.begin())->window;
    hooks.clear();
    hooks.close(second, TORVOPP_CLOSED);
    EXPECT_EQ(hooks.Calls(), "release " + std::to_string(second) + ";");
    EXPECT_EQ(w.size(), 2u);
    EXPECT_FALSE(table.ReleaseClosedWindow(second));
    EXPECT_EQ(table.ReleasePPWindowByHandle(999, 0), 0);

    // Destinations: a printer to slot 0, Word to every slot in use.
    hooks.clear();
    table.SetPrinterName(u"Office");
    table.SetDestinationForAll(PlugInTable::kWordDestination);
    EXPECT_EQ(hooks.Calls(), "printer Office;printer ##MSWORD##;");

    // Unloading closes the remaining windows, oldest first, before the library goes.
    const TorvoPPHandle first = w.front().window;
    const TorvoPPHandle third = w.back().window;
    hooks.clear();
    table.CloseAllPPWindows(0);
    EXPECT_EQ(hooks.Calls(), "release " + std::to_string(first) + ";release " + std::to_string(third) + ";");
    table.UnloadPlugIn(0);
    EXPECT_EQ(table.Slot(0).library, nullptr);
    EXPECT_FALSE(table.InUse(0));
}
