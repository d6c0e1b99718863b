#include "torvo/ui/CVeloraM1Dlg.h"

#include "link/InstrumentFileService.h"
#include "platform/qt/MessageEvent.h"
#include "screens/ui/CMirrorServer.h"
#include "shell/ProgramContext.h"
#include "shell/WindowMessages.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ModalLoops.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"
#include "torvo/ui/CMainWindowRemote.h"
#include "torvo/ui/CRemoteServer.h"
#include "torvo/ui/FileReasonText.h"
#include "torvo/ui/IPageFactory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <iterator>
#include <utility>

CVeloraM1Dlg::CVeloraM1Dlg(torvo::ProgramContext& program, const PageManagerInstrument& instrument,
                           IModelStore& model, const IModelSource& models, AppSettings& flags,
                           IPageFactory& pages, QWidget* parent)
    : QDialog(parent), m_program(program), m_instrument(instrument.link), m_pages(pages),
      m_manager(*this, instrument, model, flags),
      m_remote(std::make_unique<CMainWindowRemote>(*this, program, models, flags))
{
    // Dialogs opened over the main window render their controls as its pages do.
    controls::ProvideEnvironment(*this, &program.controls);
    m_manager.SetRemotePeer(m_remote.get());
    m_program.keptCursor = &m_manager.Kept();
    m_program.keptSetups = &m_manager.Kept();
    if (InstrumentFileService* files = m_program.link.files) {
        files->OnSettled([this](const InstrumentFileService::SettledWrite& settled) {
            TellSettled(settled.file, settled.stored, settled.reading.has_value());
        });
    }
    OnInitDialog();
}

CVeloraM1Dlg::~CVeloraM1Dlg()
{
    // The boxes go before the keypad state they keep.
    for (QPointer<QWidget>* box : {&m_lostNotice, &m_setAsideNotice, &m_notKeptNotice}) {
        if (*box) {
            (*box)->disconnect(this);
            delete box->data();
        }
    }
    m_openBoxKeys.reset();
    if (InstrumentFileService* files = m_program.link.files)
        files->OnSettled({});
    if (m_mirror && m_program.mirror == &m_mirror->Hub())
        m_program.mirror = nullptr;
    m_manager.SetRemotePeer(nullptr);
    if (m_program.keptCursor == &m_manager.Kept())
        m_program.keptCursor = nullptr;
    if (m_program.keptSetups == &m_manager.Kept())
        m_program.keptSetups = nullptr;
    m_remote.reset();
}

void CVeloraM1Dlg::OnInitDialog()
{
    setWindowTitle(CaptionText());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(228, 240, 255));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    setPalette(pal);
    setAutoFillBackground(true);

    // Centred on the screen; each page sets the client area it needs around that centre.
    QRect area(0, 0, 640, 480);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        area.moveCenter(screen->geometry().center());
    setGeometry(area);
    m_shuttingDown = new QLabel(QStringLiteral("Velora is Shutting Down..."), this);
    m_shuttingDown->adjustSize();
    m_shuttingDown->move((width() - m_shuttingDown->width()) / 2, (height() - m_shuttingDown->height()) / 2);

    // The A-scan mirror's subscription lives as long as the main window.
    m_mirror = new torvo::CMirrorServer(this);
    if (m_mirror->Listen())
        m_program.mirror = &m_mirror->Hub();
    m_manager.Start();
    m_remote->Start();
}

void CVeloraM1Dlg::DestroyCurrentPage()
{
    if (!m_page)
        return;
    if (m_program.keypad.target == m_page.data())
        m_program.keypad.target = nullptr;
    m_page->Leaving();
    m_page->hide();
    // Its handler may still be on the stack (a sent message); the event loop frees it.
    m_page->deleteLater();
    m_destroyedPage = m_page;
    m_page = nullptr;
}

void CVeloraM1Dlg::FreeDestroyedPage()
{
    delete m_destroyedPage.data();
}

int CVeloraM1Dlg::Run()
{
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    m_loop = &loop;
    if (!m_ending)
        loop.exec();
    m_loop = nullptr;
    if (!m_ending) {
        // Ended by a signal: nothing may wait for an answer now.
        m_manager.OnCloseCommand(false);
        m_ending = true;
        QDialog::done(IDCANCEL);
    }
    return result();
}

void CVeloraM1Dlg::EndOnSignal()
{
    // The page is left from this loop, not from inside a nested one: the code that opened a box
    // still runs on with its page and model once the box is gone.
    controls::EndModalLoops();
    if (m_loop)
        m_loop->quit();
}

