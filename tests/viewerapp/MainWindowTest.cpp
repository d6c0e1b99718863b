// The viewer's main window as main starts it: ending on a signal, its key names and its file list's
// columns in the operator's language.
#include "ViewerAppFixture.h"
#include "platform/Utf.h"

#include "link/JournaledWrite.h"
#include "viewer/ui/CFSTree.h"
#include "viewer/ui/ViewerCommands.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeWidgetItem>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <csignal>

namespace viewerapp
{
namespace
{

using namespace ViewerCommand;

std::string ViewerSetting(const char* name)
{
    return torvo::QtSettingsStore::OpenViewer()->GetString("", name).value_or("<none>");
}

QModelIndex RowOf(CFileListCtrl* list, const QString& fileName)
{
    const QAbstractItemModel* m = list->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == fileName)
            return m->index(r, 0);
    return {};
}

// The list, once it has recognised its rows and takes input again.
CFileListCtrl* ReadyList()
{
    CFileListCtrl* list = MainWindow()->FilePane();
    EXPECT_TRUE(WaitUntil([&] { return list->isEnabled() && list->model()->rowCount() > 0; }, kPatience));
    return list;
}

QList<int> Widths(const CFileListCtrl* list)
{
    return {list->columnWidth(0), list->columnWidth(1), list->columnWidth(2)};
}

// Answers the next message boxes in turn with `answers`, noting their texts in `texts` and, when
// given, in `tooWide` those of boxes wider than the screen.
void AnswerBoxes(QStringList* texts, std::vector<QMessageBox::StandardButton> answers,
                 QStringList* tooWide = nullptr)
{
    if (answers.empty())
        return;
    WhenShown([](QWidget* w) { return IsA(w, "QMessageBox"); },
              [texts, answers, tooWide](QWidget* w) mutable {
                  auto* box = qobject_cast<QMessageBox*>(w);
                  *texts << box->text();
                  if (tooWide && box->frameGeometry().width() > box->screen()->availableGeometry().width())
                      *tooWide << box->text();
                  QAbstractButton* button = box->button(answers.front());
                  answers.erase(answers.begin());
                  AnswerBoxes(texts, answers, tooWide);
                  Click(button ? button : box->buttons().front());
              });
}

// Ctrl+C, the terminal closing or the session ending while a question or a dialog is open: the
// question goes unanswered, the dialog is cancelled, and the viewer ends as File/Exit ends it,
// storing its settings.
TEST_F(ViewerApp, ASignalEndsTheViewerAsExitDoesAlsoFromAnOpenQuestionOrDialog)
{
    const fs::path record = SaveRecord(0, "flaw.tfd");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool question : {true, false}) {
            SCOPED_TRACE(testing::Message() << "signal " << signal << (question ? ", question" : ", dialog"));
            SetViewerSetting("Printer", CVDesk7Dlg::kPdfDestination);
            bool raised = false;
            const int status = RunViewer(
                [&] {
                    CVDesk7Dlg* main = MainWindow();
                    // A choice made in this run, which only the settings written at the end keep.
                    ASSERT_TRUE(ChooseMenu(
                        main, {MenuItem(main, 0), main->PrinterMenu()->menuAction(), main->Action(kWord)}));
                    const auto raiseWhenShown = [&](const char* className) {
                        WhenShown([className](QWidget* w) { return IsA(w, className); },
                                  [&, signal](QWidget*) {
                                      raised = true;
                                      ::raise(signal);
                                  });
                    };
                    if (question) {
                        CFileListCtrl* list = ReadyList();
                        Click(list->viewport(), list->visualRect(RowOf(list, "flaw.tfd")).center());
                        raiseWhenShown("QMessageBox");
                        Key(list, Qt::Key_Delete);
                    } else {
                        ASSERT_TRUE(OpenFromList("flaw.tfd"));
                        QWidget* flaw = ReviewWindow("flaw.tfd");
                        raiseWhenShown("QFileDialog");
                        ChooseMenu(flaw, {MenuItem(flaw, 0), MenuItem(flaw, 0, 0)});
                    }
                },
                true);
            EXPECT_TRUE(raised);
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(fs::exists(record)) << "the question was answered Yes";
            EXPECT_FALSE(fs::exists(records / "flaw.docx")) << "the dialog was answered";
            EXPECT_EQ(ViewerSetting("Printer"), CVDesk7Dlg::kWordDestination);
            EXPECT_EQ(ViewerSetting("Folder"), records.string());
            EXPECT_EQ(MainWindow(), nullptr);
            EXPECT_TRUE(ReviewWindows().empty());
        }
    }
}

// In German the menu bar and the file list's context menu name the keys in German, as Qt's own
// dialogs do.
TEST_F(ViewerApp, KeyNamesOfBothMenusFollowTheLanguage)
{
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        const bool german = std::string(language) == "Deutsch";
        QStringList bar, context;
        RunViewer([&] {
            CVDesk7Dlg* main = MainWindow();
            for (int command : {kOpen, kCut, kCopy, kPaste, kDelete})
                bar << main->Action(command)->shortcut().toString(QKeySequence::NativeText);
            for (QAction* a : main->FilePane()->ContextMenu()->actions())
                if (!a->isSeparator())
                    context << a->text().section(QLatin1Char('\t'), 1);
            ExitFromMenu();
        });
        const QStringList expected = german ? QStringList{"Strg+O", "Strg+X", "Strg+C", "Strg+V", "Entf"}
                                            : QStringList{"Ctrl+O", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Del"};
        EXPECT_EQ(bar, expected);
        EXPECT_EQ(context, expected);
    }
}

