/* The post-processing plug-in libtorvopp.so as its host sees it: nine C functions, looked up by
 * name with dlsym after dlopen of the library beside the host program.
 *
 * Strings are zero-terminated UTF-16. Every function is called on the host's GUI thread (the
 * thread of its QApplication), except RecognizeFile and GetTypeDescription, which may also be
 * called from a worker thread once InitModule has returned.
 *
 * Opening a file: ProcessFile loads it into a review window before it returns and sets the ready
 * object (also when the file fails to load). The window tells the host that it closed through the
 * host window's close notice, always delivered later from the GUI event loop, never from inside a
 * call into the plug-in: result 0 the window closed, 1 nothing could be loaded (the window is
 * already gone). The host answers every notice with ReleasePPWindow(handle). To close a window
 * itself the host calls ReleasePPWindow on it directly: the window closes without a notice. Every
 * handle is released exactly once, and the library is unloaded only after all are released.
 */
#ifndef TORVOPP_H
#define TORVOPP_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A review window's handle: never 0, never reused while the library stays loaded. */
typedef uint64_t TorvoPPHandle;

/* One of the plug-in's icons as PNG bytes; owned by the plug-in, valid until it is unloaded. */
typedef struct TorvoPPIcon {
    size_t size;
    const unsigned char* png;
} TorvoPPIcon;

/* Where a review window sends its close notice. Copied by ProcessFile; `context` must stay valid
 * until the window's handle is released. */
typedef struct TorvoPPHostWindow {
    void* context;
    void (*closeNotice)(void* context, TorvoPPHandle window, int result);
} TorvoPPHostWindow;

/* The ready event of one open action: ProcessFile calls set(context) once the new window has
 * tried to load its file, before it returns. */
typedef struct TorvoPPReadyEvent {
    void* context;
    void (*set)(void* context);
} TorvoPPReadyEvent;

/* Close-notice results. */
enum { TORVOPP_CLOSED = 0, TORVOPP_NOT_LOADED = 1 };

/* 1 ready; 0 when the language file cannot be loaded or there is no QApplication. */
int InitModule(void);
/* The number of file types: 8 after InitModule, 0 before. */
int GetFileTypesCount(void);
/* The extension without the dot ("tfd"...), NULL outside 0..count-1. Valid until the next
 * InitModule. */
const char16_t* GetTypeExtension(int type);
/* The type's description in the operator's language, NULL outside the list or when InitModule
 * failed. Valid until the next InitModule. */
const char16_t* GetTypeDescription(int type);
/* The 16-pixel icon for selector 1, the 32-pixel icon for any other. */
const TorvoPPIcon* GetTheAppIcon(int selector);
/* The file type by the path's extension (0..7), -1 for none; the file is never read. */
int RecognizeFile(const char16_t* path);
/* Opens the file in a review window: its handle, or 0 when the path is not recognised (nothing
 * opened, the ready object untouched). `hostTitle` ends the window's title and captions its
 * messages. */
TorvoPPHandle ProcessFile(const char16_t* path, const TorvoPPHostWindow* host, const char16_t* hostTitle,
                          const TorvoPPReadyEvent* ready);
/* Closes the window if it is still open (no close notice) and frees its handle. */
void ReleasePPWindow(TorvoPPHandle window);
/* Where reports go: a printer name, "##MSWORD##" for a Word document, "##PDF##" for a PDF file,
   or empty (NULL). */
void SetPrinterName(const char16_t* name);

#ifdef __cplusplus
}
#endif

#endif
