#pragma once
// The viewer's side of the post-processing plug-in: the slot table that holds the loaded library,
// loading and unloading it, opening files in its review windows and releasing those windows.
// Everything here runs on the GUI thread; the plug-in's windows live there too.
#include "viewer/PlugInInterface.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvo::viewer
{

// One open review window: the opened file and the handle ProcessFile gave for it.
struct PPWindowNode {
    std::u16string path;
    TorvoPPHandle window = 0;
};

// One possibly loaded plug-in.
struct CPlugInSlot {
    std::list<PPWindowNode> windows; // oldest first
    void* library = nullptr;
    std::string fileName;
    int inUse = 0;               // InitModule's result; the slot is used only while it is not 0
    std::vector<uint8_t> icon16; // the host's own copies of the plug-in's icons (PNG)
    std::vector<uint8_t> icon32;
    PlugInEntryPoints entry;
    int typeCount = 0;
};

// The host's one ready event of an open action: manual reset; the plug-in sets it once the new
// window has tried to load its file.
class ProcessFileReadyEvent
{
  public:
    ProcessFileReadyEvent();
    const TorvoPPReadyEvent* Abi() const { return &m_abi; }
    bool IsSet() const { return m_set; }
    void Reset() { m_set = false; }
    // Called once each time the event becomes set.
    std::function<void()> onSet;

  private:
    static void Set(void* self);
    TorvoPPReadyEvent m_abi;
    bool m_set = false;
};

class PlugInTable
{
  public:
    static constexpr int kSlots = 3;
    static constexpr const char* kFileName = "libtorvopp.so";
    static constexpr const char16_t* kWordDestination = u"##MSWORD##";

    PlugInTable() = default;
    ~PlugInTable();
    PlugInTable(const PlugInTable&) = delete;
    PlugInTable& operator=(const PlugInTable&) = delete;

    CPlugInSlot& Slot(int slot) { return m_slots[static_cast<size_t>(slot)]; }
    const CPlugInSlot& Slot(int slot) const { return m_slots[static_cast<size_t>(slot)]; }
    bool InUse(int slot) const { return slot >= 0 && slot < kSlots && Slot(slot).inUse != 0; }

    // Loads kFileName from the first of `folders` that has it into slot 0: the in-use value
    // (non-zero when ready). When it is 0, `why` says what went wrong; the library is released
    // again when it cannot be loaded or an export is missing, and kept when InitModule said 0.
    int LoadPlugIn(const std::vector<std::string>& folders, std::string* why = nullptr);
    // Closes the slot's windows, releases the library and forgets the icons.
    void UnloadPlugIn(int slot);
    // Starts a review window for `path`: 1 with a node added, 0 when the slot is not in use or the
    // plug-in refused the file (then the ready event will not be set).
    int OpenInPlugIn(std::u16string_view path, int slot, const TorvoPPHostWindow& host,
                     std::u16string_view title, const ProcessFileReadyEvent& ready);
    // 1 when the slot owned that window and released it, else 0.
    int ReleasePPWindowByHandle(TorvoPPHandle window, int slot);
    // Closes and releases every window of the slot, oldest first.
    void CloseAllPPWindows(int slot);
    // A window's close notice: released by the first slot in use that owns it. False when none does.
    bool ReleaseClosedWindow(TorvoPPHandle window);

    // The report destination: a printer name to slot 0 only; Word and the empty text to every slot.
    void SetPrinterName(std::u16string_view name);
    void SetDestinationForAll(std::u16string_view destination);

    // The extensions (lower case, no dot) of every slot in use, in slot and type order.
    std::vector<std::u16string> Extensions() const;
    // The type of `path` by the first slot in use that recognises it, or -1.
    int Recognize(std::u16string_view path) const;
    // The same with the slot that claimed the file and its description of the type; slot and
    // type -1 when no slot does. Only reads the slots: safe from a worker while nothing unloads.
    struct Recognition {
        int slot = -1;
        int type = -1;
        std::u16string description;
    };
    Recognition RecognizeInSlots(std::u16string_view path) const;

  private:
    std::array<CPlugInSlot, kSlots> m_slots;
};

// One open action over several files: each file is handed to the plug-in only after the window of
// the one before it is ready, and the wait never blocks: the next file is opened from a task that
// `post` queues on the GUI thread's event loop.
class PlugInOpenAction
{
  public:
    using Post = std::function<void(std::function<void()>)>;
    PlugInOpenAction(PlugInTable& table, Post post, const TorvoPPHostWindow& host, std::u16string title);
    ~PlugInOpenAction();

    // Queues `paths` behind any still waiting.
    void Open(const std::vector<std::u16string>& paths);
    bool Busy() const { return m_waiting || !m_queue.empty(); }
    int Started() const { return m_started; }

  private:
    void Next();

    PlugInTable& m_table;
    Post m_post;
    TorvoPPHostWindow m_host;
    std::u16string m_title;
    ProcessFileReadyEvent m_ready;
    std::list<std::u16string> m_queue;
    bool m_waiting = false;
    int m_started = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace torvo::viewer