// At the start size every heading and the date fit their columns, in both languages; the widths
// the operator drags stay through listings and size changes and come back at the next start.
TEST_F(ViewerApp, ColumnsFitTheirTextsAndKeepTheWidthsTheOperatorSets)
{
    SaveRecord(0, "flaw.tfd");
    fs::create_directories(tmp / "home/Documents/more");
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        RunViewer([&] {
            CFileListCtrl* list = ReadyList();
            QHeaderView* header = list->header();
            const QString date = list->model()->index(0, 2).data().toString();
            ASSERT_FALSE(date.isEmpty());
            EXPECT_GE(list->columnWidth(2), list->fontMetrics().horizontalAdvance(date) + 8)
                << date.toStdString();
            for (int column = 0; column < 3; ++column)
                EXPECT_GE(list->columnWidth(column), header->sectionSizeHint(column)) << column;
            EXPECT_LE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2),
                      list->viewport()->width());
            Shot(MainWindow(), std::string("viewer-columns-") + language);
            ExitFromMenu();
        });
    }

    SetLanguage("English");
    QList<int> set;
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        CFileListCtrl* list = ReadyList();
        const QList<int> before = Widths(list);
        // The operator drags the border between Name and Type to the right.
        QWidget* header = list->header()->viewport();
        const QPoint border(list->header()->sectionViewportPosition(1), list->header()->height() / 2);
        QTest::mousePress(HandleOf(header), Qt::LeftButton, {}, header->mapTo(main, border));
        for (int dx = 10; dx <= 40; dx += 10)
            QTest::mouseMove(HandleOf(header), header->mapTo(main, border + QPoint(dx, 0)));
        QTest::mouseRelease(HandleOf(header), Qt::LeftButton, {},
                            header->mapTo(main, border + QPoint(40, 0)));
        ASSERT_EQ(list->columnWidth(0), before[0] + 40);
        set = Widths(list);
        main->Tree()->SelectPath(QString::fromStdString((tmp / "home/Documents/more").string()));
        main->Tree()->SelectPath(QString::fromStdString(records.string()));
        ReadyList();
        main->resize(900, 650);
        EXPECT_TRUE(WaitUntil([&] { return list->viewport()->width() > 600; }, kPatience));
        EXPECT_EQ(Widths(list), set);
        ExitFromMenu();
    });
    EXPECT_EQ(ViewerSetting("ColumnWidths"),
              QStringLiteral("%1,%2,%3").arg(set.value(0)).arg(set.value(1)).arg(set.value(2)).toStdString());
    RunViewer([&] {
        EXPECT_EQ(Widths(ReadyList()), set);
        ExitFromMenu();
    });

    // Stored widths that make no sense leave the defaults.
    for (const char* bad : {"10,20", "a,b,c", "100,100,99999", "100,-5,100", ""}) {
        SetViewerSetting("ColumnWidths", bad);
        RunViewer([&] {
            EXPECT_TRUE(MainWindow()->FilePane()->UserColumnWidths().isEmpty()) << bad;
            ExitFromMenu();
        });
    }
}

// Files coming and going in the folder shown list it again; the operator's choice stays: the
// selected files that are still there, the current one and the scroll position. Another folder
// starts at its first row.
TEST_F(ViewerApp, ListingTheFolderAgainKeepsTheOperatorsChoice)
{
    const fs::path first = SaveRecord(0, "r00.tfd");
    for (int i = 1; i < 60; ++i)
        fs::copy_file(first, records / QString::asprintf("r%02d.tfd", i).toStdString());
    fs::create_directories(tmp / "home/Documents/other");
    fs::copy_file(first, tmp / "home/Documents/other/o.tfd");
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        CFileListCtrl* list = ReadyList();
        const auto click = [&](const char* name, Qt::KeyboardModifiers modifiers) {
            const QModelIndex row = RowOf(list, name);
            list->scrollTo(row);
            QTest::mouseClick(HandleOf(list), Qt::LeftButton, modifiers,
                              list->viewport()->mapTo(main, list->visualRect(row).center()));
        };
        click("r40.tfd", {});
        click("r44.tfd", Qt::ControlModifier);
        click("r42.tfd", Qt::ControlModifier);
        click("r42.tfd", Qt::ControlModifier); // chosen and left again: current, not selected
        const QString r40 = QString::fromStdString((records / "r40.tfd").string());
        const QString r42 = QString::fromStdString((records / "r42.tfd").string());
        const QString r44 = QString::fromStdString((records / "r44.tfd").string());
        ASSERT_EQ(list->SelectedPaths(), QStringList({r40, r44}));
        const int scroll = list->verticalScrollBar()->value();
        ASSERT_GT(scroll, 0);

        const auto relisted = [&](const std::function<void()>& change) {
            const int listings = list->Listings();
            change();
            return WaitUntil([&] { return list->Listings() > listings && list->isEnabled(); }, kPatience);
        };
        // A file comes (a paste from a file manager, say), then one of the selected goes.
        ASSERT_TRUE(relisted([&] { fs::copy_file(first, records / "r41b.tfd"); }));
        EXPECT_EQ(list->SelectedPaths(), QStringList({r40, r44}));
        EXPECT_EQ(list->model()->index(list->currentIndex().row(), 0).data().toString(), "r42.tfd");
        EXPECT_EQ(list->verticalScrollBar()->value(), scroll);
        ASSERT_TRUE(relisted([&] { fs::remove(records / "r40.tfd"); }));
        EXPECT_EQ(list->SelectedPaths(), QStringList({r44}));
        EXPECT_EQ(list->verticalScrollBar()->value(), scroll);

        main->Tree()->SelectPath(QString::fromStdString((tmp / "home/Documents/other").string()));
        ASSERT_TRUE(WaitUntil([&] { return list->CurrentFolder().endsWith("other") && list->isEnabled(); },
                              kPatience));
        main->Tree()->SelectPath(QString::fromStdString(records.string()));
        ASSERT_TRUE(WaitUntil(
            [&] {
                return list->CurrentFolder() == QString::fromStdString(records.string()) && list->isEnabled();
            },
            kPatience));
        EXPECT_EQ(list->SelectedPaths(),
                  QStringList({QString::fromStdString((records / "r00.tfd").string())}));
        EXPECT_EQ(list->verticalScrollBar()->value(), 0);
        ExitFromMenu();
    });
}

