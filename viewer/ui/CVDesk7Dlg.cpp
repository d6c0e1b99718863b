#include "viewer/ui/CVDesk7Dlg.h"

#include "platform/ISettingsStore.h"
#include "platform/qt/DesktopOpener.h"
#include "shell/ui/ModalLoops.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/WindowFrame.h"
#include "viewer/CViewerLanguage.h"
#include "viewer/CViewerLink.h"
#include "viewer/PlugInHost.h"
#include "viewer/ui/CFSTree.h"
#include "viewer/ui/CFileListCtrl.h"
#include "viewer/ui/CSplitter.h"
#include "viewer/ui/ErrorReason.h"
#include "viewer/ui/LocalPath.h"
#include "viewer/ui/ViewerCommands.h"
#include "viewer/ui/ViewerIcons.h"
#include "viewer/ui/ViewerInstance.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <mutex>

using torvo::viewer::PlugInOpenAction;
using torvo::viewer::PlugInTable;

namespace
{

// The dialog background and the splitter's colour.
const QColor kBackground(228, 240, 255);
constexpr int kMinWidth = 400;
constexpr int kMinHeight = 300;
constexpr int kStartWidth = 800;
constexpr int kStartHeight = 600;
constexpr double kTreeShare = 0.3;
constexpr int kBarWidth = 3;
// The file list's column widths that the operator set.
constexpr const char* kColumnWidths = "ColumnWidths";

void CloseNotice(void* self, TorvoPPHandle window, int /*result*/)
{
    static_cast<CVDesk7Dlg*>(self)->OnPlugInWindowClosed(window);
}

} // namespace

CVDesk7Dlg::CVDesk7Dlg(ViewerContext context, QWidget* parent) : QDialog(parent), m_ctx(std::move(context))
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowIcon(ViewerIcons::Program());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setMinimumSize(kMinWidth, kMinHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);
    m_client = new QWidget(this);
    layout->addWidget(m_client, 1);
    m_client->installEventFilter(this);

    m_tree = new CFSTree(m_client, m_ctx.treeRoots);
    if (m_ctx.plugIns) {
        const TorvoPPHostWindow host{this, &CloseNotice};
        m_opener = std::make_unique<PlugInOpenAction>(
            *m_ctx.plugIns,
            [this](std::function<void()> task) { QTimer::singleShot(0, this, std::move(task)); }, host,
            QString::fromLatin1(kTitle).toStdU16String());
    }
    if (!m_ctx.showMessage) {
        m_ctx.showMessage = [](const QString& caption, const QString& text) {
            if (controls::ModalLoopsEnding()) // the viewer is ending: nobody is left to read it
                std::fprintf(stderr, "TorvoViewer: %s\n", qPrintable(text));
            else
                QMessageBox::information(nullptr, caption, BreakLongWords(text));
        };
    }
    if (!m_ctx.ask) {
        m_ctx.ask = [this](const QString& caption, const QString& text, DefaultAnswer answer) {
            if (controls::ModalLoopsEnding())
                return false; // an unanswered question changes nothing
            QMessageBox box(QMessageBox::Question, caption, BreakLongWords(text),
                            QMessageBox::Yes | QMessageBox::No, this);
            box.setDefaultButton(answer == DefaultAnswer::No ? QMessageBox::No : QMessageBox::Yes);
            return box.exec() == QMessageBox::Yes;
        };
    }
    if (!m_ctx.openDocument)
        m_ctx.openDocument = [this](const QString& path) {
            torvo::OpenWithDesktop(path, this, [this, path](torvo::DesktopOpening opening) {
                if (opening == torvo::DesktopOpening::NoProgram ||
                    opening == torvo::DesktopOpening::NotAsRoot)
                    m_ctx.showMessage(QString::fromLatin1(kTitle),
                                      Text(opening == torvo::DesktopOpening::NoProgram
                                               ? ViewerText::kNoProgram
                                               : ViewerText::kNotOpenedAsRoot)
                                          .arg(QDir::toNativeSeparators(path)));
            });
        };
    FileListContext list;
    list.language = m_ctx.language;
    list.plugIns = m_ctx.plugIns;
    list.instrument = m_ctx.instrument;
    list.cacheFolder = m_ctx.cacheFolder;
    list.title = QString::fromLatin1(kTitle);
    list.ask = m_ctx.ask;
    list.showMessage = m_ctx.showMessage;
    list.showComments = [this] { return m_showComments; };
    list.openInPlugIn = [this](const std::vector<std::u16string>& paths) {
        if (m_opener) {
            EnsurePrinters(); // the review windows print to the chosen printer
            m_opener->Open(paths);
        }
    };
    list.openDocument = m_ctx.openDocument;
    m_list = new CFileListCtrl(std::move(list), m_client);
    m_splitter = new CSplitter(m_client);
    BuildMenus();
    connect(m_tree, &CFSTree::selectionAccepted, this, &CVDesk7Dlg::OnTreeSelChanged);
    connect(m_list, &CFileListCtrl::openRequested, this, &CVDesk7Dlg::OpenSelected);
    connect(m_list, &CFileListCtrl::command, this, &CVDesk7Dlg::Execute);
    connect(m_list, &CFileListCtrl::contextMenuOpening, this, [this] { FinishStart(); });
    connect(m_list, &CFileListCtrl::selectionStateChanged, this, &CVDesk7Dlg::UpdateSelectionCommands);
    connect(m_list, &CFileListCtrl::pasteStateChanged, this, &CVDesk7Dlg::UpdatePasteCommand);
    connect(m_list, &CFileListCtrl::folderGone, this, &CVDesk7Dlg::OnFolderGone, Qt::QueuedConnection);
    connect(m_tree, &CFSTree::selectionRefused, this, [this](const QString& path, int error) {
        m_ctx.showMessage(QString::fromLatin1(kTitle),
                          Text(ViewerText::kFolderRefused)
                              .arg(torvo::viewer::ShownPath(path), ErrorReason(m_ctx.language, error)));
    });
    if (m_ctx.instance) {
        connect(m_ctx.instance, &ViewerInstance::bringForward, this, &CVDesk7Dlg::BringForward);
        connect(m_ctx.instance, &ViewerInstance::handover, this, &CVDesk7Dlg::OnInstanceHandover);
    }
}

