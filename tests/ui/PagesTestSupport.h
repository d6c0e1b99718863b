#pragma once
// What the page tests share: the program's one instrument link bound in-process to a simulated
// instrument, a stand-in main window that records the pages' requests, and an operator who answers
// message boxes and dialogs from inside their modal loops.
#include "link/UsbLibrary.h"
#include "platform/qt/MessageEvent.h"
#include "shell/CLDBReader.h"
#include "shell/CLinkInstrumentAccess.h"
#include "shell/KeypadHook.h"
#include "shell/ProgramContext.h"
#include "shell/WindowMessages.h"
#include "shell/ui/CPageBase.h"
#include "shell/ui/KeypadEventFilter.h"
#include "shell/ui/ShowMessage.h"
#include "sim/InProcessUsb.h"
#include "support/InProcessInstrument.h"
#include "support/NewModel.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"
#include "support/TestLanguage.h"
#include "ui/ControlsTestSupport.h"
#include "ui/WindowModelServices.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pagetest
{

using controls_test::AppFirst;
using controls_test::EnsureApp;
using controls_test::Pump;

using controls_test::LoadProgramLanguage;

// Stands in for the main window: keeps the exit of every WM_SWITCH_PAGE posted to it.
class RequestRecorder : public QWidget
{
  public:
    std::vector<PageExit> requests;

  protected:
    bool event(QEvent* e) override
    {
        if (e->type() == torvo::MessageEvent::Type()) {
            const torvo::WindowMessage& m = static_cast<torvo::MessageEvent*>(e)->Message();
            if (m.code == WM_SWITCH_PAGE)
                requests.push_back(PageExit(int(m.wParam)));
            return true;
        }
        return QWidget::event(e);
    }
};

// Answers every modal box as it comes up: records its text and presses the next queued button
// (OK, else No, when the queue is empty). Modal dialogs other than message boxes go to the queued
// dialog handlers, which run from a timer of their own so the boxes they raise are answered too.
class Operator : public QObject
{
  public:
    Operator()
    {
        m_boxTimer.setInterval(0);
        connect(&m_boxTimer, &QTimer::timeout, this, [this] { AnswerBox(); });
        m_boxTimer.start();
        m_dialogTimer.setInterval(0);
        connect(&m_dialogTimer, &QTimer::timeout, this, [this] { RunDialog(); });
        m_dialogTimer.start();
    }

    std::vector<QString> texts;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<std::function<void(QDialog*)>> dialogs;

  private:
    void AnswerBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        texts.push_back(box->text());
        QMessageBox::StandardButton which = QMessageBox::NoButton;
        if (!answers.empty()) {
            which = answers.front();
            answers.pop_front();
        }
        QAbstractButton* button = which != QMessageBox::NoButton ? box->button(which) : nullptr;
        if (!button)
            button = box->button(QMessageBox::Ok);
        if (!button)
            button = box->button(QMessageBox::No);
        if (button)
            button->click();
    }
    void RunDialog()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || qobject_cast<QMessageBox*>(modal) || !modal->isVisible() ||
            modal->property("handled").toBool())
            return;
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog)
            return;
        dialog->setProperty("handled", true);
        if (dialogs.empty()) {
            dialog->reject();
            return;
        }
        auto handler = std::move(dialogs.front());
        dialogs.pop_front();
        handler(dialog);
    }

    QTimer m_boxTimer;
    QTimer m_dialogTimer;
};

// A page over the program's link to one simulated instrument.
class SimPageTest : public ::testing::Test
{
  protected:
    SimPageTest() { services.Serve(program); }
    void SetUp() override
    {
        EnsureApp();
        LoadProgramLanguage();
        keypad = std::make_unique<CKeypadEventFilter>(program.keypad);
    }

    void TearDown() override
    {
        page.reset();
        keypad.reset();
        Pump();
        FreeLink();
        torvo::sim::InProcessUsbReset();
    }

    // Starts the instrument (files laid in its storage first) and binds the link to it.
    void StartInstrument(torvo::sim::SimSettings s = {},
                         std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {})
    {
        torvo::sim::InProcessUsbReset();
        s.storageDir = (dir.Path() / "storage").string();
        std::filesystem::create_directories(s.storageDir);
        for (const auto& [name, bytes] : files)
            std::ofstream(dir.Path() / "storage" / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::string error;
        sim = StartInProcessInstrument(s, &error);
        ASSERT_TRUE(sim) << error;
        BindLink();
    }

    // Frees the link as the program does at exit (the context holds none after).
    void FreeLink()
    {
        program.linkOwner = nullptr;
        program.link = {};
        program.lockSource = nullptr;
        FreeUsbLibrary();
    }

    // The link with no instrument attached.
    void BindLink()
    {
        ASSERT_EQ(BindUsbEntryPoints(InProcessUsbEntryPoints()), 1);
        program.linkOwner = Instrument();
        program.link = torvo::RolesOf(program.linkOwner);
        program.lockSource = LockStateSource();
    }

    // What the simulated instrument holds in its storage; empty when absent.
    std::vector<uint8_t> File(const std::string& name) const
    {
        const auto data = sim->Files().ReadAll(name);
        return data ? *data : std::vector<uint8_t>{};
    }

    // Opens the instrument as the page before this one would have.
    void OpenInstrument()
    {
        ASSERT_GE(link.EnumerateDevices(), 1);
        ASSERT_EQ(link.OpenDevice(0), 1);
    }
    bool InstrumentOpen() const { return torvo::sim::InProcessUsbOpenHandles() > 0; }

    // A flaw-detection set-up with `gain`, as the model writes it.
    std::vector<uint8_t> FlawSetup(float gain)
    {
        auto m = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
        services.SetLoading(false);
        m->Params().Param(ParamId::Gain)->SetValue(gain);
        std::vector<uint8_t> record;
        EXPECT_EQ(m->Record().BuildSetupRecord({}, 0, 0, &record, nullptr, 0), 1);
        return record;
    }

    // `extra`: what the page takes after its parent.
    template <class Page, class... Extra> Page* Make(int pageMode, PageFields fields = {}, Extra&&... extra)
    {
        PageContext c;
        c.mainWindow = &host;
        c.program = &program;
        c.instrument = access ? access : &link;
        c.pageMode = pageMode;
        c.fields = fields;
        page.reset();
        auto* p = new Page(c, nullptr, std::forward<Extra>(extra)...);
        page.reset(p);
        p->resize(p->ClientSize());
        p->show();
        Pump();
        return p;
    }

    // A left click in the middle of `w`, as the mouse gives it (a disabled control ignores it).
    static void Click(QWidget* w)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        Pump();
    }

    AppFirst appFirst; // the widgets below need it
    torvo::test::TempDir dir;
    torvo::test::ScopedSettings settings;
    // The program's context over the language database and this test's settings.
    torvo::ProgramContext program{torvo::LanguageDb(), settings.Store()};
    std::shared_ptr<torvo::sim::SimInstrument> sim;
    CLinkInstrumentAccess link{program};
    IInstrumentAccess* access = nullptr; // a wrapper over `link` when a test needs one
    RequestRecorder host;
    Operator op;
    WindowModelServices services;
    std::unique_ptr<CKeypadEventFilter> keypad;
    std::unique_ptr<CPageBase> page;
};

} // namespace pagetest
