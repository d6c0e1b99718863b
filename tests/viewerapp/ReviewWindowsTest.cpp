// The viewer started as main starts it, its review windows used with the pointer and the keyboard.
#include "ViewerAppFixture.h"

#include "viewer/ui/ViewerCommands.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMessageBox>

#include <random>
#include <unistd.h>

namespace viewerapp
{
namespace
{

using namespace ViewerCommand;

// Positions in a review window's menu bar and its File menu.
constexpr int kFileMenu = 0, kViewMenu = 1;
constexpr int kPrintItem = 0, kExportItem = 2;

QAction* ExitItem(QWidget* review)
{
    return MenuItem(review, kFileMenu)->menu()->actions().last();
}

QWidget* SettingsView()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && IsA(w, "CInstrumentDlg"))
            return w;
    return nullptr;
}

QLineEdit* NameBox(QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// A save dialog that takes typing: the active window, with the focus in its name box. Before
// that, what the name box holds is not yet the operator's: the box takes the focus only when the
// dialog becomes active, sooner or later after it is shown depending on the machine's load.
bool TakesTyping(QWidget* w)
{
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QLineEdit* name = dialog ? NameBox(dialog) : nullptr;
    return name && dialog->isActiveWindow() && name->hasFocus();
}

// Types `name` over what the dialog's name box holds, as the operator does.
void TypeName(QFileDialog* dialog, const QString& name)
{
    Key(dialog, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : name)
        QTest::sendKeyEvent(QTest::Click, HandleOf(dialog), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Answers the next save dialog, once it takes typing, by taking the proposed file (Enter);
// `meanwhile` runs first, while it is open.
void AcceptNextSaveDialog(std::function<void(QFileDialog*)> meanwhile = {})
{
    WhenShown(TakesTyping, [meanwhile = std::move(meanwhile)](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (meanwhile)
            meanwhile(dialog);
        Key(dialog, Qt::Key_Return);
    });
}

// The settings view through View/Instrument, then closed with its OK button.
void LookAtSettings(QWidget* review, const std::string& shot)
{
    ASSERT_TRUE(ChooseMenu(review, {MenuItem(review, kViewMenu), MenuItem(review, kViewMenu, 0)}));
    ASSERT_TRUE(WaitUntil([] { return SettingsView() != nullptr; }, kPatience));
    QWidget* view = SettingsView();
    Shot(view, shot);
    auto* ok = view->findChild<QWidget*>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    Click(ok);
    EXPECT_TRUE(WaitUntil([] { return SettingsView() == nullptr; }, kPatience))
        << "OK did not close the settings view";
}

void CloseFromMenu(QWidget* review)
{
    const QPointer<QWidget> window(review);
    ASSERT_TRUE(ChooseMenu(review, {MenuItem(review, kFileMenu), ExitItem(review)}));
    EXPECT_TRUE(WaitUntil([&] { return window.isNull() || !window->isVisible(); }, kPatience));
}

TEST_F(ViewerApp, EveryKindOfRecordOpensAndItsWindowTakesInput)
{
    SaveEveryKind();
    const int status = RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        Shot(main, "viewer-main-window");

        // A flaw-detection record: the measured values step both ways.
        ASSERT_TRUE(OpenFromList("flaw.tfd"));
        QWidget* flaw = ReviewWindow("flaw.tfd");
        Shot(flaw, "viewer-review-flaw");
        auto* next = flaw->findChild<QWidget*>(QStringLiteral("nextValue"));
        auto* previous = flaw->findChild<QWidget*>(QStringLiteral("previousValue"));
        ASSERT_TRUE(next && previous);
        const QString first = ResultLine(flaw);
        Click(next);
        EXPECT_NE(ResultLine(flaw), first) << "next did not step the measured value";
        Click(previous);
        EXPECT_EQ(ResultLine(flaw), first) << "previous did not step back";
        LookAtSettings(flaw, "viewer-settings-flaw");

        // File/Print as a PDF (the saved destination), then as a Word document.
        AcceptNextSaveDialog();
        ASSERT_TRUE(ChooseMenu(flaw, {MenuItem(flaw, kFileMenu), MenuItem(flaw, kFileMenu, kPrintItem)}));
        EXPECT_GT(fs::file_size(records / "flaw.pdf"), 0u);
        ASSERT_TRUE(
            ChooseMenu(main, {MenuItem(main, 0), main->PrinterMenu()->menuAction(), main->Action(kWord)}));
        AcceptNextSaveDialog();
        ASSERT_TRUE(ChooseMenu(flaw, {MenuItem(flaw, kFileMenu), MenuItem(flaw, kFileMenu, kPrintItem)}));
        EXPECT_GT(fs::file_size(records / "flaw.docx"), 0u);
        CloseFromMenu(flaw);

        // Thickness and corrosion records.
        for (const char* name : {"wall.tth", "pipe.tcr"}) {
            ASSERT_TRUE(OpenFromList(name));
            QWidget* review = ReviewWindow(name);
            EXPECT_TRUE(ResultLine(review).startsWith("D = ")) << name;
            LookAtSettings(review, std::string("viewer-settings-") + name);
            CloseFromMenu(review);
        }

        // Logger archives: a point chosen in the list, the settings of its record, the export.
        for (const char* name : {"grid.tdl", "tank.cdl"}) {
            ASSERT_TRUE(OpenFromList(name));
            QWidget* archive = ReviewWindow(name);
            Shot(archive, std::string("viewer-archive-") + name);
            auto* points = archive->findChild<QAbstractItemView*>(QStringLiteral("pointList"));
            ASSERT_NE(points, nullptr);
            const QModelIndex second = points->model()->index(1, 0);
            Click(points->viewport(), points->visualRect(second).center());
            EXPECT_EQ(points->currentIndex().row(), 1) << name;
            LookAtSettings(archive, std::string("viewer-settings-") + name);

            AcceptNextSaveDialog();
            ASSERT_TRUE(ChooseMenu(
                archive, {MenuItem(archive, kFileMenu), MenuItem(archive, kFileMenu, kExportItem)}));
            const fs::path book = records / fs::path(name).replace_extension(".xlsx");
            EXPECT_TRUE(WaitUntil([&] { return fs::exists(book); }, kPatience)) << book;
            if (::geteuid() == 0) {
                // Root hands nothing to the desktop: it says where the workbook is instead.
                QMessageBox* said = nullptr;
                EXPECT_TRUE(WaitUntil(
                    [&] {
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (auto* box = qobject_cast<QMessageBox*>(w);
                                box && box->isVisible() && box->text().contains(QString::fromStdString(book)))
                                said = box;
                        return said != nullptr;
                    },
                    kPatience))
                    << "root did not say where the workbook is";
                if (said)
                    said->close();
                EXPECT_TRUE(OpenedDocuments().empty());
            } else {
                EXPECT_TRUE(WaitUntil(
                    [&] {
                        return !OpenedDocuments().empty() &&
                               OpenedDocuments().back().ends_with(book.string());
                    },
                    kPatience))
                    << "the workbook was not opened";
            }
            CloseFromMenu(archive);
        }
        EXPECT_TRUE(ReviewWindows().empty());
        ExitFromMenu();
    });
    EXPECT_EQ(status, 0);
}

// The settings view has one button, OK; either Enter key closes it as OK does, and so does Esc.
TEST_F(ViewerApp, TheSettingsViewClosesWithEnterAndEsc)
{
    SaveRecord(0, "flaw.tfd");
    RunViewer([&] {
        ASSERT_TRUE(OpenFromList("flaw.tfd"));
        QWidget* flaw = ReviewWindow("flaw.tfd");
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {{Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Escape, {}}};
        for (const auto& k : keys) {
            SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
            ASSERT_TRUE(ChooseMenu(flaw, {MenuItem(flaw, kViewMenu), MenuItem(flaw, kViewMenu, 0)}));
            ASSERT_TRUE(WaitUntil([] { return SettingsView() != nullptr; }, kPatience));
            Key(SettingsView(), k.key, k.modifiers);
            EXPECT_TRUE(WaitUntil([] { return SettingsView() == nullptr; }, kPatience));
            if (QWidget* view = SettingsView())
                Click(view->findChild<QWidget*>(QStringLiteral("okButton")));
        }
        CloseFromMenu(flaw);
        ExitFromMenu();
    });
}

// Cascaded on the smallest screen, every window keeps its caption and close button on the screen.
TEST_F(ViewerApp, ReviewWindowsOpenedTogetherDoNotCoverEachOther)
{
    SaveRecord(0, "a.tfd");
    SaveRecord(1, "b.tth");
    SaveRecord(2, "c.tcr");
    RunViewer([&] {
        std::vector<QPoint> places;
        for (const char* name : {"a.tfd", "b.tth", "c.tcr"}) {
            ASSERT_TRUE(OpenFromList(name));
            QWidget* review = ReviewWindow(name);
            const QPoint at = review->pos();
            for (const QPoint& other : places)
                EXPECT_NE(at, other) << name << " lies exactly on an earlier window";
            places.push_back(at);
            const QRect screen = review->screen()->availableGeometry(), frame = review->frameGeometry();
            EXPECT_TRUE(screen.contains(frame)) << name << " at " << frame.x() << "," << frame.y() << " "
                                                << frame.width() << "x" << frame.height();
        }
        ExitFromMenu();
    });
}

TEST_F(ViewerApp, ASaveDialogHoldsOnlyItsOwnReviewWindow)
{
    SaveRecord(0, "flaw.tfd");
    SaveRecord(1, "wall.tth");
    RunViewer([&] {
        ASSERT_TRUE(OpenFromList("flaw.tfd"));
        ASSERT_TRUE(OpenFromList("wall.tth"));
        CVDesk7Dlg* main = MainWindow();
        QWidget* flaw = ReviewWindow("flaw.tfd");
        QWidget* wall = ReviewWindow("wall.tth");
        bool checked = false;
        AcceptNextSaveDialog([&](QFileDialog*) {
            // The window that asked waits for its answer...
            const QString before = ResultLine(flaw);
            Click(flaw->findChild<QWidget*>(QStringLiteral("nextValue")));
            EXPECT_EQ(ResultLine(flaw), before) << "the asking window took a click past its dialog";
            // ...the other review window and the viewer go on.
            LookAtSettings(wall, "viewer-settings-beside-a-dialog");
            const bool comments = main->ShowComments();
            EXPECT_TRUE(ChooseMenu(main, {MenuItem(main, 3), main->Action(kToggleComments)}))
                << "the viewer's menu is held by another window's dialog";
            EXPECT_NE(main->ShowComments(), comments);
            checked = true;
        });
        ASSERT_TRUE(ChooseMenu(flaw, {MenuItem(flaw, kFileMenu), MenuItem(flaw, kFileMenu, kPrintItem)}));
        EXPECT_TRUE(checked);
        EXPECT_TRUE(fs::exists(records / "flaw.pdf"));
        ExitFromMenu();
    });
}

// Every way of ending the viewer while a review window's save dialog is open cancels the dialog,
// closes the review windows and then the plug-in, and leaves nothing behind.
TEST_F(ViewerApp, EndingTheViewerUnderAReviewWindowsSaveDialogEndsCleanly)
{
    SaveRecord(0, "flaw.tfd");
    SaveArchive(0, "grid.tdl", {{0, 0}, {0, 1}});
    enum Way { kExitItem, kAltX, kCloseButton, kLanguage };
    const struct {
        const char* file;
        int item;
    } windows[] = {{"flaw.tfd", kPrintItem}, {"grid.tdl", kExportItem}};
    for (const auto& w : windows) {
        for (const Way way : {kExitItem, kAltX, kCloseButton, kLanguage}) {
            SCOPED_TRACE(testing::Message() << w.file << ", way " << way);
            bool asked = false;
            const int status = RunViewer(
                [&] {
                    ASSERT_TRUE(OpenFromList(w.file));
                    QWidget* review = ReviewWindow(w.file);
                    WhenShown(
                        [](QWidget* d) { return qobject_cast<QFileDialog*>(d) != nullptr; },
                        [&](QWidget*) {
                            asked = true;
                            CVDesk7Dlg* main = MainWindow();
                            if (way == kExitItem)
                                ExitFromMenu();
                            else if (way == kAltX) {
                                // The operator comes back to the viewer's window first.
                                main->activateWindow();
                                EXPECT_TRUE(WaitUntil([&] { return main->isActiveWindow(); }, kPatience));
                                Key(main, Qt::Key_X, Qt::AltModifier);
                            } else if (way == kCloseButton)
                                main->windowHandle()->close();
                            if (way == kLanguage) {
                                WhenShown([](QWidget* b) { return IsA(b, "QMessageBox"); },
                                          [](QWidget* b) { Key(b, Qt::Key_Return); });
                                EXPECT_TRUE(ChooseMenu(main, {MenuItem(main, 2), MenuItem(main, 2, 1)}));
                            }
                        });
                    ChooseMenu(review, {MenuItem(review, kFileMenu), MenuItem(review, kFileMenu, w.item)});
                    if (way == kLanguage) {
                        // The windows go with the plug-in; the viewer waits for its successor.
                        EXPECT_TRUE(WaitUntil([] { return ReviewWindows().empty(); }, kPatience));
                        ExitFromMenu();
                    }
                },
                true);
            EXPECT_TRUE(asked);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(MainWindow(), nullptr);
            EXPECT_TRUE(ReviewWindows().empty());
            EXPECT_FALSE(fs::exists(tmp / "run/TorvoViewer"));
            EXPECT_FALSE(fs::exists(tmp / "run/TorvoViewer.lock"));
            EXPECT_FALSE(fs::exists(tmp / "cache/Velora/TorvoDisk"));
        }
        SetLanguage("English");
    }
}

TEST_F(ViewerApp, TheReportOfAnInstrumentFileIsProposedInDocuments)
{
    // A copy the viewer read from the instrument, in the viewer's cache that goes when it ends.
    records = tmp / "cache/Velora/TorvoDisk";
    fs::create_directories(records);
    SaveRecord(0, "TFD_0001.tfd");
    SetViewerSetting("Folder", records.string());
    QString proposed;
    RunViewer([&] {
        ASSERT_TRUE(OpenFromList("TFD_0001.tfd"));
        QWidget* review = ReviewWindow("TFD_0001.tfd");
        WhenShown([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                  [&](QWidget* w) {
                      proposed = qobject_cast<QFileDialog*>(w)->selectedFiles().value(0);
                      Key(w, Qt::Key_Escape);
                  });
        ASSERT_TRUE(
            ChooseMenu(review, {MenuItem(review, kFileMenu), MenuItem(review, kFileMenu, kPrintItem)}));
        ExitFromMenu();
    });
    EXPECT_EQ(proposed, QString::fromStdString((tmp / "home/Documents/TFD_0001.pdf").string()));
}

TEST_F(ViewerApp, ArchiveWindowFitsTheScreen)
{
    SaveArchive(0, "grid.tdl", {{0, 0}, {1, 1}});
    RunViewer([&] {
        ASSERT_TRUE(OpenFromList("grid.tdl"));
        QWidget* archive = ReviewWindow("grid.tdl");
        const QRect screen = archive->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(archive->frameGeometry()))
            << "window " << archive->frameGeometry().x() << "," << archive->frameGeometry().y() << " "
            << archive->frameGeometry().width() << "x" << archive->frameGeometry().height()
            << " on a screen of " << screen.width() << "x" << screen.height();
        // What does not fit is scrolled to, the point list included.
        auto* points = archive->findChild<QAbstractItemView*>(QStringLiteral("pointList"));
        ASSERT_NE(points, nullptr);
        const QModelIndex second = points->model()->index(1, 0);
        points->scrollTo(second);
        Click(points->viewport(), points->visualRect(second).center());
        EXPECT_EQ(points->currentIndex().row(), 1);
        Shot(archive, "viewer-archive-800x600");
        ExitFromMenu();
    });
}

TEST_F(ViewerApp, AnExportedWorkbookThatNoProgramOpensIsSaidSo)
{
    SaveArchive(1, "tank.cdl", {{1, 1}});
    const torvo::test::ScopedEnv noProgram("TORVO_TEST_OPEN_FAILS", "1");
    RunViewer([&] {
        ASSERT_TRUE(OpenFromList("tank.cdl"));
        QWidget* archive = ReviewWindow("tank.cdl");
        AcceptNextSaveDialog();
        ASSERT_TRUE(
            ChooseMenu(archive, {MenuItem(archive, kFileMenu), MenuItem(archive, kFileMenu, kExportItem)}));
        const QString book = QString::fromStdString((records / "tank.xlsx").string());
        QMessageBox* said = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(w);
                        box && box->isVisible() && box->text().contains(book))
                        said = box;
                return said != nullptr;
            },
            kPatience))
            << "nothing told the operator that the workbook was not opened";
        EXPECT_TRUE(fs::exists(book.toStdString()));
        if (said)
            said->close();
        ExitFromMenu();
    });
}

