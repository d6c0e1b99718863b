/*
 * Loads a plug-in library into slot 0, binds its exports, and records, per slot, the windows it
 * opens. LoadPlugIn binds every export, calls initModule, and only then reads the type count and
 * icons. UnloadPlugIn releases the slot's windows before dlclose. PlugInOpenAction opens queued
 * files one at a time. After each started window it waits until the plug-in sets the ready event,
 * whose callback posts the next step to the caller's loop.
 */
#include "viewer/PlugInHost.h"

#include <dlfcn.h>

namespace torvo::viewer
{

namespace
{

std::vector<uint8_t> CopyIcon(const TorvoPPIcon* icon)
{
    // A null icon, a null image or a size of zero gives an empty vector; otherwise the bytes are
    // copied into the slot.
    if (!icon || !icon->png || icon->size == 0)
        return {};
    return {icon->png, icon->png + icon->size};
}

template <typename Fn> bool Bind(void* library, const char* name, Fn& out)
{
    // A null result from dlsym means the export is missing.
    out = reinterpret_cast<Fn>(dlsym(library, name));
    return out != nullptr;
}

// Binds in the fixed order and stops at the first export that is missing; its name, or null.
const char* BindAll(void* library, PlugInEntryPoints& e)
{
    // Exports are bound in the order of kPlugInExportNames, entries 0 to 8, and the first one
    // missing is named.
    const char* const* n = kPlugInExportNames;
    if (!Bind(library, n[0], e.initModule))
        return n[0];
    if (!Bind(library, n[1], e.getFileTypesCount))
        return n[1];
    if (!Bind(library, n[2], e.getTypeExtension))
        return n[2];
    if (!Bind(library, n[3], e.getTypeDescription))
        return n[3];
    if (!Bind(library, n[4], e.getTheAppIcon))
        return n[4];
    if (!Bind(library, n[5], e.recognizeFile))
        return n[5];
    if (!Bind(library, n[6], e.releasePPWindow))
        return n[6];
    if (!Bind(library, n[7], e.processFile))
        return n[7];
    if (!Bind(library, n[8], e.setPrinterName))
        return n[8];
    return nullptr;
}

std::u16string Terminated(std::u16string_view s)
{
    // The copy gives the plug-in a NUL-terminated buffer through c_str(), which a string_view does
    // not promise.
    return std::u16string(s);
}

} // namespace

// The plug-in gets this object's address together with the static Set, so it can signal through a
// plain function pointer.
ProcessFileReadyEvent::ProcessFileReadyEvent() : m_abi{this, &ProcessFileReadyEvent::Set} {}

void ProcessFileReadyEvent::Set(void* self)
{
    auto* event = static_cast<ProcessFileReadyEvent*>(self);
    // Repeated Set calls run onSet only once, until the event is reset.
    if (event->m_set)
        return;
    event->m_set = true;
    if (event->onSet)
        event->onSet();
}

PlugInTable::~PlugInTable()
{
    // Each slot is unloaded, which first releases that slot's windows.
    for (int i = 0; i < kSlots; ++i)
        UnloadPlugIn(i);
}

int PlugInTable::LoadPlugIn(const std::vector<std::string>& folders, std::string* why)
{
    // Slot 0 is emptied first, so loading again replaces the plug-in already there.
    UnloadPlugIn(0);
    CPlugInSlot& s = Slot(0);
    std::string errors;
    // The folders are tried in order and the first that loads wins; each failure's dlerror text
    // goes on its own line of the message.
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + kFileName;
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather
        // than at a later call.
        s.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (s.library)
            break;
        errors += std::string("\n  ") + dlerror();
    }
    if (!s.library) {
        if (why)
            *why = std::string("cannot load ") + kFileName + ":" + errors;
        return 0;
    }
    s.fileName = kFileName;
    // A missing export unloads the library again, and 0 is returned.
    if (const char* missing = BindAll(s.library, s.entry)) {
        UnloadPlugIn(0);
        if (why)
            *why = std::string(kFileName) + " has no function " + missing;
        return 0;
    }
    // initModule's result marks the slot in use and is also what LoadPlugIn returns; 0 means the
    // start failed.
    s.inUse = s.entry.initModule();
    if (s.inUse == 0) {
        // The library stays loaded; the slot is not used.
        s.typeCount = 0;
        if (why)
            *why = std::string(kFileName) + " could not start (its language file is missing or damaged)";
        return 0;
    }
    s.typeCount = s.entry.getFileTypesCount();
    s.icon16 = CopyIcon(s.entry.getTheAppIcon(1));
    s.icon32 = CopyIcon(s.entry.getTheAppIcon(0));
    return s.inUse;
}

void PlugInTable::UnloadPlugIn(int slot)
{
    // Windows are released while the entry points are still bound, because releasePPWindow lives
    // in the library.
    CloseAllPPWindows(slot);
    CPlugInSlot& s = Slot(slot);
    if (s.library) {
        dlclose(s.library);
        s.library = nullptr;
        s.fileName.clear();
        s.entry = {};
    }
    // Icons and counts are cleared even when no library was loaded.
    s.icon16.clear();
    s.icon32.clear();
    s.inUse = 0;
    s.typeCount = 0;
}