CVDesk7Dlg::~CVDesk7Dlg()
{
    Finish();
}

QString CVDesk7Dlg::Text(int n) const
{
    return m_ctx.language ? QString::fromStdU16String(m_ctx.language->GetText(n)) : QString();
}

QAction* CVDesk7Dlg::AddCommand(QMenu* menu, int command)
{
    QAction* a = menu->addAction(QString());
    const QKeySequence keys = ViewerCommand::Keys(command);
    if (!keys.isEmpty()) {
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    connect(a, &QAction::triggered, this, [this, command] { Execute(command); });
    m_actions.insert(command, a);
    return a;
}

void CVDesk7Dlg::BuildMenus()
{
    using namespace ViewerCommand;
    m_fileMenu = m_menuBar->addMenu(QString());
    AddCommand(m_fileMenu, kOpen);
    m_fileMenu->addSeparator();
    m_printerMenu = new QMenu(m_fileMenu);
    m_printerMenuAction = m_fileMenu->addMenu(m_printerMenu);
    for (int i = 0; i < kMaxPrinters; ++i)
        AddCommand(m_printerMenu, kFirstPrinter + i)->setCheckable(true);
    m_printerSeparator = m_printerMenu->addSeparator();
    AddCommand(m_printerMenu, kWord)->setCheckable(true);
    AddCommand(m_printerMenu, kPdf)->setCheckable(true);
    m_fileMenu->addSeparator();
    AddCommand(m_fileMenu, kExit);

    m_editMenu = m_menuBar->addMenu(QString());
    AddCommand(m_editMenu, kCut);
    AddCommand(m_editMenu, kCopy);
    AddCommand(m_editMenu, kPaste);
    m_editMenu->addSeparator();
    AddCommand(m_editMenu, kDelete);

    m_languageMenu = m_menuBar->addMenu(QString());
    for (int i = 0; i < kMaxLanguages; ++i)
        AddCommand(m_languageMenu, kFirstLanguage + i)->setCheckable(true);

    m_commentsMenu = m_menuBar->addMenu(QString());
    AddCommand(m_commentsMenu, kToggleComments)->setCheckable(true);

    // A menu opened before the start is finished shows the states of the listed folder.
    for (QMenu* menu : {m_fileMenu, m_editMenu, m_languageMenu, m_commentsMenu})
        connect(menu, &QMenu::aboutToShow, this, [this] { FinishStart(); });
    // The states follow the list as it changes (and are checked again when a command runs), so a
    // shortcut is never left disabled by the last time its menu was opened.
    connect(m_editMenu, &QMenu::aboutToShow, this, &CVDesk7Dlg::UpdatePasteCommand);
    connect(m_fileMenu, &QMenu::aboutToShow, this, &CVDesk7Dlg::EnsurePrinters);
    UpdateSelectionCommands();
    UpdatePasteCommand();
}

void CVDesk7Dlg::LocalizeMenus()
{
    using namespace ViewerCommand;
    m_fileMenu->setTitle(Text(ViewerText::kFile));
    m_editMenu->setTitle(Text(ViewerText::kEdit));
    m_languageMenu->setTitle(Text(ViewerText::kLanguage));
    m_commentsMenu->setTitle(Text(ViewerText::kComments));
    Action(kOpen)->setText(Text(ViewerText::kOpen));
    m_printerMenu->setTitle(Text(ViewerText::kPrinter));
    Action(kExit)->setText(Text(ViewerText::kExit));

    // Printers: the first 20 by name, the rest of the positions removed; Word after a separator
    // (without any printer, Word alone); without printer and Word, no Printer popup at all.
    const int printers = static_cast<int>(std::min<qsizetype>(m_ctx.printers.size(), kMaxPrinters));
    const bool anyDestination = printers > 0 || m_ctx.wordAvailable || m_ctx.pdfAvailable;
    m_printerMenuAction->setVisible(anyDestination);
    for (int i = 0; i < kMaxPrinters; ++i) {
        QAction* a = Action(kFirstPrinter + i);
        a->setVisible(i < printers);
        a->setText(i < printers ? m_ctx.printers[i] : QString());
    }
    m_printerSeparator->setVisible(printers > 0);
    Action(kWord)->setText(QStringLiteral("Microsoft Word\u00AE"));
    Action(kWord)->setEnabled(m_ctx.wordAvailable);
    Action(kPdf)->setText(QStringLiteral("PDF"));
    Action(kPdf)->setVisible(m_ctx.pdfAvailable);

    const auto languages =
        m_ctx.language ? m_ctx.language->Languages() : torvo::viewer::CViewerLanguage::LanguageList{};
    for (int k = 0; k < kMaxLanguages; ++k) {
        QAction* a = Action(kFirstLanguage + k);
        const bool present = k < static_cast<int>(languages.names.size());
        a->setVisible(present);
        a->setText(present ? QString::fromStdU16String(languages.names[static_cast<size_t>(k)]) : QString());
        a->setChecked(k == languages.current);
    }

    Action(kCut)->setText(Text(ViewerText::kCut));
    Action(kCopy)->setText(Text(ViewerText::kCopy));
    Action(kPaste)->setText(Text(ViewerText::kPaste));
    Action(kDelete)->setText(Text(ViewerText::kDelete));
    Action(kToggleComments)->setText(Text(ViewerText::kDisplayComments));
    Action(kToggleComments)->setChecked(m_showComments);
}

void CVDesk7Dlg::UpdateSelectionCommands()
{
    using namespace ViewerCommand;
    for (int command : {kOpen, kCut, kCopy, kDelete})
        Action(command)->setEnabled(m_list->CommandEnabled(command));
}

void CVDesk7Dlg::UpdatePasteCommand()
{
    // Apart from the selection: reading the desktop's clipboard may mean a round trip to another
    // program, which a selection change should not wait for.
    Action(ViewerCommand::kPaste)->setEnabled(m_list->CommandEnabled(ViewerCommand::kPaste));
}

void CVDesk7Dlg::Initialise()
{
    // The loop the window is shown from is the one after this call.
    m_homeLoopLevel = QThread::currentThread()->loopLevel() + 1;
    OpenInstrument(true);
    m_tree->setFocus();
    // 800 x 600 with its frame, centred on the screen; on a smaller screen the frame fills it.
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, kStartWidth, kStartHeight);
    controls::PlaceCentred(*this, QSize(kStartWidth, kStartHeight), screen, controls::SizeOf::Frame);
    LayoutPanes();
    LocalizeMenus();
    setWindowTitle(QString::fromLatin1(kTitle));
    LoadSettings();
    // Loading the plug-in and opening the tree down to the saved folder cost more than drawing
    // the window: with a loader given, both follow the first paint.
    m_startPending = static_cast<bool>(m_ctx.loadPlugIns);
    if (!m_startPending)
        ShowSavedFolder();
}