void CVeloraM1Dlg::CreatePage(int pageMode, const PageFields& fields, uint32_t serial)
{
    PageContext context;
    context.mainWindow = this;
    context.program = &m_program;
    context.instrument = &m_instrument;
    context.pageMode = pageMode;
    context.serial = serial;
    context.fields = fields;
    CPageBase* page = m_pages.CreatePage(context, this);
    if (!page)
        return;
    m_page = page;

    const QSize client = page->ClientSize();
    CPageBase::FitWindowToClient(this, client);
    page->setGeometry(0, 0, client.width(), client.height());
    m_shuttingDown->move((client.width() - m_shuttingDown->width()) / 2,
                         (client.height() - m_shuttingDown->height()) / 2);
    page->show();
    page->setFocus();
}

void CVeloraM1Dlg::EndMainWindow(int result)
{
    m_ending = true;
    QDialog::done(result);
}

void CVeloraM1Dlg::SendLeaveNotice()
{
    if (torvo::CMirrorHub* hub = m_program.mirror)
        hub->SendTeardown();
}

void CVeloraM1Dlg::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CVeloraM1Dlg::EndWaitCursor()
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void CVeloraM1Dlg::RestoreIfMinimised()
{
    if (isMinimized())
        showNormal();
}

void CVeloraM1Dlg::TellStoredSetupDamaged()
{
    ShowSetupNotice(285, QStringLiteral("The stored set-up was damaged; the defaults are in use"));
}

void CVeloraM1Dlg::TellStoredSetupUnread()
{
    ShowSetupNotice(292, QStringLiteral("Set-up not read from the instrument: the defaults are in use, "
                                        "changes here are not stored"));
}

void CVeloraM1Dlg::ShowSetupNotice(int textId, const QString& english, const QStringList& args,
                                   bool untilAcknowledged)
{
    const auto filled = [&args](QString text) {
        for (const QString& a : args)
            text = text.arg(a);
        return text;
    };
    // The notice is in the operator's language; the log line stays in English.
    std::fprintf(stderr, "Torvo: %s\n", filled(english).toLocal8Bit().constData());
    if (!m_setupNotice)
        m_setupNotice = new CCommentDlg(this);
    m_setupNotice->owner = this;
    m_setupNotice->untilAcknowledged = untilAcknowledged;
    m_setupNotice->text = filled(LanguageText(this, textId, english));
    m_setupNotice->Create();
}

void CVeloraM1Dlg::TellSettled(const std::string& file, bool stored, bool reading)
{
    const QString english = SettledText(nullptr, file, stored, reading);
    if (english.isEmpty())
        return;
    std::fprintf(stderr, "Torvo: %s\n", english.toLocal8Bit().constData());
    const QString line = SettledText(this, file, stored, reading);
    if (m_settledLines.contains(line))
        return;
    m_settledLines.append(line);
    // A reading or record that is not on the instrument must be read: the notice waits for the
    // operator then.
    m_settledNotStored = m_settledNotStored || !stored;
    // The look is made inside a page change or an opening: the notice goes up once that is done,
    // over the page that then shows.
    if (m_settledLines.size() == 1) {
        QTimer::singleShot(0, this, [this] {
            if (!m_settledNotice)
                m_settledNotice = new CCommentDlg(this);
            m_settledNotice->owner = this;
            m_settledNotice->untilAcknowledged = std::exchange(m_settledNotStored, false);
            m_settledNotice->text = std::exchange(m_settledLines, {}).join(QLatin1Char('\n'));
            m_settledNotice->keepClear = CaptionBands(this);
            m_settledNotice->Create();
        });
    }
}

void CVeloraM1Dlg::TellInstrumentLost(bool setupKept)
{
    // "USB Connection Failed!", what the screen was telling when the instrument went (a store it did
    // not confirm, a position it did not take), and whether the screen's settings wait for it.
    QString text = LanguageText(this, 234);
    const ToldLines told = TakeLinesStillShown();
    if (!told.shown.isEmpty())
        text += QStringLiteral("\n\n") + told.shown.join(QLatin1Char('\n'));
    if (setupKept)
        text += QStringLiteral("\n\n") + LanguageText(this, 282);
    std::fprintf(
        stderr, "Torvo: the instrument was lost%s%s\n",
        told.english.isEmpty()
            ? ""
            : ("; its box says: " + told.english.join(QStringLiteral("; "))).toLocal8Bit().constData(),
        setupKept ? "; the screen's set-up is kept for when it comes back" : "");
    ShowOpenBox(new QMessageBox(QMessageBox::Critical, CaptionText(), text, QMessageBox::Ok, this),
                m_lostNotice);
}