// Names with umlauts sort among their letters, in both directions.
TEST_F(ViewerApp, NamesSortByTheLettersOfTheLocale)
{
    const fs::path first = SaveRecord(0, "zebra.tfd");
    const std::vector<QString> names = {"apfel.tfd", "\u00E4pfel.tfd", "\u00C4rger.tfd", "zebra.tfd"};
    for (const QString& name : names)
        if (name != "zebra.tfd")
            fs::copy_file(first, records / name.toStdString());
    RunViewer([&] {
        CFileListCtrl* list = ReadyList();
        const auto shown = [&] {
            std::vector<QString> rows;
            for (int r = 0; r < list->model()->rowCount(); ++r)
                rows.push_back(list->model()->index(r, 0).data().toString());
            return rows;
        };
        EXPECT_EQ(shown(), names);
        QHeaderView* header = list->header();
        Click(header->viewport(), QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        EXPECT_TRUE(WaitUntil([&] { return shown().front() == "zebra.tfd"; }, kPatience));
        EXPECT_EQ(shown(), std::vector<QString>(names.rbegin(), names.rend()));
        ExitFromMenu();
    });
}

// Moving PC files to the trash asks, and says what failed, in the operator's language.
TEST_F(ViewerApp, TrashQuestionsAndFailuresSpeakTheOperatorsLanguage)
{
    SaveRecord(0, "a.tfd");
    SaveRecord(0, "b.tfd");
    const struct {
        const char* language;
        QString one, two, failed, gone;
    } cases[] = {{"English", "Move \"a.tfd\" to the trash?", "Move these 2 files to the trash?",
                  "These files could not be moved to the trash:", " (no such file or folder)"},
                 {"Deutsch", "„a.tfd“ in den Papierkorb verschieben?",
                  "Diese 2 Dateien in den Papierkorb verschieben?",
                  "Diese Dateien konnten nicht in den Papierkorb verschoben werden:",
                  " (Datei oder Ordner nicht vorhanden)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SetLanguage(c.language);
        RunViewer([&] {
            CFileListCtrl* list = ReadyList();
            // Deletes the selection, answering the question with `answer`: the texts of the boxes shown.
            const auto remove = [&](QMessageBox::StandardButton answer) {
                QStringList texts;
                const bool yes = answer == QMessageBox::Yes;
                AnswerBoxes(&texts, yes ? std::vector{answer, QMessageBox::Ok} : std::vector{answer});
                Key(list, Qt::Key_Delete);
                WaitUntil([&] { return texts.size() == (yes ? 2 : 1); }, kPatience);
                return texts;
            };
            Click(list->viewport(), list->visualRect(RowOf(list, "a.tfd")).center());
            EXPECT_EQ(remove(QMessageBox::No), QStringList{c.one});
            QTest::mouseClick(
                HandleOf(list), Qt::LeftButton, Qt::ShiftModifier,
                list->viewport()->mapTo(MainWindow(), list->visualRect(RowOf(list, "b.tfd")).center()));
            EXPECT_EQ(remove(QMessageBox::No), QStringList{c.two});
            {
                // A data folder that cannot be made holds no trash.
                const torvo::test::ScopedEnv noData("XDG_DATA_HOME", (tmp / "a.tfd.data").string());
                std::ofstream(tmp / "a.tfd.data") << "a file";
                const QStringList texts = remove(QMessageBox::Yes);
                ASSERT_EQ(texts.size(), 2);
                EXPECT_TRUE(texts[1].startsWith(c.failed + "\n")) << texts[1].toStdString();
                EXPECT_TRUE(fs::exists(records / "a.tfd"));
            }
            // A file that went behind the viewer's back: why, in the operator's words.
            ASSERT_TRUE(
                WaitUntil([&] { return list->isEnabled() && RowOf(list, "b.tfd").isValid(); }, kPatience));
            Click(list->viewport(), list->visualRect(RowOf(list, "b.tfd")).center());
            list->StopFolderWatch();
            const fs::path b = records / "b.tfd";
            fs::copy_file(b, tmp / "b.tfd");
            fs::remove(b);
            const QStringList gone = remove(QMessageBox::Yes);
            ASSERT_EQ(gone.size(), 2);
            EXPECT_EQ(QString(gone[1]).remove('\n'), c.failed + QString::fromStdString(b.string()) + c.gone);
            fs::rename(tmp / "b.tfd", b);
            ExitFromMenu();
        });
    }
}

// Why a file was not pasted, in the operator's language: the common reasons are texts of the
// language file, not the system's English words. Pasted from the clipboard into a folder so deep
// that the file's name does not fit into it.
TEST_F(ViewerApp, WhyAFileWasNotPastedSpeaksTheOperatorsLanguage)
{
    fs::path deep = tmp / "home/Documents";
    while (deep.string().size() < PATH_MAX - 250)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    fs::rename(SaveRecord(0, "a.tfd"), deep / "a.tfd");
    SetViewerSetting("Folder", deep.string());
    fs::create_directories(tmp / "elsewhere");
    const fs::path longName = tmp / "elsewhere" / (std::string(250, 'n') + ".tfd");
    std::ofstream(longName) << "record";
    const struct {
        const char* language;
        QString why;
    } cases[] = {{"English", ": cannot be created (the name is too long)"},
                 {"Deutsch", ": kann nicht angelegt werden (der Name ist zu lang)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SetLanguage(c.language);
        RunViewer([&] {
            CFileListCtrl* list = ReadyList();
            ASSERT_EQ(list->CurrentFolder(), QString::fromStdString(deep.string()));
            auto* files = new QMimeData;
            files->setData("text/uri-list", QByteArray::fromStdString("file://" + longName.string()));
            QGuiApplication::clipboard()->setMimeData(files);
            QStringList texts;
            AnswerBoxes(&texts, {QMessageBox::Ok});
            Key(list, Qt::Key_V, Qt::ControlModifier);
            ASSERT_TRUE(WaitUntil([&] { return texts.size() == 1; }, kPatience)) << "nothing was said";
            // The box breaks long words into lines of its own.
            EXPECT_EQ(QString(texts[0]).remove('\n'),
                      QString::fromStdString((deep / longName.filename()).string()) + c.why);
            ExitFromMenu();
        });
    }
}

// A file whose name is as long as a name may be, with umlauts, is pasted, pasted over again when
// the operator says so, and moved to the trash; the questions that name it wrap the name instead
// of growing wider than the screen, and no temporary file is left beside it.
TEST_F(ViewerApp, TheLongestNameWithUmlautsIsPastedAndAskedAboutWithinTheScreen)
{
    std::string name = "Pr\u00FCfbericht_Schwei\u00DFnaht_Beh\u00E4lter_";
    while (name.size() < 249)
        name += "\u00E4";
    name.append(251 - name.size(), 'x');
    name += ".tfd";
    ASSERT_EQ(name.size(), size_t(NAME_MAX));
    const fs::path first = SaveRecord(0, "a.tfd");
    const fs::path second = SaveRecord(0, "b.tfd", u"second");
    fs::create_directories(tmp / "elsewhere");
    const fs::path source = tmp / "elsewhere" / name;
    fs::copy_file(first, source);
    const QString shown = QString::fromStdString(name);
    SetLanguage("Deutsch");
    RunViewer([&] {
        CFileListCtrl* list = ReadyList();
        const auto paste = [&] {
            auto* files = new QMimeData;
            files->setData("text/uri-list",
                           QUrl::fromLocalFile(QString::fromStdString(source.string())).toEncoded());
            QGuiApplication::clipboard()->setMimeData(files);
            Key(list, Qt::Key_V, Qt::ControlModifier);
        };
        paste(); // a message about a failure would stop the script here until the test times out
        ASSERT_TRUE(WaitUntil([&] { return RowOf(list, shown).isValid(); }, kPatience));
        EXPECT_EQ(torvo::test::TempDir::Read(records / name), torvo::test::TempDir::Read(first));
        WaitUntil([&] { return list->isEnabled(); }, kPatience);

        fs::copy_file(second, source, fs::copy_options::overwrite_existing);
        QStringList texts, tooWide;
        AnswerBoxes(&texts, {QMessageBox::Yes}, &tooWide);
        paste();
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 1; }, kPatience)) << "nothing was asked";
        EXPECT_EQ(QString(texts[0]).remove('\n'),
                  "Die Datei \u201E" + shown + "\u201C ist hier bereits vorhanden.Soll sie ersetzt werden?");
        EXPECT_EQ(torvo::test::TempDir::Read(records / name), torvo::test::TempDir::Read(second));

        ASSERT_TRUE(WaitUntil([&] { return list->isEnabled() && RowOf(list, shown).isValid(); }, kPatience));
        list->scrollTo(RowOf(list, shown));
        Click(list->viewport(), list->visualRect(RowOf(list, shown)).center());
        AnswerBoxes(&texts, {QMessageBox::Yes}, &tooWide);
        Key(list, Qt::Key_Delete);
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 2; }, kPatience)) << "nothing was asked";
        EXPECT_EQ(QString(texts[1]).remove('\n'), "\u201E" + shown + "\u201C in den Papierkorb verschieben?");
        EXPECT_TRUE(tooWide.isEmpty()) << tooWide.join("\n\n").toStdString();
        // Taken to the trash (not retried for ever), and gone from the list.
        EXPECT_TRUE(WaitUntil([&] { return list->isEnabled() && !RowOf(list, shown).isValid(); }, kPatience));
        ExitFromMenu();
    });
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(records))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.tfd", "b.tfd"})) << "a temporary file was left";
    ASSERT_TRUE(fs::is_directory(tmp / "data/Trash/files"));
    for (const auto& e : fs::directory_iterator(tmp / "data/Trash/files"))
        EXPECT_EQ(torvo::test::TempDir::Read(e.path()), torvo::test::TempDir::Read(second));
}

