#pragma once
// A set-up chooser that stands in for the operator, shared by the screens' set-up file tests.
#include "screens/ui/CSetupChooser.h"
#include "screens/ui/CUSBSaveOpen.h"

#include <QLineEdit>

#include <functional>
#include <vector>

// Stands in for the operator at the three choices: the target, the instrument record and the PC
// file. It records what the screen offered.
class ScriptedChooser : public CSetupChooser
{
  public:
    int target = kPc;
    QString comment;              // what the operator leaves in the comment box when saving
    QString pcPath;               // the chosen PC file; empty cancels
    QString openName;             // the record opened on the instrument; empty cancels
    bool saveOnInstrument = true; // take the proposed record name when saving

    struct Call {
        bool save;
        int target;
    };
    std::vector<Call> calls;
    std::function<void()> onTarget;
    QString offeredComment, proposedRecord, proposedPc, folder, filter, extension, prefix, title;

    int ChooseTarget(QWidget*, IInstrumentAccess*, bool save, QString& c) override
    {
        calls.push_back({save, target});
        if (onTarget)
            onTarget();
        offeredComment = c;
        if (save)
            c = comment;
        return target;
    }
    QString ChooseInstrumentFile(QWidget*, InstrumentFileService& files, bool save, const QString& p,
                                 const QString& ext) override
    {
        prefix = p;
        extension = ext;
        if (!save)
            return openName;
        if (!saveOnInstrument)
            return {};
        // The instrument's own record list proposes the name.
        CUSBSaveOpen list(files);
        list.m_prefix = p;
        list.m_type = ext;
        list.m_openMode = 0;
        list.OnInitDialog();
        proposedRecord = list.NameEdit()->text() + QStringLiteral(".") + ext;
        return proposedRecord;
    }
    QString ChoosePcFile(QWidget*, bool, const QString& f, const QString& proposed, const QString& filt,
                         const QString& ext, const QString& t) override
    {
        folder = f;
        proposedPc = proposed;
        filter = filt;
        extension = ext;
        title = t;
        return pcPath;
    }
};
