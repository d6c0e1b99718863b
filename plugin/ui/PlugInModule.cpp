#include "plugin/ui/PlugInModule.h"

#include "link/LoggerArchive.h"
#include "platform/Utf.h"
#include "platform/qt/DesktopOpener.h"
#include "platform/qt/QtSettingsStore.h"
#include "plugin/ui/CRecordViewDlg.h"
#include "screens/CDGSData.h"
#include "shell/ui/WindowFrame.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace
{

constexpr int kTextOk = 5, kTextNoProgram = 303, kTextNotOpenedAsRoot = 321;
// How far each further review window moves from the one it would cover.
constexpr int kCascadeStep = 30;
const QColor kBackground(228, 240, 255);

} // namespace

PlugInModule::PlugInModule(std::string folder) : m_folder(std::move(folder))
{
    // The models' catalogue is read from the folder of the program that loaded the plug-in; the
    // last choices are the module's.
    m_modelServices.SetDgsDataFactory([this](ModelParams& params, const ITextSource& texts) {
        return CDGSData::CreateForModel(params, texts, m_settings);
    });
    const QImage icon(QStringLiteral(":/torvopp/4000.png"));
    m_icon32 = MakeIcon(icon, 32);
    m_icon16 = MakeIcon(icon, 16);
}

PlugInModule::~PlugInModule()
{
    // Windows and message boxes can only go while the host's application still exists; a host
    // that unloads the library with windows open after its application ended leaves them behind.
    if (QCoreApplication::instance()) {
        for (auto& [handle, entry] : m_windows) {
            if (entry.window)
                entry.window->CloseSilently();
        }
        m_windows.clear();
        // A window still busy here is being unloaded from inside its own work, which goes on
        // with it afterwards: it is left behind rather than pulled from under that work.
        for (std::unique_ptr<CRecordViewDlg>& window : m_retiring) {
            if (window->IsBusy()) {
                window->SetIdleCallback({});
                static_cast<void>(window.release());
            }
        }
        m_retiring.clear();
        for (const QPointer<QMessageBox>& box : m_messages)
            delete box.data();
    } else {
        for (auto& [handle, entry] : m_windows)
            static_cast<void>(entry.window.release());
        for (std::unique_ptr<CRecordViewDlg>& window : m_retiring)
            static_cast<void>(window.release());
    }
    m_notices.reset();
}

PlugInModule::PngIcon PlugInModule::MakeIcon(const QImage& image, int size)
{
    PngIcon icon;
    if (image.isNull())
        return icon;
    QBuffer buffer(&icon.png);
    buffer.open(QIODevice::WriteOnly);
    image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    icon.icon = {static_cast<size_t>(icon.png.size()),
                 reinterpret_cast<const unsigned char*>(icon.png.constData())};
    return icon;
}

int PlugInModule::InitModule()
{
    m_ready = false;
    m_types.Fill(nullptr);
    // Review windows are widgets of the host's application; without one nothing can be shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    if (!m_language.Load(m_folder + "/" + kLanguageFile))
        return 0;
    // The operator's language is the one the operating program saved; the first one without it.
    if (const auto store = torvo::QtSettingsStore::OpenVelora()) {
        if (const std::optional<std::string> saved = store->GetString("", "LangName"))
            m_language.SelectLanguage(QString::fromStdString(*saved).toStdU16String());
    }
    m_types.Fill(&m_texts);

    if (!m_notices)
        m_notices = std::make_unique<QObject>();
    // Every review window's model shows the plug-in's texts by the operating program's numbers.
    m_modelServices.SetTexts(&m_modelTexts);
    // Open windows keep a reference to these: made once, never replaced.
    if (!m_services) {
        const auto image = [](const char* name) {
            return QImage(QStringLiteral(":/torvopp/") + QLatin1String(name));
        };
        m_services.reset(new ReviewServices{
            m_language,
            m_texts,
            m_modelTexts,
            m_modelServices,
            m_settings,
            QImage::fromData(m_icon32.png),
            QImage::fromData(m_icon16.png),
            image("152.png"),
            image("153.png"),
            kBackground,
            [this](QWidget* owner, const QString& caption, const QString& text) {
                ShowMessage(owner, caption, text);
            },
            [this] { return PrinterName(); },
            [](MeasuringFamily kind) {
                // Read at every open, so that a password changed meanwhile holds at once.
                const auto store = torvo::QtSettingsStore::OpenVelora();
                return store ? LoggerArchive::Password(*store, kind) : LoggerArchive::DefaultPassword(kind);
            },
            [this](QWidget* owner, const QString& caption, const QString& path) {
                OpenDocument(owner, caption, path);
            },
        });
    }
    m_ready = true;
    return 1;
}