// Captions and labels with single spaces, the shown archive point selected in its list, and the
// settings view's sections apart from the rows above them.
TEST_F(ViewerApp, ReviewWindowsReadCleanly)
{
    SaveRecord(0, "flaw.tfd", u"WELD7");
    SaveArchive(0, "grid.tdl", {{0, 0}, {0, 1}});
    RunViewer([&] {
        ASSERT_TRUE(OpenFromList("flaw.tfd"));
        QWidget* flaw = ReviewWindow("flaw.tfd");
        EXPECT_EQ(flaw->windowTitle(), QStringLiteral("flaw.tfd ( WELD7 ) - Velora Torvo Viewer"));
        ASSERT_TRUE(ChooseMenu(flaw, {MenuItem(flaw, kViewMenu), MenuItem(flaw, kViewMenu, 0)}));
        ASSERT_TRUE(WaitUntil([] { return SettingsView() != nullptr; }, kPatience));
        QWidget* view = SettingsView();
        // Fixed in size, with a close box alone: no window manager decorates it with others.
        EXPECT_EQ(view->windowFlags() &
                      (Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
                  Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        EXPECT_EQ(view->minimumSize(), view->maximumSize());
        for (const char* title : {"GATE A:", "GATE B:", "MEASURE:"}) {
            double gap = -1;
            // The view lives in the plug-in: asked through its meta-object.
            QMetaObject::invokeMethod(view, "GapAbove", Q_RETURN_ARG(double, gap),
                                      Q_ARG(QString, QString::fromLatin1(title)));
            EXPECT_GE(gap, 5) << title;
        }
        Click(view->findChild<QWidget*>(QStringLiteral("okButton")));
        ASSERT_TRUE(WaitUntil([] { return SettingsView() == nullptr; }, kPatience));

        ASSERT_TRUE(OpenFromList("grid.tdl"));
        auto* points = ReviewWindow("grid.tdl")->findChild<QAbstractItemView*>(QStringLiteral("pointList"));
        ASSERT_NE(points, nullptr);
        EXPECT_EQ(points->currentIndex().row(), 0);
        EXPECT_TRUE(points->selectionModel()->isRowSelected(0, {})) << "the point shown is not highlighted";
        const QString label = points->model()->index(0, 0).data().toString();
        EXPECT_FALSE(label.contains(QStringLiteral("  "))) << label.toStdString();
        ExitFromMenu();
    });
}

// A Word report that cannot be written, in German: the filter and the reason in German, the long
// name wrapped inside the box.
TEST_F(ViewerApp, AReportThatCannotBeWrittenSaysWhyInTheOperatorsLanguage)
{
    SaveRecord(0, "flaw.tfd");
    SetLanguage("Deutsch");
    SetViewerSetting("Printer", CVDesk7Dlg::kWordDestination);
    // A name of fewer characters than a name may have but more bytes: the save dialog takes it,
    // the file system does not.
    const QString chosen = QString(200, QChar(0x00E4)) + QStringLiteral(".docx");
    QString filter, said, folder, typed;
    RunViewer([&] {
        ASSERT_TRUE(OpenFromList("flaw.tfd"));
        QWidget* flaw = ReviewWindow("flaw.tfd");
        AcceptNextSaveDialog([&](QFileDialog* dialog) {
            filter = dialog->nameFilters().value(0);
            folder = dialog->directory().absolutePath();
            TypeName(dialog, chosen);
            typed = NameBox(dialog)->text();
        });
        ASSERT_TRUE(ChooseMenu(flaw, {MenuItem(flaw, kFileMenu), MenuItem(flaw, kFileMenu, kPrintItem)}));
        QMessageBox* box = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                        box = b;
                return box != nullptr;
            },
            kPatience));
        if (box) {
            said = box->text();
            EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()));
            box->close();
        }
        ExitFromMenu();
    });
    EXPECT_EQ(filter, QStringLiteral("Microsoft Word\u00AE-Dokument (*.docx)"));
    EXPECT_EQ(folder, QString::fromStdString(records.string()));
    EXPECT_EQ(typed, chosen);
    EXPECT_TRUE(said.contains(QStringLiteral("Der Dateiname ist zu lang."))) << said.toStdString();
    for (const QString& line : said.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 80) << line.toStdString();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(records))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"flaw.tfd"}) << "a file or a temporary file was left";
}