// What the operator does before the plug-in is loaded and the saved folder shown, right after
// the first paint, finds both: a paste from the Edit menu goes into the saved folder, a folder
// chosen in the tree lists its records and stays chosen, and ending the viewer keeps the saved
// folder. Each script begins before the viewer has turned its loop once.
TEST_F(ViewerApp, WhatIsDoneBeforeTheStartIsFinishedFindsThePlugInAndTheSavedFolder)
{
    SaveRecord(0, "a.tfd");
    const fs::path documents = tmp / "home/Documents";
    fs::copy_file(records / "a.tfd", documents / "o.tfd");
    fs::create_directories(tmp / "elsewhere");
    fs::copy_file(records / "a.tfd", tmp / "elsewhere/b.tfd");
    const auto early = [] {
        CVDesk7Dlg* main = MainWindow();
        EXPECT_FALSE(main->Started()) << "the start was finished before the operator did anything";
        return main;
    };

    RunViewer([&] {
        CVDesk7Dlg* main = early();
        auto* files = new QMimeData;
        files->setData("text/uri-list",
                       QByteArray::fromStdString("file://" + (tmp / "elsewhere/b.tfd").string()));
        QGuiApplication::clipboard()->setMimeData(files);
        CFileListCtrl* list = main->FilePane();
        QMenuBar* bar = main->MenuBar();
        QMenu* edit = MenuItem(main, 1)->menu();
        Click(bar, bar->actionGeometry(MenuItem(main, 1)).center());
        EXPECT_TRUE(main->Started()) << "the Edit menu was opened before the folder was listed";
        ASSERT_TRUE(WaitUntil([&] { return edit->isVisible(); }, kPatience));
        QAction* paste = main->Action(kPaste);
        ASSERT_TRUE(paste->isEnabled());
        QTest::mouseClick(edit->windowHandle(), Qt::LeftButton, {}, edit->actionGeometry(paste).center());
        EXPECT_TRUE(fs::exists(records / "b.tfd"));
        EXPECT_TRUE(WaitUntil([&] { return RowOf(list, "b.tfd").isValid(); }, kPatience));
        ExitFromMenu();
    });

    RunViewer([&] {
        CFSTree* tree = early()->Tree();
        QTreeWidgetItem* item = tree->FindItemByPath(QString::fromStdString(documents.string()), false);
        ASSERT_NE(item, nullptr) << "the home folder is not open";
        Click(tree->viewport(), tree->visualItemRect(item).center());
        CFileListCtrl* list = ReadyList();
        EXPECT_TRUE(RowOf(list, "o.tfd").isValid());
        EXPECT_EQ(tree->SelectedPath(), QString::fromStdString(documents.string()));
        ExitFromMenu();
    });
    EXPECT_EQ(ViewerSetting("Folder"), documents.string());

    SetViewerSetting("Folder", records.string());
    RunViewer([&] { early(); }); // ended at once
    EXPECT_EQ(ViewerSetting("Folder"), records.string());
}

