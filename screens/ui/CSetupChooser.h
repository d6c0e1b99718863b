#pragma once
// The choices the measurement screen asks of the operator when it saves or opens a set-up: the
// instrument or the PC, the record on the instrument and the file on the PC. Each is a modal
// dialog here; tests put a chooser of their own in its place to drive the screen without them.
#include <QString>

class IInstrumentAccess;
class InstrumentFileService;
class QWidget;

class CSetupChooser
{
  public:
    enum : int { kInstrument = 921, kPc = 922 };

    virtual ~CSetupChooser() = default;

    // 921 instrument, 922 PC, anything else cancel. When saving, `comment` is offered for editing
    // and holds the chosen comment afterwards. `instrument`'s hardware variant may rule the
    // instrument out.
    virtual int ChooseTarget(QWidget* owner, IInstrumentAccess* instrument, bool save, QString& comment);
    // The instrument record ("TFD_0003.tfd") of the kind `prefix` / `extension`; when saving the
    // next free number is proposed. Empty when cancelled.
    virtual QString ChooseInstrumentFile(QWidget* owner, InstrumentFileService& files, bool save,
                                         const QString& prefix, const QString& extension);
    // A path on the PC in `folder` (`proposed` is the name offered when saving; `filter` is the
    // description of the kind). Empty when cancelled.
    virtual QString ChoosePcFile(QWidget* owner, bool save, const QString& folder, const QString& proposed,
                                 const QString& filter, const QString& extension, const QString& title);
};