QMessageBox* ShownMessage()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// A message of the plug-in holds only the review window it is about: the viewer and the other
// review windows go on meanwhile. One about a file that did not open holds no window.
TEST_F(ViewerApp, APlugInMessageHoldsOnlyItsOwnWindow)
{
    SaveRecord(0, "flaw.tfd");
    SaveArchive(1, "tank.cdl", {{1, 1}, {2, 5}});
    std::ofstream(records / "broken.tth", std::ios::binary) << std::string(700, '\0');
    const torvo::test::ScopedEnv noProgram("TORVO_TEST_OPEN_FAILS", "1");
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        const auto viewerTakesInput = [&] {
            const bool comments = main->ShowComments();
            return ChooseMenu(main, {MenuItem(main, 3), main->Action(kToggleComments)}) &&
                   main->ShowComments() != comments;
        };
        ASSERT_TRUE(OpenFromList("flaw.tfd"));
        ASSERT_TRUE(OpenFromList("tank.cdl"));
        QWidget* flaw = ReviewWindow("flaw.tfd");
        QWidget* archive = ReviewWindow("tank.cdl");
        AcceptNextSaveDialog();
        ASSERT_TRUE(
            ChooseMenu(archive, {MenuItem(archive, kFileMenu), MenuItem(archive, kFileMenu, kExportItem)}));
        ASSERT_TRUE(WaitUntil([] { return ShownMessage() != nullptr; }, kPatience));
        auto* points = archive->findChild<QAbstractItemView*>(QStringLiteral("pointList"));
        ASSERT_NE(points, nullptr);
        const int shown = points->currentIndex().row();
        Click(points->viewport(), points->visualRect(points->model()->index(1, 0)).center());
        EXPECT_EQ(points->currentIndex().row(), shown) << "the window took a click past its message";
        const QString line = ResultLine(flaw);
        Click(flaw->findChild<QWidget*>(QStringLiteral("nextValue")));
        EXPECT_NE(ResultLine(flaw), line) << "another review window is held by the message";
        EXPECT_TRUE(viewerTakesInput()) << "the viewer is held by a review window's message";
        Click(ShownMessage()->buttons().front());
        ASSERT_TRUE(WaitUntil([] { return ShownMessage() == nullptr; }, kPatience));

        // The export wrote into the listed folder, so the list may be listing and recognising it
        // again: the row is taken once the list is filled and takes input.
        CFileListCtrl* list = main->FilePane();
        const QModelIndex broken = ListedRow("broken.tth");
        ASSERT_TRUE(broken.isValid());
        DoubleClick(list->viewport(), list->visualRect(broken).center());
        ASSERT_TRUE(WaitUntil([] { return ShownMessage() != nullptr; }, kPatience));
        const QString before = ResultLine(flaw);
        Click(flaw->findChild<QWidget*>(QStringLiteral("nextValue")));
        EXPECT_NE(ResultLine(flaw), before) << "a review window is held by the message";
        EXPECT_TRUE(viewerTakesInput()) << "the viewer is held by the message";
        Click(ShownMessage()->buttons().front());
        ExitFromMenu();
    });
}