int PlugInTable::OpenInPlugIn(std::u16string_view path, int slot, const TorvoPPHostWindow& host,
                              std::u16string_view title, const ProcessFileReadyEvent& ready)
{
    if (!InUse(slot))
        return 0;
    CPlugInSlot& s = Slot(slot);
    const std::u16string p = Terminated(path);
    const std::u16string t = Terminated(title);
    // A handle of 0 means the plug-in refused the file. Only a started window is recorded and
    // later sets the ready event.
    const TorvoPPHandle window = s.entry.processFile(p.c_str(), &host, t.c_str(), ready.Abi());
    if (window == 0)
        return 0;
    // The handle is kept with its path so ReleasePPWindowByHandle and CloseAllPPWindows can find
    // it later.
    s.windows.push_back({p, window});
    return 1;
}

int PlugInTable::ReleasePPWindowByHandle(TorvoPPHandle window, int slot)
{
    if (!InUse(slot))
        return 0;
    CPlugInSlot& s = Slot(slot);
    for (auto it = s.windows.begin(); it != s.windows.end(); ++it) {
        if (it->window == window) {
            s.entry.releasePPWindow(window);
            s.windows.erase(it);
            return 1;
        }
    }
    return 0;
}

void PlugInTable::CloseAllPPWindows(int slot)
{
    if (!InUse(slot))
        return;
    CPlugInSlot& s = Slot(slot);
    while (!s.windows.empty()) {
        // Off the list first: a close notice that the window still sends finds no owner.
        const TorvoPPHandle window = s.windows.front().window;
        s.windows.pop_front();
        s.entry.releasePPWindow(window); // closes the window when it is still open
    }
}

bool PlugInTable::ReleaseClosedWindow(TorvoPPHandle window)
{
    // The first slot in use that owns the handle releases it.
    for (int i = 0; i < kSlots; ++i)
        if (InUse(i) && ReleasePPWindowByHandle(window, i) == 1)
            return true;
    return false;
}

void PlugInTable::SetPrinterName(std::u16string_view name)
{
    // Only slot 0 gets the printer name; SetDestinationForAll sends the same call to every slot in
    // use.
    if (InUse(0)) {
        const std::u16string n = Terminated(name);
        Slot(0).entry.setPrinterName(n.c_str());
    }
}

void PlugInTable::SetDestinationForAll(std::u16string_view destination)
{
    const std::u16string d = Terminated(destination);
    for (int i = 0; i < kSlots; ++i)
        if (InUse(i))
            Slot(i).entry.setPrinterName(d.c_str());
}

std::vector<std::u16string> PlugInTable::Extensions() const
{
    std::vector<std::u16string> out;
    for (int i = 0; i < kSlots; ++i) {
        if (!InUse(i))
            continue;
        // Null extensions are skipped, so the list can be shorter than the total type count.
        for (int t = 0; t < Slot(i).typeCount; ++t)
            if (const char16_t* e = Slot(i).entry.getTypeExtension(t))
                out.emplace_back(e);
    }
    return out;
}

int PlugInTable::Recognize(std::u16string_view path) const
{
    return RecognizeInSlots(path).type;
}

PlugInTable::Recognition PlugInTable::RecognizeInSlots(std::u16string_view path) const
{
    const std::u16string p = Terminated(path);
    for (int i = 0; i < kSlots; ++i) {
        if (!InUse(i))
            continue;
        // The first slot whose recognizeFile returns a non-negative type wins; a null description
        // becomes an empty string.
        if (const int type = Slot(i).entry.recognizeFile(p.c_str()); type >= 0) {
            const char16_t* d = Slot(i).entry.getTypeDescription(type);
            return {i, type, d ? std::u16string(d) : std::u16string()};
        }
    }
    return {};
}

PlugInOpenAction::PlugInOpenAction(PlugInTable& table, Post post, const TorvoPPHostWindow& host,
                                   std::u16string title)
    : m_table(table), m_post(std::move(post)), m_host(host), m_title(std::move(title))
{
    m_ready.onSet = [this] {
        // The plug-in may set the event from inside ProcessFile: continue from the loop instead.
        std::weak_ptr<bool> alive = m_alive;
        m_post([this, alive] {
            // `!m_waiting` makes a set that arrives when no wait is pending do nothing.
            if (alive.expired() || !m_waiting)
                return;
            m_waiting = false;
            Next();
        });
    };
}

PlugInOpenAction::~PlugInOpenAction() = default;

void PlugInOpenAction::Open(const std::vector<std::u16string>& paths)
{
    // Paths added while a window is pending wait their turn in the queue.
    m_queue.insert(m_queue.end(), paths.begin(), paths.end());
    if (!m_waiting)
        Next();
}

void PlugInOpenAction::Next()
{
    // Files are opened until one starts a window or the queue is empty.
    while (!m_queue.empty() && !m_waiting) {
        const std::u16string path = m_queue.front();
        m_queue.pop_front();
        // The reset means only this open's event can move the queue on.
        m_ready.Reset();
        // Only a started window sets the event; after a refusal the next file goes at once.
        if (m_table.OpenInPlugIn(path, 0, m_host, m_title, m_ready) == 1) {
            ++m_started;
            m_waiting = true; // until the event is set: see the constructor
        }
    }
}

} // namespace torvo::viewer