// A record or archive that cannot be read says so in a message that stays in front of the main
// window until it is answered; then the main window comes forward.
TEST_F(ViewerApp, WhyARecordDidNotOpenStaysInFrontUntilAnswered)
{
    const auto writeHead = [&](const fs::path& from, const char* name, size_t bytes) {
        std::ifstream in(from, std::ios::binary);
        std::string head(bytes, '\0');
        in.read(head.data(), static_cast<std::streamsize>(bytes));
        std::ofstream(records / name, std::ios::binary) << head;
        fs::remove(from);
    };
    writeHead(SaveArchive(0, "whole.tdl", {{0, 0}, {0, 1}}), "broken.tdl", 500);
    writeHead(SaveRecord(0, "whole.tfd"), "short.tfd", 700);
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        for (const char* name : {"broken.tdl", "short.tfd"}) {
            SCOPED_TRACE(name);
            CFileListCtrl* list = ReadyList();
            const QModelIndex row = RowOf(list, name);
            ASSERT_TRUE(row.isValid());
            DoubleClick(list->viewport(), list->visualRect(row).center());
            QMessageBox* box = nullptr;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (w->isVisible() && (box = qobject_cast<QMessageBox*>(w)))
                            return true;
                    return false;
                },
                kPatience));
            QTest::qWait(300); // whatever the failed open queued has happened
            EXPECT_EQ(QApplication::activeWindow(), box) << "the main window came over the message";
            Click(box->buttons().front());
            EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == main; }, kPatience));
        }
        EXPECT_TRUE(ReviewWindows().empty());
        ExitFromMenu();
    });
}

// A record whose name is not UTF-8 is listed, each byte that is no character shown as U+FFFD, and
// opens from its own bytes; beside it, a name of those characters themselves stays apart.
TEST_F(ViewerApp, ARecordWhoseNameIsNotUtf8IsListedAndOpens)
{
    fs::rename(SaveRecord(0, "flaw.tfd"), records / "\xff\xfe\xc3(bad.tfd");
    SaveRecord(1, "\xef\xbf\xbd(bad.tfd");
    RunViewer([&] {
        const QString shown = QStringLiteral("\uFFFD\uFFFD\uFFFD(bad.tfd");
        ASSERT_TRUE(OpenFromList(shown));
        EXPECT_FALSE(ResultLine(ReviewWindow(shown)).isEmpty());
        ASSERT_TRUE(OpenFromList(QStringLiteral("\uFFFD(bad.tfd")));
        EXPECT_EQ(ReviewWindows().size(), 2u);
        ExitFromMenu();
    });
}

// A folder whose name is not UTF-8 is in the tree, each byte that is no character shown as U+FFFD:
// it opens from its own bytes, its records are listed and open, and the next start shows it again.
TEST_F(ViewerApp, AFolderWhoseNameIsNotUtf8IsInTheTreeAndItsRecordsOpen)
{
    const fs::path odd = tmp / "home" /
                         "zz\xff"
                         "dir";
    fs::create_directories(odd);
    fs::rename(SaveRecord(0, "flaw.tfd"), odd / "flaw.tfd");
    RunViewer([&] {
        CFSTree* tree = MainWindow()->Tree();
        QTreeWidgetItem* home = tree->FindItemByPath(QString::fromStdString((tmp / "home").string()), false);
        ASSERT_NE(home, nullptr);
        tree->scrollToItem(home);
        Click(tree->viewport(), tree->visualItemRect(home).center());
        if (!home->isExpanded())
            Key(tree, Qt::Key_Right);
        QTreeWidgetItem* folder = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (int i = 0; i < home->childCount() && !folder; ++i)
                    if (home->child(i)->text(0) == QStringLiteral("zz\uFFFDdir"))
                        folder = home->child(i);
                return folder != nullptr;
            },
            kPatience))
            << "the folder is not in the tree";
        tree->scrollToItem(folder);
        Click(tree->viewport(), tree->visualItemRect(folder).center());
        ASSERT_TRUE(OpenFromList(QStringLiteral("flaw.tfd")));
        EXPECT_FALSE(ResultLine(ReviewWindow(QStringLiteral("flaw.tfd"))).isEmpty());
        ExitFromMenu();
    });
    EXPECT_EQ(ViewerSetting("Folder"), odd.string());
    RunViewer([&] {
        EXPECT_TRUE(ListedRow(QStringLiteral("flaw.tfd")).isValid());
        EXPECT_EQ(MainWindow()->Tree()->SelectedPath().toStdU16String(),
                  torvo::FileNameToUtf16(odd.string()));
        ExitFromMenu();
    });
}

// Ended while it shows the instrument, the viewer keeps the last PC folder it showed for the next
// start.
TEST_F(ViewerApp, TheLastPcFolderIsKeptWhenTheViewerEndsOnTheInstrument)
{
    AttachInstrument();
    fs::create_directories(tmp / "home/Documents/other");
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        ASSERT_TRUE(WaitUntil([&] { return main->Tree()->InstrumentSelected(); }, kPatience));
        ExitFromMenu();
    });
    EXPECT_EQ(ViewerSetting("Folder"), records.string());
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        CFSTree* tree = main->Tree();
        ASSERT_TRUE(tree->SelectPath(QString::fromStdString((tmp / "home/Documents/other").string())));
        ASSERT_NE(tree->InstrumentItem(), nullptr);
        const QRect row = tree->visualItemRect(tree->InstrumentItem());
        Click(tree->viewport(), row.center());
        ASSERT_TRUE(WaitUntil([&] { return tree->InstrumentSelected(); }, kPatience));
        ExitFromMenu();
    });
    EXPECT_EQ(ViewerSetting("Folder"), (tmp / "home/Documents/other").string());
}

// A report or document that no program on this computer opens is named in a message, in the
// operator's language.
TEST_F(ViewerApp, ADocumentThatNoProgramOpensIsSaidSo)
{
    for (const char* name : {"report.pdf", "report.doc", "report.docx"})
        std::ofstream(records / name) << "a document";
    const torvo::test::ScopedEnv noProgram("TORVO_TEST_OPEN_FAILS", "1");
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        RunViewer([&] {
            CFileListCtrl* list = ReadyList();
            for (const char* name : {"report.pdf", "report.doc", "report.docx"}) {
                SCOPED_TRACE(name);
                QStringList texts;
                AnswerBoxes(&texts, {QMessageBox::Ok});
                DoubleClick(list->viewport(), list->visualRect(RowOf(list, name)).center());
                EXPECT_TRUE(WaitUntil([&] { return !texts.isEmpty(); }, kPatience)) << "nothing was said";
                // Root hands nothing to the desktop at all: it says where the file is.
                const bool german = std::string(language) == "Deutsch";
                const QString expected = ::geteuid() == 0
                                             ? (german ? "Der Viewer läuft als root und startet kein "
                                                         "Programm des Desktops. Die Datei ist\n"
                                                       : "The viewer runs as root and starts no program of "
                                                         "the desktop. The file is\n")
                                         : german ? "Kein Programm auf diesem Computer öffnet die Datei:\n"
                                                  : "No program on this computer opens the file:\n";
                EXPECT_EQ(texts.value(0), expected + QString::fromStdString((records / name).string()));
            }
            ExitFromMenu();
        });
    }
}

