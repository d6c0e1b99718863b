#pragma once
// Everything the plug-in keeps between the host's calls: its language, its file types, its icons,
// the report destination and the table of review windows by handle. One per loaded library; the
// exported functions are thin calls into it.
#include "model/ModelServices.h"
#include "platform/MemorySettingsStore.h"
#include "plugin/PlugInFileTypes.h"
#include "plugin/PlugInTexts.h"
#include "plugin/include/torvopp.h"
#include "plugin/ui/ReviewServices.h"
#include "shell/CLDBReader.h"

#include <QByteArray>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CRecordViewDlg;
class QMessageBox;
class QObject;
class QWidget;

class PlugInModule
{
  public:
    static constexpr const char* kLanguageFile = "torvopp.vlg";

    // `folder`: where the language file lies (the library's own folder).
    explicit PlugInModule(std::string folder);
    ~PlugInModule();
    PlugInModule(const PlugInModule&) = delete;
    PlugInModule& operator=(const PlugInModule&) = delete;

    int InitModule();
    const PlugInFileTypeList& Types() const { return m_types; }
    const TorvoPPIcon* Icon(int selector) const { return selector == 1 ? &m_icon16.icon : &m_icon32.icon; }

    TorvoPPHandle ProcessFile(const char16_t* path, const TorvoPPHostWindow* host, const char16_t* hostTitle,
                              const TorvoPPReadyEvent* ready);
    void ReleasePPWindow(TorvoPPHandle handle);
    void SetPrinterName(const char16_t* name);
    std::u16string PrinterName() const;

    // The open window of a handle, nullptr when it is closed or released (tests).
    CRecordViewDlg* Window(TorvoPPHandle handle) const;
    size_t WindowCount() const { return m_windows.size(); }
    // Windows released while busy, closed and waiting for their work to return (tests).
    size_t RetiringCount() const { return m_retiring.size(); }
    // What review windows take from the plug-in; valid after an InitModule that returned 1.
    const ReviewServices& Services() const { return *m_services; }

  private:
    struct PngIcon {
        QByteArray png;
        TorvoPPIcon icon{0, nullptr};
    };
    struct Entry {
        std::unique_ptr<CRecordViewDlg> window;
        TorvoPPHostWindow host{};
        bool open = true;
    };

    // Moves a new window off the open windows it would cover exactly.
    void Cascade(QWidget& window) const;
    void OnWindowClosed(TorvoPPHandle handle, int result);
    void QueueCloseNotice(TorvoPPHandle handle, int result);
    // Destroys the retiring windows whose work has returned.
    void SweepRetiring();
    void ShowMessage(QWidget* owner, const QString& caption, const QString& text);
    void OpenDocument(QWidget* owner, const QString& caption, const QString& path);
    static PngIcon MakeIcon(const QImage& image, int size);

    std::string m_folder;
    bool m_ready = false;
    torvo::CLDBReader m_language;
    LanguageFileTexts m_texts{m_language};
    PlugInTexts m_modelTexts{m_texts};
    // The plug-in has no program context: the DGS choices and colour scheme of its review windows
    // last as long as the module, in memory.
    torvo::MemorySettingsStore m_settings;
    ModelServices m_modelServices;
    PlugInFileTypeList m_types;
    PngIcon m_icon32, m_icon16;
    std::unique_ptr<ReviewServices> m_services;

    mutable std::mutex m_printerLock;
    std::u16string m_printerName;

    TorvoPPHandle m_lastHandle = 0;
    std::map<TorvoPPHandle, Entry> m_windows;
    // Released while a load, an export or a dialog of theirs still ran; the handle is gone.
    std::vector<std::unique_ptr<CRecordViewDlg>> m_retiring;
    // Close notices wait in the GUI loop as calls on this object; it goes with the module, and the
    // notices still waiting go with it.
    std::unique_ptr<QObject> m_notices;
    std::vector<QPointer<QMessageBox>> m_messages;
    QPointer<QMessageBox> m_lastMessage; // the message shown last, to follow a failed load
};