// A box that does not hold the program: it runs no loop of its own, so the program and a remote
// peer go on. It still takes the input of the window it belongs to, as every box does: a click or
// a key meant for it never reaches the page under it.
void CVeloraM1Dlg::ShowOpenBox(QMessageBox* box, QPointer<QWidget>& slot)
{
    if (slot) {
        slot->disconnect(this);
        delete slot.data();
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    CRemoteServer::LetCommandsPass(box);
    if (!m_openBoxKeys)
        m_openBoxKeys = std::make_unique<CDialogKeys>(this);
    // The keys go back to the page once no such box is up. A widget tells it is destroyed while
    // pointers to it still read as set, so the one going is told apart by its address.
    connect(box, &QObject::destroyed, this, [this, going = static_cast<QWidget*>(box)] {
        const auto up = [going](const QPointer<QWidget>& other) { return other && other.data() != going; };
        if (!up(m_lostNotice) && !up(m_setAsideNotice))
            m_openBoxKeys.reset();
    });
    const QString ok = LanguageText(this, 5);
    if (!ok.isEmpty())
        box->button(QMessageBox::Ok)->setText(ok);
    slot = box;
    box->show();
}

void CVeloraM1Dlg::TellSetupNotStored(WriteFailure why, bool keptOnPc)
{
    TellUnstored(this, keptOnPc ? Unstored::KeptSetup : Unstored::UnkeptSetup, why);
}

namespace
{
// The measuring families' names, in the order of MeasuringFamily.
constexpr struct {
    int id;
    const char* english;
} kFamilyNames[] = {{114, "Flaw"}, {74, "Thickness"}, {116, "Corrosion"}};

// "Flaw set-up of the instrument model 50, firmware 320, kept on 2026-12-16 at 23:10" (or "Thickness
// logger position of ..."); the time in the PC's own zone.
QString KeptSetupLine(const QWidget* owner, const KeptSetupNote& note)
{
    const auto text = [owner](int n, const char* english) {
        return owner ? LanguageText(owner, n, QString::fromUtf8(english)) : QString::fromUtf8(english);
    };
    const auto& family = kFamilyNames[size_t(FamilyNumber(note.family)) % std::size(kFamilyNames)];
    const bool cursor = note.what == KeptKind::LoggerCursor;
    QString line = (cursor ? text(548, "%1 logger position of the instrument model %2, firmware %3")
                           : text(464, "%1 set-up of the instrument model %2, firmware %3"))
                       .arg(text(family.id, family.english))
                       .arg(note.model)
                       .arg(note.firmware);
    if (note.keptAt != 0) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(note.keptAt);
        line += text(544, ", kept on %1 at %2")
                    .arg(at.toString(QStringLiteral("yyyy-MM-dd")), at.toString(QStringLiteral("HH:mm")));
    }
    return line;
}
} // namespace