void CVDesk7Dlg::FinishStart(bool keepTreeChoice)
{
    if (!m_startPending || m_finished)
        return;
    m_startPending = false;
    std::string why;
    if (!m_ctx.loadPlugIns(why))
        ShowPlugInMissing(why);
    m_list->ReadPlugIns();
    if (!m_printersPending)
        ApplyPrinterChoice(); // the plug-in takes the destination
    if (!keepTreeChoice)
        ShowSavedFolder();
}

void CVDesk7Dlg::ShowPlugInMissing(const std::string& why)
{
    std::fprintf(stderr, "TorvoViewer: %s\n", why.c_str());
    // Not modal: the viewer goes on without records meanwhile.
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kTitle),
                                Text(ViewerText::kPlugInMissing), QMessageBox::Ok, this);
    box->setDetailedText(QString::fromStdString(why));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void CVDesk7Dlg::ShowSavedFolder()
{
    // The first listing is made here, once, whatever the selection changes on the way.
    m_initialising = true;
    if (m_instrumentOpen && m_tree->InstrumentItem()) {
        m_tree->scrollToItem(m_tree->InstrumentItem());
        m_tree->SelectItem(m_tree->InstrumentItem());
    } else if (QTreeWidgetItem* item = m_tree->FindItemByPath(m_folder, true)) {
        m_tree->scrollToItem(item);
        m_tree->SelectItem(item);
    }
    m_initialising = false;
    ListSelected();
}