// Whatever the operating program saves opens, with every setting at either end of its range, in
// every family, both unit systems and both editions; bytes that only look like a record (noise of a
// record's size, a record whose settings were overwritten) are refused as damaged.
TEST_F(ViewerApp, RecordsOpenUnlessTheirSettingsCannotBeStored)
{
    enum End { kLow, kHigh, kHighWithRfThresholdsLow };
    std::vector<std::string> saved;
    for (int family = 0; family < 3; ++family)
        for (uint32_t units = 0; units < 2; ++units)
            for (int rFamily = 0; rFamily < 2; ++rFamily)
                for (const End end : {kLow, kHigh, kHighWithRfThresholdsLow}) {
                    pluginui::SimRecordSpec spec;
                    spec.family = family;
                    spec.units = units;
                    spec.rFamily = rFamily;
                    const auto atTheEnd = [end](IModelParts& model) {
                        for (int n = 0; n < 43; ++n) {
                            const auto id = static_cast<ParamId>(n);
                            const CKamselParam* p = model.Params().Param(id);
                            if (p->GetKind() == CKamselParam::kNumeric || p->GetKind() == CKamselParam::kList)
                                model.SetValue(id, end == kLow ? p->GetMin() : p->GetMax());
                        }
                        if (end == kHighWithRfThresholdsLow) {
                            model.SetValue(ParamId::Display, 3);
                            for (ParamId id : {ParamId::aThreshold, ParamId::bThreshold})
                                model.SetValue(id, model.Params().Param(id)->GetMin());
                        }
                    };
                    const std::string name =
                        "r" + std::to_string(saved.size()) + "." + pluginui::RecordExtension(spec);
                    SaveRecord(spec, name, atTheEnd);
                    saved.push_back(name);
                }

    // Noise with a metric unit byte, and a real record whose settings are noise.
    std::mt19937 noise(51);
    const auto randomBytes = [&](size_t n) {
        std::string bytes(n, '\0');
        for (char& c : bytes)
            c = static_cast<char>(noise());
        return bytes;
    };
    std::string random = randomBytes(1578);
    random[2] = 0;
    std::ofstream(records / "noise.tfd", std::ios::binary) << random;
    const fs::path real = SaveRecord(0, "real.tfd");
    std::string record;
    {
        std::ifstream in(real, std::ios::binary);
        record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (size_t n = 0; n < 43; ++n)
        record.replace(12 + 15 * n, 4, randomBytes(4));
    std::ofstream(records / "overwritten.tfd", std::ios::binary) << record;

    RunViewer([&] {
        for (const std::string& name : saved) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(OpenFromList(QString::fromStdString(name)));
            CloseFromMenu(ReviewWindow(QString::fromStdString(name)));
        }
        CFileListCtrl* list = MainWindow()->FilePane();
        for (const char* name : {"noise.tfd", "overwritten.tfd"}) {
            SCOPED_TRACE(name);
            const QAbstractItemModel* m = list->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                if (m->index(r, 0).data().toString() == name) {
                    list->scrollTo(m->index(r, 0));
                    DoubleClick(list->viewport(), list->visualRect(m->index(r, 0)).center());
                }
            }
            ASSERT_TRUE(WaitUntil([] { return ShownMessage() != nullptr; }, kPatience));
            EXPECT_EQ(ShownMessage()->text(), "Stored Data is Partially Damaged!!!");
            EXPECT_EQ(ReviewWindow(name), nullptr);
            Click(ShownMessage()->buttons().front());
            ASSERT_TRUE(WaitUntil([] { return ShownMessage() == nullptr; }, kPatience));
        }
        ExitFromMenu();
    });
}