TorvoPPHandle PlugInModule::ProcessFile(const char16_t* path, const TorvoPPHostWindow* host,
                                        const char16_t* hostTitle, const TorvoPPReadyEvent* ready)
{
    const std::u16string pathText = path ? path : u"";
    const int type = m_types.Recognize(pathText);
    if (type < 0 || !m_ready)
        return 0;

    const PlugInFileType& fileType = kPlugInFileTypes[static_cast<size_t>(type)];
    ReviewRequest request;
    request.viewMode = fileType.viewMode;
    request.isRFamily = fileType.isRFamily;
    request.path = torvo::FileNameFromUtf16(pathText);
    request.hostTitle = QString::fromStdU16String(hostTitle ? hostTitle : u"");

    const TorvoPPHandle handle = ++m_lastHandle;
    Entry entry;
    if (host)
        entry.host = *host;
    entry.window = std::make_unique<CRecordViewDlg>(
        std::move(request), *m_services, [this, handle](int result) { OnWindowClosed(handle, result); });
    CRecordViewDlg* window = entry.window.get();
    m_windows.emplace(handle, std::move(entry));

    m_lastMessage = nullptr;
    const bool loaded = window->Start();
    if (ready && ready->set)
        ready->set(ready->context);
    // The host may have released the handle from inside its ready call.
    const auto it = m_windows.find(handle);
    if (it == m_windows.end())
        return handle;
    if (loaded) {
        Cascade(*window);
        window->show();
    } else {
        it->second.open = false;
        it->second.window.reset();
        // The operator reads first why nothing opened: the host hears of the close, and comes
        // forward over the message, only once the message is answered.
        if (m_lastMessage)
            QObject::connect(m_lastMessage.data(), &QObject::destroyed, m_notices.get(),
                             [this, handle] { QueueCloseNotice(handle, TORVOPP_NOT_LOADED); });
        else
            QueueCloseNotice(handle, TORVOPP_NOT_LOADED);
    }
    return handle;
}

void PlugInModule::Cascade(QWidget& window) const
{
    // Each window starts where the layout put it; one that would sit exactly on another open
    // window moves down and right, and the cascade starts again at the screen's top left when the
    // window would not fit there whole: its caption and close button stay on the screen.
    const QScreen* screen = window.screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QSize outer = window.size().grownBy(controls::FrameOf(window));
    const auto taken = [&](QPoint at) {
        for (const auto& [handle, entry] : m_windows)
            if (entry.window && entry.window.get() != &window && entry.window->isVisible() &&
                entry.window->pos() == at)
                return true;
        return false;
    };
    const auto fits = [&](QPoint at) { return !area.isValid() || area.contains(QRect(at, outer)); };
    // A window as wide or as high as the screen steps only the other way.
    const QPoint step(area.isValid() && outer.width() + kCascadeStep > area.width() ? 0 : kCascadeStep,
                      area.isValid() && outer.height() + kCascadeStep > area.height() ? 0 : kCascadeStep);
    QPoint at = window.pos();
    for (int n = 1; n <= 64 && taken(at); ++n) {
        at += step;
        if (!fits(at))
            at = area.topLeft();
    }
    window.move(at);
}