void CVDesk7Dlg::LayoutPanes()
{
    m_client->resize(width(), height() - m_menuBar->sizeHint().height());
    const int w = m_client->width();
    const int treeWidth = static_cast<int>(std::lround(kTreeShare * w));
    m_tree->setGeometry(0, 0, treeWidth, m_client->height());
    m_list->setGeometry(treeWidth + kBarWidth, 0, std::max(w - treeWidth - kBarWidth, 0), m_client->height());
    m_splitter->AttachPanes(m_tree, m_list);
}

bool CVDesk7Dlg::eventFilter(QObject* watched, QEvent* event)
{
    // Once it has its panes, the splitter keeps the tree's share of the width on every resize.
    if (watched == m_client && event->type() == QEvent::Resize && !isMinimized() && m_splitter->LeftPane())
        m_splitter->Relayout();
    return QDialog::eventFilter(watched, event);
}

void CVDesk7Dlg::OpenInstrument(bool ping)
{
    torvo::viewer::CViewerLink* usb = m_ctx.instrument;
    if (!usb)
        return;
    {
        const std::lock_guard<std::mutex> lock(usb->LinkLock());
        if (usb->EnumerateDevices() < 1)
            return;
        m_instrumentOpen = usb->OpenDevice(0) == 1;
        if (m_instrumentOpen && ping)
            usb->Ping();
    }
    if (m_instrumentOpen)
        m_tree->AddInstrumentNode();
}

void CVDesk7Dlg::OnDeviceChange(uint32_t event)
{
    constexpr uint32_t kArrival = 0x8000;
    constexpr uint32_t kRemovalComplete = 0x8004;
    if (m_finished)
        return;
    if (event == kArrival && !m_instrumentOpen) {
        OpenInstrument(false);
        return;
    }
    // Another device of the same kind may have gone: only a failed ping says it was ours.
    if (event != kRemovalComplete || !m_instrumentOpen)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_ctx.instrument->LinkLock());
        if (m_ctx.instrument->Ping())
            return;
        m_ctx.instrument->CloseDevice();
    }
    if (m_tree->InstrumentSelected()) {
        m_removing = true;
        m_tree->RemoveInstrumentNode();
        m_removing = false;
        m_tree->SelectPath(m_folder);
        ListSelected();
    } else {
        m_tree->RemoveInstrumentNode();
    }
    m_instrumentOpen = false;
    m_list->ClearCache();
}

void CVDesk7Dlg::ListSelected()
{
    if (m_tree->InstrumentSelected())
        m_list->ListInstrument();
    else
        m_list->ListFolder(m_tree->SelectedPath());
}