// A folder of the tree that cannot be read any more opens empty: no stand-in child shows.
TEST_F(ViewerApp, AFolderThatCannotBeReadOpensWithoutChildren)
{
    fs::create_directories(tmp / "home/Documents/gone/inner");
    RunViewer([&] {
        CFSTree* tree = MainWindow()->Tree();
        QTreeWidgetItem* documents =
            tree->FindItemByPath(QString::fromStdString((tmp / "home/Documents").string()), true);
        ASSERT_NE(documents, nullptr);
        documents->setExpanded(true);
        QTreeWidgetItem* gone =
            tree->FindItemByPath(QString::fromStdString((tmp / "home/Documents/gone").string()), true);
        ASSERT_NE(gone, nullptr);
        ASSERT_EQ(gone->childCount(), 1); // the stand-in that offers to open it
        fs::remove_all(tmp / "home/Documents/gone");
        tree->scrollToItem(gone);
        const QRect row = tree->visualItemRect(gone);
        // The branch's expander, left of the item's text.
        Click(tree->viewport(), QPoint(row.left() - tree->indentation() / 2, row.center().y()));
        WaitUntil([&] { return gone->isExpanded(); }, 2000);
        QStringList children;
        for (int i = 0; i < gone->childCount(); ++i)
            children << gone->child(i)->text(0);
        EXPECT_TRUE(children.isEmpty()) << children.join(", ").toStdString();
        ExitFromMenu();
    });
}

// Files and folders that went behind the viewer's back are named when they are asked for, and the
// list and the tree follow: a PC file opened just after it went, an instrument file deleted by
// another program, copies of instrument files pasted after the instrument went, the folder shown.
TEST_F(ViewerApp, WhatWentBehindTheViewersBackIsNamedAndTheListsFollow)
{
    const fs::path record = SaveRecord(0, "a.tfd");
    fs::copy_file(record, records / "b.tfd");
    fs::create_directories(instrumentFiles);
    fs::copy_file(record, instrumentFiles / "TFD_0001.tfd");
    fs::copy_file(record, instrumentFiles / "TFD_0002.tfd");
    fs::create_directories(records / "sub/inner");
    fs::copy_file(record, records / "sub/c.tfd");
    AttachInstrument();
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        CFSTree* tree = main->Tree();
        CFileListCtrl* list = main->FilePane();
        QStringList texts;
        const auto click = [&](const char* name) {
            const QModelIndex row = RowOf(list, name);
            ASSERT_TRUE(row.isValid()) << name;
            Click(list->viewport(), list->visualRect(row).center());
        };

        // On the instrument (shown first): one file deleted by another program, then opened.
        ASSERT_TRUE(WaitUntil([&] { return tree->InstrumentSelected(); }, kPatience));
        ReadyList();
        ASSERT_TRUE(DeleteOnInstrument("TFD_0002.tfd"));
        AnswerBoxes(&texts, {QMessageBox::Ok});
        click("TFD_0002.tfd");
        Key(list, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 1; }, kPatience)) << "nothing was said";
        EXPECT_EQ(texts[0],
                  "The file TFD_0002.tfd is no longer on the instrument. Its files are listed again.");
        EXPECT_TRUE(WaitUntil([&] { return list->isEnabled() && !RowOf(list, "TFD_0002.tfd").isValid(); },
                              kPatience));
        EXPECT_TRUE(ReviewWindows().empty());

        // Copied from the instrument, which then goes: the paste says why nothing comes.
        click("TFD_0001.tfd");
        Key(list, Qt::Key_C, Qt::ControlModifier);
        DetachInstrument();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return !tree->InstrumentSelected() &&
                       list->CurrentFolder() == QString::fromStdString(records.string());
            },
            kPatience));
        ReadyList();
        EXPECT_TRUE(main->Action(kPaste)->isEnabled());
        AnswerBoxes(&texts, {QMessageBox::Ok});
        Key(list, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 2; }, kPatience)) << "nothing was said";
        EXPECT_EQ(texts[1], "These files were not pasted because the instrument they were copied from is no "
                            "longer attached:\nTFD_0001.tfd");

        // A PC file that goes just before Ctrl+O, before the folder's watch has seen it go.
        click("b.tfd");
        list->StopFolderWatch();
        fs::remove(records / "b.tfd");
        AnswerBoxes(&texts, {QMessageBox::Ok});
        Key(list, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 3; }, kPatience)) << "nothing was said";
        EXPECT_EQ(texts[2], "The file " + QString::fromStdString((records / "b.tfd").string()) +
                                " is no longer there. The folder is listed again.");
        EXPECT_TRUE(
            WaitUntil([&] { return list->isEnabled() && !RowOf(list, "b.tfd").isValid(); }, kPatience));
        EXPECT_TRUE(RowOf(list, "a.tfd").isValid());
        EXPECT_TRUE(ReviewWindows().empty());

        // The folder shown goes: the nearest folder that is there is shown, in the tree as well.
        const QString sub = QString::fromStdString((records / "sub").string());
        ASSERT_TRUE(tree->SelectPath(sub));
        ASSERT_TRUE(WaitUntil([&] { return list->CurrentFolder() == sub && list->isEnabled(); }, kPatience));
        AnswerBoxes(&texts, {QMessageBox::Ok});
        fs::remove_all(records / "sub");
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 4; }, kPatience)) << "nothing was said";
        EXPECT_EQ(texts[3],
                  "The folder " + sub + " is no longer there. The nearest folder that is there is shown.");
        EXPECT_EQ(tree->SelectedPath(), QString::fromStdString(records.string()));
        EXPECT_EQ(list->CurrentFolder(), QString::fromStdString(records.string()));
        EXPECT_EQ(tree->FindItemByPath(sub, false), nullptr) << "the tree still shows the folder";
        EXPECT_TRUE(RowOf(list, "a.tfd").isValid());
        ExitFromMenu();
    });
}