// The operator's language reaches the review windows, their dialogs and the settings view; with
// TORVO_PAGE_SHOTS set, the pictures of each window in each language are kept there.
TEST_F(ViewerApp, ReviewWindowsSpeakTheOperatorsLanguage)
{
    SaveRecord(0, "flaw.tfd", u"Naht 7");
    SaveArchive(0, "grid.tdl", {{0, 0}, {0, 1}});
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        const bool german = std::string(language) == "Deutsch";
        const std::string suffix = german ? "-de" : "-en";
        QString filter;
        RunViewer([&] {
            Shot(MainWindow(), "viewer-main" + suffix);
            ASSERT_TRUE(OpenFromList("flaw.tfd"));
            QWidget* flaw = ReviewWindow("flaw.tfd");
            Shot(flaw, "viewer-review-flaw" + suffix);
            EXPECT_EQ(MenuItem(flaw, kFileMenu)->text(), german ? "Datei" : "File");
            LookAtSettings(flaw, "viewer-settings-flaw" + suffix);
            WhenShown([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                      [&](QWidget* w) {
                          filter = qobject_cast<QFileDialog*>(w)->nameFilters().value(0);
                          Key(w, Qt::Key_Escape);
                      });
            ASSERT_TRUE(ChooseMenu(flaw, {MenuItem(flaw, kFileMenu), MenuItem(flaw, kFileMenu, kPrintItem)}));
            ASSERT_TRUE(OpenFromList("grid.tdl"));
            Shot(ReviewWindow("grid.tdl"), "viewer-archive" + suffix);
            ExitFromMenu();
        });
        EXPECT_EQ(filter, german ? "PDF-Dokument (*.pdf)" : "PDF Document (*.pdf)");
    }
}

} // namespace
} // namespace viewerapp