void CVDesk7Dlg::OnFolderGone(const QString& folder)
{
    if (m_finished || m_list->InstrumentMode() || !m_list->CurrentFolder().isEmpty())
        return; // something else is listed meanwhile
    // The nearest folder above it that is there; the tree reads that one again, which drops the
    // branch that went and selects it when the selection was in that branch.
    QString nearest = QDir::cleanPath(folder);
    while (!torvo::viewer::IsFolder(nearest) && nearest != QFileInfo(nearest).path())
        nearest = QFileInfo(nearest).path();
    if (QTreeWidgetItem* item = m_tree->FindItemByPath(nearest, true)) {
        const bool expanded = item->isExpanded();
        item->setExpanded(false);
        item->setExpanded(expanded);
    }
    m_tree->SelectPath(nearest);
    ListSelected();
    m_folder = m_list->CurrentFolder();
    m_ctx.showMessage(QString::fromLatin1(kTitle),
                      Text(ViewerText::kFolderGone).arg(torvo::viewer::ShownPath(folder)));
}

void CVDesk7Dlg::OnTreeSelChanged()
{
    if (m_initialising)
        return;
    FinishStart(true); // the list needs the plug-in's file types
    ListSelected();
    if (!m_tree->InstrumentSelected() && !m_removing)
        m_folder = m_list->CurrentFolder();
}

void CVDesk7Dlg::Execute(int command)
{
    using namespace ViewerCommand;
    // Every command but Exit works on the listed folder or with the plug-in.
    if (command != kExit)
        FinishStart();
    // The file commands are decided now, whatever state their items showed.
    for (int fileCommand : {kOpen, kCut, kCopy, kPaste, kDelete})
        if (command == fileCommand && !m_list->CommandEnabled(command))
            return;
    if (command >= kFirstPrinter && command < kFirstPrinter + kMaxPrinters)
        OnSelectPrinter(command - kFirstPrinter);
    else if (command >= kFirstLanguage && command < kFirstLanguage + kMaxLanguages)
        OnSelectLanguage(command - kFirstLanguage);
    else if (command == kWord)
        OnSelectWord();
    else if (command == kPdf)
        OnSelectPdf();
    else if (command == kExit)
        done(1);
    else if (command == kOpen)
        OpenSelected();
    else if (command == kToggleComments)
        OnToggleComments();
    else if (command == kCut)
        m_list->CopyToClipboard(true);
    else if (command == kCopy)
        m_list->CopyToClipboard(false);
    else if (command == kPaste)
        m_list->Paste();
    else if (command == kDelete)
        m_list->DeleteSelected();
}

void CVDesk7Dlg::OpenSelected()
{
    m_list->OpenSelected();
}

void CVDesk7Dlg::CheckDestination(int printerIndex, const char* fileDestination)
{
    using namespace ViewerCommand;
    for (int i = 0; i < kMaxPrinters; ++i)
        Action(kFirstPrinter + i)->setChecked(i == printerIndex);
    Action(kWord)->setChecked(fileDestination == kWordDestination);
    Action(kPdf)->setChecked(fileDestination == kPdfDestination);
}

void CVDesk7Dlg::OnSelectPrinter(int index)
{
    if (index >= m_ctx.printers.size())
        return;
    const QString& name = m_ctx.printers[index];
    // The triggered item has toggled itself: the remembered destination decides.
    const bool already = m_printer.compare(name, Qt::CaseInsensitive) == 0;
    CheckDestination(index, nullptr);
    if (already)
        return;
    if (m_ctx.plugIns)
        m_ctx.plugIns->SetPrinterName(name.toStdU16String());
    m_printer = name;
}

void CVDesk7Dlg::OnSelectWord()
{
    SelectFileDestination(kWordDestination);
}

void CVDesk7Dlg::OnSelectPdf()
{
    SelectFileDestination(kPdfDestination);
}

void CVDesk7Dlg::SelectFileDestination(const char* destination)
{
    const bool already = m_printer == QLatin1String(destination);
    CheckDestination(-1, destination);
    if (already)
        return;
    m_printer = QString::fromLatin1(destination);
    if (m_ctx.plugIns)
        m_ctx.plugIns->SetDestinationForAll(m_printer.toStdU16String());
}