// An instrument that cannot hand a file over whole (the link fails while the file is read) still
// holds it: opening it says so, never that it is gone, a delete that fails names it and why, and the
// list still shows it.
TEST_F(ViewerApp, AFileTheInstrumentCannotHandOverIsNotCalledGoneAndItsFailedDeleteIsNamed)
{
    const fs::path record = SaveRecord(0, "a.tfd");
    fs::create_directories(instrumentFiles);
    fs::copy_file(record, instrumentFiles / "TFD_0001.tfd");
    // Every file's first data chunk fails; the files are listed by name pattern, without catalogues.
    std::ofstream(tmp / "faults.conf") << "fault = chunk command=0xA0 sub=0xA6 count=0 value=1\n";
    AttachInstrument(
        {"--firmware", "316", "--config", QString::fromStdString((tmp / "faults.conf").string())});
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        CFileListCtrl* list = main->FilePane();
        ASSERT_TRUE(WaitUntil([&] { return main->Tree()->InstrumentSelected(); }, kPatience));
        ReadyList();
        ASSERT_TRUE(RowOf(list, "TFD_0001.tfd").isValid());
        Click(list->viewport(), list->visualRect(RowOf(list, "TFD_0001.tfd")).center());
        QStringList texts;
        AnswerBoxes(&texts, {QMessageBox::Ok});
        Key(list, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 1; }, kPatience)) << "nothing was said";
        EXPECT_EQ(texts[0], "The file TFD_0001.tfd could not be read from the instrument; it is still there. "
                            "Check the connection and try again.");
        EXPECT_TRUE(ReviewWindows().empty());

        AnswerBoxes(&texts, {QMessageBox::Yes, QMessageBox::Ok});
        Key(list, Qt::Key_Delete);
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 3; }, kPatience))
            << texts.join(" | ").toStdString();
        EXPECT_EQ(texts[2], "These files could not be deleted from the instrument:\n"
                            "TFD_0001.tfd: it is still on the instrument");
        EXPECT_TRUE(fs::exists(instrumentFiles / "TFD_0001.tfd"));
        EXPECT_TRUE(
            WaitUntil([&] { return list->isEnabled() && RowOf(list, "TFD_0001.tfd").isValid(); }, kPatience));
        ExitFromMenu();
    });
}

// A record on the instrument larger than any record can be (a sparse 20 GiB file) is refused as
// too large, not blamed on the connection, and the record beside it still opens.
TEST_F(ViewerApp, AnInstrumentFileLargerThanAnyRecordIsRefusedAsTooLarge)
{
    const fs::path record = SaveRecord(0, "a.tfd");
    fs::create_directories(instrumentFiles);
    fs::copy_file(record, instrumentFiles / "TFD_0001.tfd");
    std::ofstream(instrumentFiles / "TFD_0002.tfd") << "x";
    fs::resize_file(instrumentFiles / "TFD_0002.tfd", uintmax_t(20) << 30);
    AttachInstrument({"--firmware", "316"});
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        CFileListCtrl* list = main->FilePane();
        ASSERT_TRUE(WaitUntil([&] { return main->Tree()->InstrumentSelected(); }, kPatience));
        ReadyList();
        ASSERT_TRUE(RowOf(list, "TFD_0002.tfd").isValid());
        Click(list->viewport(), list->visualRect(RowOf(list, "TFD_0002.tfd")).center());
        QStringList texts;
        AnswerBoxes(&texts, {QMessageBox::Ok});
        Key(list, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 1; }, kPatience)) << "nothing was said";
        EXPECT_EQ(texts[0],
                  "The file TFD_0002.tfd is larger than a record can be (8 MB) and was not read; it "
                  "is still on the instrument.");
        EXPECT_TRUE(ReviewWindows().empty());

        Click(list->viewport(), list->visualRect(RowOf(list, "TFD_0001.tfd")).center());
        Key(list, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return ReviewWindows().size() == 1; }, kPatience));
        EXPECT_EQ(texts.size(), 1);
        ExitFromMenu();
    });
}

// A record that a save left half done (its journal whole, the file cut short) is never listed, by
// an instrument that keeps no catalogues as by one whose catalogue is missing; the record beside
// it is, and the cut file is left to the program that finishes it.
TEST_F(ViewerApp, ARecordASaveLeftHalfDoneIsNotListed)
{
    const fs::path record = SaveRecord(0, "a.tfd");
    std::ifstream in(record, std::ios::binary);
    const std::vector<char> whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(whole.size(), 800u);
    fs::create_directories(instrumentFiles);
    fs::copy_file(record, instrumentFiles / "TFD_0001.tfd");
    std::ofstream(instrumentFiles / "TFD_0003.tfd", std::ios::binary).write(whole.data(), 800);
    const std::vector<uint8_t> journal = JournaledWrite::JournalOf(
        "TFD_0003.tfd", {}, reinterpret_cast<const uint8_t*>(whole.data()), int32_t(whole.size()));
    std::ofstream(instrumentFiles / JournaledWrite::kJournalFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(journal.data()), std::streamsize(journal.size()));
    for (const char* firmware : {"300", "320"}) {
        SCOPED_TRACE(firmware);
        AttachInstrument({"--firmware", firmware});
        RunViewer([&] {
            CVDesk7Dlg* main = MainWindow();
            ASSERT_TRUE(WaitUntil([&] { return main->Tree()->InstrumentSelected(); }, kPatience));
            CFileListCtrl* list = ReadyList();
            EXPECT_TRUE(RowOf(list, "TFD_0001.tfd").isValid());
            EXPECT_FALSE(RowOf(list, "TFD_0003.tfd").isValid());
            ExitFromMenu();
        });
        DetachInstrument();
        EXPECT_EQ(fs::file_size(instrumentFiles / "TFD_0003.tfd"), 800u);
    }
}