void PlugInModule::OnWindowClosed(TorvoPPHandle handle, int result)
{
    const auto it = m_windows.find(handle);
    if (it == m_windows.end() || !it->second.open)
        return;
    it->second.open = false;
    QueueCloseNotice(handle, result);
}

void PlugInModule::QueueCloseNotice(TorvoPPHandle handle, int result)
{
    // Delivered from the event loop, never from inside the close that caused it, and only while
    // the host still holds the handle: a notice for a released window is dropped.
    QMetaObject::invokeMethod(
        m_notices.get(),
        [this, handle, result] {
            const auto it = m_windows.find(handle);
            if (it == m_windows.end())
                return;
            const TorvoPPHostWindow host = it->second.host;
            if (host.closeNotice)
                host.closeNotice(host.context, handle, result);
        },
        Qt::QueuedConnection);
}

void PlugInModule::ReleasePPWindow(TorvoPPHandle handle)
{
    const auto it = m_windows.find(handle);
    if (it == m_windows.end())
        return;
    std::unique_ptr<CRecordViewDlg> window = std::move(it->second.window);
    m_windows.erase(it);
    if (!window)
        return;
    window->CloseSilently();
    // Its load, export or dialog is still on the way out through this window: it goes once that
    // has returned, from the event loop (the idle call comes while the work's callers still run).
    if (window->IsBusy()) {
        window->SetIdleCallback([this] {
            QMetaObject::invokeMethod(
                m_notices.get(), [this] { SweepRetiring(); }, Qt::QueuedConnection);
        });
        m_retiring.push_back(std::move(window));
    }
}

void PlugInModule::SweepRetiring()
{
    std::erase_if(m_retiring,
                  [](const std::unique_ptr<CRecordViewDlg>& window) { return !window->IsBusy(); });
}

CRecordViewDlg* PlugInModule::Window(TorvoPPHandle handle) const
{
    const auto it = m_windows.find(handle);
    return it != m_windows.end() && it->second.open ? it->second.window.get() : nullptr;
}

void PlugInModule::SetPrinterName(const char16_t* name)
{
    const std::lock_guard lock(m_printerLock);
    m_printerName = name ? name : u"";
}

std::u16string PlugInModule::PrinterName() const
{
    const std::lock_guard lock(m_printerLock);
    return m_printerName;
}

void PlugInModule::OpenDocument(QWidget* owner, const QString& caption, const QString& path)
{
    // The launch goes with the module: no report reaches a library that is gone. The window may
    // be gone by the time the desktop answers.
    const QPointer<QWidget> window(owner);
    torvo::OpenWithDesktop(
        path, m_notices.get(), [this, window, caption, path](torvo::DesktopOpening opening) {
            if (opening == torvo::DesktopOpening::NoProgram || opening == torvo::DesktopOpening::NotAsRoot)
                ShowMessage(window.data(), caption,
                            m_services
                                ->Text(opening == torvo::DesktopOpening::NoProgram ? kTextNoProgram
                                                                                   : kTextNotOpenedAsRoot)
                                .arg(QDir::toNativeSeparators(path)));
        });
}

void PlugInModule::ShowMessage(QWidget* owner, const QString& caption, const QString& text)
{
    std::erase_if(m_messages, [](const QPointer<QMessageBox>& box) { return box.isNull(); });
    // Modal to the review window it concerns, as that window's dialogs are: the host and the other
    // review windows go on meanwhile. Without a shown window (a file that did not load) it holds
    // no window at all.
    QWidget* parent = owner && owner->isVisible() ? owner : nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    box->button(QMessageBox::Ok)->setText(m_services->Text(kTextOk));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    box->show();
    m_messages.emplace_back(box);
    m_lastMessage = box;
}