CVDesk7Dlg::SavedChoice CVDesk7Dlg::ReadSavedChoice(const ViewerContext& context)
{
    SavedChoice c;
    if (context.settings) {
        // The folder's bytes, whatever its name is made of.
        c.folder = torvo::viewer::FromLocalPath(context.settings->GetString("", "Folder").value_or(""));
        c.printer = QString::fromStdString(context.settings->GetString("", "Printer").value_or(""));
    }
    const bool word = c.printer.compare(kWordDestination, Qt::CaseInsensitive) == 0;
    const bool pdf = c.printer.compare(kPdfDestination, Qt::CaseInsensitive) == 0;
    if ((word && !context.wordAvailable) || (pdf && !context.pdfAvailable))
        c.printer.clear();
    else if (!word && !pdf && !c.printer.isEmpty() && !context.listPrinters &&
             !context.printers.contains(c.printer, Qt::CaseInsensitive))
        c.printer.clear();
    if (!c.folder.isEmpty() && !torvo::viewer::IsFolder(c.folder))
        c.folder.clear();
    if (c.folder.isEmpty())
        c.folder = context.documentsFolder;
    return c;
}

void CVDesk7Dlg::LoadSettings()
{
    SavedChoice saved = ReadSavedChoice(m_ctx);
    m_folder = std::move(saved.folder);
    m_printer = std::move(saved.printer);
    if (m_ctx.settings) {
        // "name,type,date" in pixels; anything else gives the default widths.
        QList<int> widths;
        bool ok = true;
        const QString stored =
            QString::fromStdString(m_ctx.settings->GetString("", kColumnWidths).value_or(""));
        for (const QString& part : stored.split(QLatin1Char(',')))
            if (ok)
                widths << part.trimmed().toInt(&ok);
        m_list->SetUserColumnWidths(ok ? widths : QList<int>{});
    }
    // The printer list is made after the first paint; the choice is checked against it then.
    m_printersPending = static_cast<bool>(m_ctx.listPrinters);
    if (!m_printersPending)
        ApplyPrinterChoice();
}

void CVDesk7Dlg::EnsurePrinters()
{
    if (!m_printersPending)
        return;
    FinishStart(); // the plug-in takes the chosen printer
    m_printersPending = false;
    m_ctx.listPrinters(m_ctx.printers, m_ctx.defaultPrinter);
    const bool file = m_printer.compare(QLatin1String(kWordDestination), Qt::CaseInsensitive) == 0 ||
                      m_printer.compare(QLatin1String(kPdfDestination), Qt::CaseInsensitive) == 0;
    if (!file && !m_printer.isEmpty() && !m_ctx.printers.contains(m_printer, Qt::CaseInsensitive))
        m_printer.clear();
    LocalizeMenus();
    ApplyPrinterChoice();
}

bool CVDesk7Dlg::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && m_startPending)
        QTimer::singleShot(0, this, [this] { FinishStart(); });
    if (event->type() == QEvent::Paint && m_printersPending)
        QTimer::singleShot(0, this, [this] { EnsurePrinters(); });
    return QDialog::event(event);
}

void CVDesk7Dlg::ApplyPrinterChoice()
{
    const QString empty;
    if (m_ctx.printers.isEmpty() && !m_ctx.wordAvailable && !m_ctx.pdfAvailable) {
        if (m_ctx.plugIns)
            m_ctx.plugIns->SetDestinationForAll(empty.toStdU16String());
        return;
    }
    if (m_ctx.printers.isEmpty() && m_printer.isEmpty())
        m_printer = QString::fromLatin1(m_ctx.wordAvailable ? kWordDestination : kPdfDestination);
    for (const char* file : {kWordDestination, kPdfDestination}) {
        if (m_printer.compare(QLatin1String(file), Qt::CaseInsensitive) == 0) {
            m_printer = QString::fromLatin1(file);
            CheckDestination(-1, file);
            if (m_ctx.plugIns)
                m_ctx.plugIns->SetDestinationForAll(m_printer.toStdU16String());
            return;
        }
    }
    if (m_printer.isEmpty())
        m_printer = m_ctx.defaultPrinter;
    int index = -1;
    for (int i = 0; i < std::min<qsizetype>(m_ctx.printers.size(), ViewerCommand::kMaxPrinters) && index < 0;
         ++i)
        if (m_ctx.printers[i].compare(m_printer, Qt::CaseInsensitive) == 0)
            index = i;
    if (!m_printer.isEmpty())
        CheckDestination(index, nullptr);
    if (m_ctx.plugIns)
        m_ctx.plugIns->SetPrinterName(m_printer.toStdU16String());
}