bool CVeloraM1Dlg::AskUseKept(const KeptSetupNote& kept)
{
    // One question for whatever is kept: by what it is (a set-up, a logger position) and whether it
    // lies on the PC (without a folder it lasts only as long as this run, which No must not hide).
    static const struct {
        int id;
        const char* english;
    } kQuestions[2][2] = {
        {{547, "This PC keeps a set-up for an instrument of the kind connected now:\n%1\n\nAn instrument of "
               "one kind is not told apart from another that holds the same stored set-up (or none). Store "
               "the kept set-up on this instrument?\n\nNo keeps it for its own instrument only until Torvo "
               "ends: there is no folder on this PC to keep it in."},
         {542, "This PC keeps a set-up for an instrument of the kind connected now:\n%1\n\nAn instrument of "
               "one kind is not told apart from another that holds the same stored set-up (or none). Store "
               "the kept set-up on this instrument?\n\nNo keeps it on this PC for its own instrument."}},
        {{550,
          "This PC keeps a logger position for an instrument of the kind connected now:\n%1\n\nAn "
          "instrument of one kind is not told apart from another whose data logger holds the same reading "
          "(or none) in the cell this PC stored last. Use the kept position on this instrument?\n\nNo "
          "keeps it for its own instrument only until Torvo ends: there is no folder on this PC to keep "
          "it in."},
         {549,
          "This PC keeps a logger position for an instrument of the kind connected now:\n%1\n\nAn "
          "instrument of one kind is not told apart from another whose data logger holds the same reading "
          "(or none) in the cell this PC stored last. Use the kept position on this instrument?\n\nNo "
          "keeps it on this PC for its own instrument, and the logger starts at this instrument's own "
          "position."}},
    };
    const auto& question = kQuestions[kept.what == KeptKind::LoggerCursor ? 1 : 0][kept.onPc ? 1 : 0];
    const int id = question.id;
    const char* const form = question.english;
    const QString english = QString::fromUtf8(form).arg(KeptSetupLine(nullptr, kept));
    std::fprintf(stderr, "Torvo: %s\n", english.toLocal8Bit().constData());
    const QString text = LanguageText(this, id, QString::fromUtf8(form)).arg(KeptSetupLine(this, kept));
    return ShowMessage(this, BreakLongWords(text), CaptionText(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool CVeloraM1Dlg::AskKeptSetupIsOlder(const KeptSetupNote& kept)
{
    static const char* const kQuestion =
        "This PC keeps a set-up for an instrument of this kind:\n%1\n\nThis PC has just stored a newer "
        "set-up on this instrument. If this is its instrument, the kept set-up is older than what it holds "
        "now and is not stored on it. Is this its instrument?\n\nYes sets it aside on this PC; No keeps it "
        "for its own instrument.";
    const QString english = QString::fromUtf8(kQuestion).arg(KeptSetupLine(nullptr, kept));
    std::fprintf(stderr, "Torvo: %s\n", english.toLocal8Bit().constData());
    const QString text = LanguageText(this, 546, QString::fromUtf8(kQuestion)).arg(KeptSetupLine(this, kept));
    return ShowMessage(this, BreakLongWords(text), CaptionText(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void CVeloraM1Dlg::TellKeptSetupsDropped(const std::vector<KeptSetupNote>& dropped)
{
    static const char* const kDropped =
        "Not stored on the instrument and not kept, as there is no folder on this PC to keep it in; it "
        "is dropped now:\n%1";
    const auto compose = [&](const QWidget* owner) {
        QStringList lines;
        for (const KeptSetupNote& note : dropped)
            lines.append(KeptSetupLine(owner, note));
        const QString form =
            owner ? LanguageText(owner, 543, QString::fromUtf8(kDropped)) : QString::fromUtf8(kDropped);
        return form.arg(lines.join(QLatin1Char('\n')));
    };
    std::fprintf(stderr, "Torvo: %s\n", compose(nullptr).toLocal8Bit().constData());
    ShowMessage(this, BreakLongWords(compose(this)), CaptionText(), MB_OK | MB_ICONWARNING);
}

void CVeloraM1Dlg::TellWriteLeftUndone(const std::string& target, const std::string& kept, bool removed)
{
    // Found while the link opens, in the middle of whatever opened it: shown once that is done.
    const QStringList args{QString::fromStdString(target), QString::fromStdString(kept)};
    QMetaObject::invokeMethod(
        this,
        [this, args, removed] {
            if (removed)
                ShowSetupNotice(421,
                                QStringLiteral("The PC's save over %1 is not stored: the instrument deleted "
                                               "%2 since, and it stays deleted"),
                                args, true);
            else
                ShowSetupNotice(420,
                                QStringLiteral("The PC's write of %1 may be incomplete: the instrument wrote "
                                               "%2 since, and its file was kept"),
                                args);
        },
        Qt::QueuedConnection);
}

void CVeloraM1Dlg::TellSetupNotKept(const NotKeptBlock& block)
{
    // What holds the place, in the order of NotKeptBlock::Holds.
    static const struct {
        int id;
        const char* english;
    } kHolds[] = {
        {465, "a set-up kept for another instrument"},
        {466, "a file Torvo cannot read"},
        {467, "a set-up kept for an instrument of this kind over a set-up this one does not hold"},
    };
    const auto& holds = kHolds[size_t(block.holds)];
    // Without a folder on the PC nothing of it is on a file: only what holds the place is named.
    const bool noFolder = block.file.empty();
    const QString form =
        noFolder
            ? QStringLiteral("The settings of the screen that was left are not stored on the instrument, and "
                             "they could not be kept for it: %1 holds their place in this run, and there is "
                             "no folder on this PC to set it aside in.")
            : QStringLiteral("The settings of the screen that was left are not stored on the instrument, and "
                             "they could not be kept for it. Their place on this PC,\n%1\nholds %2, which "
                             "could not be set aside: %3");
    const auto compose = [&](const QWidget* owner) {
        const auto text = [owner](int n, const QString& english) {
            return owner ? LanguageText(owner, n, english) : english;
        };
        const QString what = text(holds.id, QString::fromUtf8(holds.english));
        if (noFolder)
            return text(468, form).arg(what);
        return text(370, form).arg(QString::fromStdString(block.file), what,
                                   FileReasonText(owner, block.error));
    };
    std::fprintf(stderr, "Torvo: %s\n", compose(nullptr).toLocal8Bit().constData());
    // Over a page that goes on: a box that holds nothing up, as the lost instrument's.
    ShowOpenBox(new QMessageBox(QMessageBox::Warning, CaptionText(), BreakLongWords(compose(this)),
                                QMessageBox::Ok, this),
                m_notKeptNotice);
}

void CVeloraM1Dlg::TellSetupKeptOnPc(const std::string& folder, const std::vector<KeptSetupNote>& kept)
{
    // The folder on a line of its own, so that the operator can find the files, and each set-up
    // with the instrument it waits for.
    QStringList lines;
    for (const KeptSetupNote& note : kept)
        lines.append(KeptSetupLine(this, note));
    const QString text =
        LanguageText(this, 291,
                     QStringLiteral("Kept on this PC, in the folder\n%1\nfor its own instrument; when an "
                                    "instrument of its kind is connected, Torvo asks whether to store it "
                                    "there:\n%2"))
            .arg(QString::fromStdString(folder), lines.join(QLatin1Char('\n')));
    ShowMessage(this, BreakLongWords(text), CaptionText(), MB_OK | MB_ICONINFORMATION);
}

void CVeloraM1Dlg::TellKeptSetupSetAside(KeptSetAside why, const std::string& folder, bool atEnd)
{
    static const struct {
        int id;
        const char* english;
    } kTexts[] = {
        {360, "A set-up kept for the instrument is not stored on it: the instrument's own set-up changed "
              "after it was kept (a new measurement unit erases it, for one). It is set aside on this PC, "
              "in the folder\n%1"},
        {361, "A set-up kept on this PC by an earlier version of Torvo does not say which instrument model "
              "it came from, so it is stored on none. It is set aside in the folder\n%1"},
        {362, "A set-up kept for another instrument made way for the set-up of the screen that was left. "
              "It is set aside on this PC, in the folder\n%1"},
        {545, "A set-up kept for the instrument is no longer stored on it: this PC stored a newer set-up "
              "there since. It is set aside on this PC, in the folder\n%1"},
    };
    static_assert(std::size(kTexts) == size_t(KeptSetAside::Superseded) + 1);
    const auto& entry = kTexts[size_t(why)];
    const QString text = BreakLongWords(
        LanguageText(this, entry.id, QString::fromUtf8(entry.english)).arg(QString::fromStdString(folder)));
    if (atEnd) {
        ShowMessage(this, text, CaptionText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Over a page that goes on: a box that holds nothing up, as the lost instrument's.
    ShowOpenBox(new QMessageBox(QMessageBox::Information, CaptionText(), text, QMessageBox::Ok, this),
                m_setAsideNotice);
}

bool CVeloraM1Dlg::event(QEvent* e)
{
    if (e->type() == torvo::MessageEvent::Type()) {
        const torvo::WindowMessage& m = static_cast<torvo::MessageEvent*>(e)->Message();
        switch (m.code) {
        case WM_SWITCH_PAGE:
            m_manager.OnSwitchPage(PageExit(int(m.wParam)));
            return true;
        case WM_BACK_TO_MENU:
            m_manager.OnBackToMenu(uint32_t(m.wParam));
            return true;
        case WM_REMOTE_EXIT:
            m_manager.OnRemoteExit();
            return true;
        default:
            break;
        }
    }
    // A click on the window under a box that holds nothing up must not leave the keys with that
    // window, which takes none while the box is up: they go back to the box.
    QPointer<QWidget> box = m_lostNotice && m_lostNotice->isVisible() ? m_lostNotice : m_setAsideNotice;
    if (e->type() == QEvent::WindowActivate && box && box->isVisible()) {
        QTimer::singleShot(0, this, [box] {
            if (box && box->isVisible())
                box->activateWindow();
        });
    }
    return QDialog::event(e);
}

void CVeloraM1Dlg::closeEvent(QCloseEvent* e)
{
    if (!m_ending) {
        m_manager.OnCloseCommand();
        m_ending = true;
        QDialog::done(IDCANCEL);
    }
    e->accept();
}
