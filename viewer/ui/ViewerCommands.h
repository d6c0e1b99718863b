#pragma once
// Command ids of the viewer's main window: its menus and the file list's context menu send them.
#include <QKeySequence>

namespace ViewerCommand
{
constexpr int kOpen = 57601;
constexpr int kFirstPrinter = 32773; // printers 0..19
constexpr int kMaxPrinters = 20;
constexpr int kWord = 32793;
constexpr int kExit = 32794;
constexpr int kFirstLanguage = 32795; // languages 0..9
constexpr int kMaxLanguages = 10;
constexpr int kCut = 57635;
constexpr int kCopy = 57634;
constexpr int kPaste = 57637;
constexpr int kDelete = 32814;
constexpr int kToggleComments = 32832;
constexpr int kPdf = 32833;

// The keys of a command, which both menus show beside it in the interface's language; none for
// the commands without keys.
inline QKeySequence Keys(int command)
{
    switch (command) {
    case kOpen:
        return QKeySequence(Qt::CTRL | Qt::Key_O);
    case kExit:
        return QKeySequence(Qt::ALT | Qt::Key_X);
    case kCut:
        return QKeySequence(Qt::CTRL | Qt::Key_X);
    case kCopy:
        return QKeySequence(Qt::CTRL | Qt::Key_C);
    case kPaste:
        return QKeySequence(Qt::CTRL | Qt::Key_V);
    case kDelete:
        return QKeySequence(Qt::Key_Delete);
    default:
        return {};
    }
}
} // namespace ViewerCommand

// Numbers of the viewer's texts in its language file.
namespace ViewerText
{
constexpr int kFile = 1;
constexpr int kPrinter = 2;
constexpr int kExit = 3;
constexpr int kLanguage = 4;
constexpr int kName = 5;
constexpr int kType = 6;
constexpr int kDateModified = 7;
constexpr int kOpen = 8;
constexpr int kEdit = 9;
constexpr int kCut = 10;
constexpr int kCopy = 11;
constexpr int kPaste = 12;
constexpr int kDelete = 13;
constexpr int kTorvoFile = 14;
constexpr int kRestartNotice = 16;
constexpr int kDeleteOneFromInstrument = 17;
constexpr int kDeleteFilesFromInstrument = 18;
constexpr int kComments = 19;
constexpr int kDisplayComments = 20;
constexpr int kPlugInMissing = 21;
constexpr int kFolderRefused = 30;
constexpr int kReplaceQuestion = 31;
constexpr int kPasteSkipped = 32;
constexpr int kRestartFailed = 33;
constexpr int kPdfDocument = 34;
constexpr int kTrashOneQuestion = 35;
constexpr int kTrashFilesQuestion = 36;
constexpr int kTrashFailed = 37;
constexpr int kCacheFileStays = 38;
constexpr int kNothingMoved = 39;
constexpr int kNoProgram = 50;
constexpr int kNotOpenedAsRoot = 419; // root starts no program of the desktop
constexpr int kFileGone = 51;
constexpr int kInstrumentFileGone = 52;
constexpr int kInstrumentGone = 53;
constexpr int kFolderGone = 54;
constexpr int kOpenManyQuestion = 55;
// A file that was not pasted: the step that failed on it, with its path.
constexpr int kCannotRead = 60;
constexpr int kNotRegularFile = 61;
constexpr int kIsFolder = 62;
constexpr int kCannotCreate = 63;
constexpr int kCannotWrite = 64;
constexpr int kCannotPlace = 65;
constexpr int kCannotRemoveSource = 66;
// The common reasons why a file operation failed.
constexpr int kNoPermission = 67;
constexpr int kNoSuchFile = 68;
constexpr int kNoSpace = 69;
constexpr int kNameTooLong = 70;
constexpr int kReadOnlyFileSystem = 71;
// Another program put something else in the file's place while it was written (ESTALE from our
// replacing write).
constexpr int kReplaced = 960;
// Instrument files that were not deleted: the heading, then one line per file with why.
constexpr int kDeleteFailed = 80;
constexpr int kKeptByInstrument = 81;
constexpr int kNoAnswerFromInstrument = 82;
// An instrument file that the link failed to hand over.
constexpr int kInstrumentFileUnreadable = 83;
// An instrument file larger than any record, which is not read.
constexpr int kInstrumentFileTooLarge = 84;
} // namespace ViewerText

// The answer a question gives when the operator just presses Enter.
enum class DefaultAnswer { Yes, No };