void CVDesk7Dlg::SaveSettings()
{
    if (!m_ctx.settings)
        return;
    // With the instrument shown, the last PC folder is kept for the next start, which shows it
    // when the instrument is not there.
    // Before the first listing it is still the saved one.
    const QString folder = m_list->InstrumentMode() || m_startPending ? m_folder : m_list->CurrentFolder();
    m_ctx.settings->SetString("", "Folder", torvo::viewer::LocalPath(folder));
    m_ctx.settings->SetString("", "Printer", m_printer.toStdString());
    if (const QList<int> widths = m_list->UserColumnWidths(); widths.size() == 3)
        m_ctx.settings->SetString(
            "", kColumnWidths,
            QStringLiteral("%1,%2,%3").arg(widths[0]).arg(widths[1]).arg(widths[2]).toStdString());
    m_ctx.settings->Sync();
}

void CVDesk7Dlg::OnSelectLanguage(int index)
{
    if (!m_ctx.language)
        return;
    const auto languages = m_ctx.language->Languages();
    if (index == languages.current || index >= static_cast<int>(languages.names.size())) {
        LocalizeMenus(); // puts the check mark back where it belongs
        return;
    }
    m_ctx.language->SelectLanguage(languages.names[static_cast<size_t>(index)]);
    m_ctx.language->SaveLanguageSetting(*m_ctx.programSettings);
    LocalizeMenus();
    m_ctx.showMessage(QString::fromLatin1(kRestartCaption), Text(ViewerText::kRestartNotice));
    // Ended meanwhile: the next start takes the new language, no new viewer is started now.
    if (controls::ModalLoopsEnding())
        return;
    // The new viewer is started before anything is taken down, so that a start that fails leaves
    // this one working as it was. It can take over only once this code has returned to the loop.
    if (m_ctx.instance)
        m_ctx.instance->SetRestartPending(true);
    if (!m_ctx.startNewInstance || !m_ctx.startNewInstance()) {
        if (m_ctx.instance)
            m_ctx.instance->SetRestartPending(false);
        std::fprintf(stderr, "TorvoViewer: the viewer could not be started again\n");
        m_ctx.showMessage(QString::fromLatin1(kTitle), Text(ViewerText::kRestartFailed));
        return;
    }
    m_list->StopRecognition(); // it asks the plug-in, which is about to go
    UnloadPlugIns();
    // The window stays open until the new viewer takes over (OnInstanceHandover).
}

void CVDesk7Dlg::OnToggleComments()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_showComments = !m_showComments;
    Action(ViewerCommand::kToggleComments)->setChecked(m_showComments);
    if (m_tree->InstrumentSelected())
        m_list->ListInstrument();
    QApplication::restoreOverrideCursor();
}

void CVDesk7Dlg::OnInstanceHandover()
{
    done(1);
}

void CVDesk7Dlg::BringForward()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void CVDesk7Dlg::OnPlugInWindowClosed(uint64_t window)
{
    BringForward();
    if (m_ctx.plugIns)
        m_ctx.plugIns->ReleaseClosedWindow(window);
}

void CVDesk7Dlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    done(1);
}

void CVDesk7Dlg::done(int result)
{
    if (!m_finished && EndNestedLoopsFirst([this, result] { done(result); }))
        return;
    Finish();
    QDialog::done(result);
}

bool CVDesk7Dlg::EndNestedLoopsFirst(std::function<void()> then)
{
    // A review window's dialog runs its loop inside the plug-in's code, which goes on once the
    // loop returns: unloading the plug-in (or ending the window) before that would return into
    // code that is gone. The viewer is ending, so every such dialog is cancelled.
    if (QThread::currentThread()->loopLevel() <= m_homeLoopLevel)
        return false;
    controls::EndModalLoops();
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    QTimer::singleShot(20, this, std::move(then));
    return true;
}

void CVDesk7Dlg::UnloadPlugIns()
{
    if (!m_ctx.plugIns || EndNestedLoopsFirst([this] { UnloadPlugIns(); }))
        return;
    for (int slot = 0; slot < PlugInTable::kSlots; ++slot)
        m_ctx.plugIns->UnloadPlugIn(slot);
}

void CVDesk7Dlg::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_list->StopFolderWatch();
    m_list->StopRecognition();
    if (m_instrumentOpen && m_ctx.instrument) {
        const std::lock_guard<std::mutex> lock(m_ctx.instrument->LinkLock());
        m_ctx.instrument->CloseDevice();
    }
    m_instrumentOpen = false;
    m_opener.reset();
    UnloadPlugIns();
    SaveSettings();
}