// The same for a new record that goes with its list: the record cut short is not listed, and the
// list it would have gone into still shows the records it holds.
TEST_F(ViewerApp, ANewRecordCutShortWithItsListWaitingIsNotListedAndTheListStays)
{
    const fs::path record = SaveRecord(0, "a.tfd");
    std::ifstream in(record, std::ios::binary);
    const std::vector<char> whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(whole.size(), 800u);
    fs::create_directories(instrumentFiles);
    fs::copy_file(record, instrumentFiles / "TFD_0001.tfd");
    const std::string held = "TFD_0001.TFD\n", withNew = "TFD_0001.TFD\nTFD_0003.TFD\n";
    std::ofstream(instrumentFiles / "TFD_LIST.IND", std::ios::binary) << held;
    std::ofstream(instrumentFiles / "TFD_0003.tfd", std::ios::binary).write(whole.data(), 800);
    using JournaledFiles::Content;
    using JournaledFiles::Entry;
    const auto bytes = [](const auto& v) { return reinterpret_cast<const uint8_t*>(v.data()); };
    const std::vector<uint8_t> journal = JournaledWrite::JournalOf(
        JournaledWrite::Kind::Listed,
        {Entry::Of("TFD_0003.tfd", {}, bytes(whole), whole.size(), InstrumentPacket::kChunk),
         Entry::Of("TFD_LIST.IND", Content::Of(bytes(held), held.size()), bytes(withNew), withNew.size(),
                   0)});
    std::ofstream(instrumentFiles / JournaledWrite::kStagingFile, std::ios::binary) << withNew;
    std::ofstream(instrumentFiles / JournaledWrite::kJournalFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(journal.data()), std::streamsize(journal.size()));
    for (const char* firmware : {"300", "320"}) {
        SCOPED_TRACE(firmware);
        AttachInstrument({"--firmware", firmware});
        RunViewer([&] {
            CVDesk7Dlg* main = MainWindow();
            ASSERT_TRUE(WaitUntil([&] { return main->Tree()->InstrumentSelected(); }, kPatience));
            CFileListCtrl* list = ReadyList();
            EXPECT_TRUE(RowOf(list, "TFD_0001.tfd").isValid());
            EXPECT_FALSE(RowOf(list, "TFD_0003.tfd").isValid());
            ExitFromMenu();
        });
        DetachInstrument();
        EXPECT_EQ(fs::file_size(instrumentFiles / "TFD_0003.tfd"), 800u);
        EXPECT_EQ(fs::file_size(instrumentFiles / "TFD_LIST.IND"), held.size());
    }
}

// Opening more than a handful of files at once is asked for first; No opens none.
TEST_F(ViewerApp, OpeningManyFilesAtOnceIsAskedFor)
{
    const fs::path first = SaveRecord(0, "r00.tfd");
    for (int i = 1; i < 11; ++i)
        fs::copy_file(first, records / QString::asprintf("r%02d.tfd", i).toStdString());
    RunViewer([&] {
        CFileListCtrl* list = ReadyList();
        QStringList texts;
        // Ten: a handful, opened without a question.
        Click(list->viewport(), list->visualRect(RowOf(list, "r00.tfd")).center());
        Key(list, Qt::Key_A, Qt::ControlModifier);
        QTest::mouseClick(
            HandleOf(list), Qt::LeftButton, Qt::ControlModifier,
            list->viewport()->mapTo(MainWindow(), list->visualRect(RowOf(list, "r10.tfd")).center()));
        ASSERT_EQ(list->SelectedPaths().size(), 10);
        AnswerBoxes(&texts, {QMessageBox::No});
        Key(list, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([] { return ReviewWindows().size() == 10; }, kPatience));
        EXPECT_TRUE(texts.isEmpty());
        // Eleven: asked; No opens nothing, Yes opens them all.
        Key(list, Qt::Key_A, Qt::ControlModifier);
        Key(list, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return texts.size() == 1; }, kPatience)) << "nothing was asked";
        EXPECT_EQ(texts[0], "Open 11 files at once? Each opens in a window of its own.");
        QTest::qWait(500);
        EXPECT_EQ(ReviewWindows().size(), 10u);
        AnswerBoxes(&texts, {QMessageBox::Yes});
        Key(list, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([] { return ReviewWindows().size() == 21; }, kPatience));
        ExitFromMenu();
    });
}

// Pictures of the main window with its menus open, at the smallest screen the viewer is made for
// and at 1280 x 1024, in both languages; only when TORVO_PAGE_SHOTS names a folder.
// On the smallest screen the viewer is made for, the caption and its buttons are on the screen:
// the window is placed and sized by its frame.
TEST_F(ViewerApp, TheMainWindowsFrameLiesOnTheScreen)
{
    RunViewer([&] {
        CVDesk7Dlg* main = MainWindow();
        const QRect screen = main->screen()->availableGeometry();
        EXPECT_TRUE(WaitUntil([&] { return screen.contains(main->frameGeometry()); }, 2000))
            << "frame " << main->frameGeometry().x() << "," << main->frameGeometry().y() << " "
            << main->frameGeometry().width() << "x" << main->frameGeometry().height() << " on a screen of "
            << screen.width() << "x" << screen.height();
        ExitFromMenu();
    });
}

TEST_F(ViewerApp, MainWindowShots)
{
    if (EnvOr("TORVO_PAGE_SHOTS", "").empty())
        GTEST_SKIP() << "set TORVO_PAGE_SHOTS to a folder to get the pictures";
    SaveEveryKind();
    for (const char* language : {"English", "Deutsch"}) {
        SetLanguage(language);
        const std::string suffix = std::string("-") + language;
        RunViewer([&] {
            CVDesk7Dlg* main = MainWindow();
            for (const QSize size : {QSize(800, 600), QSize(1280, 1024)}) {
                const std::string at =
                    "-" + std::to_string(size.width()) + "x" + std::to_string(size.height());
                main->resize(size);
                CFileListCtrl* list = ReadyList();
                list->setCurrentIndex(list->model()->index(0, 0));
                WaitUntil([&] { return main->size() == size; }, 2000);
                Shot(main, "viewer-main" + at + suffix);
                for (int popup = 0; popup < 4; ++popup) {
                    QMenu* menu = MenuItem(main, popup)->menu();
                    menu->popup(main->mapToGlobal(QPoint(0, 0)));
                    WaitUntil([&] { return menu->isVisible(); }, kPatience);
                    Shot(menu, "viewer-menu" + std::to_string(popup) + at + suffix);
                    menu->hide();
                }
                list->ContextMenu()->popup(main->mapToGlobal(QPoint(0, 0)));
                WaitUntil([&] { return list->ContextMenu()->isVisible(); }, kPatience);
                Shot(list->ContextMenu(), "viewer-context" + at + suffix);
                list->ContextMenu()->hide();
            }
            ExitFromMenu();
        });
    }
}

} // namespace
} // namespace viewerapp
