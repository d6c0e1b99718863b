#pragma once
// Where to save or open a set-up: on the instrument or in a file on the PC. When saving it also
// offers the set-up's comment for editing, restricted to digits, capitals and [ ] + - ~ _.
// The caller sets the members below, runs DoModal and reads the comment afterwards.
#include "screens/ui/CheckedEdit.h"
#include <QDialog>
#include <QString>

namespace torvo
{
class CSmallButton;
}
class IInstrumentAccess;
class QCheckBox;
class QLabel;
class QLineEdit;

class CSaveOpenSelect : public QDialog
{
    Q_OBJECT
  public:
    enum : int {
        kResultInstrument = 921,
        kResultPc = 922,
        kIdInstrument = 1182,
        kIdPc = 1183,
        kIdCommentCheck = 1213,
        kIdCommentEdit = 1214,
        // Language text of the note on the characters a comment takes.
        kCommentRuleText = 299,
        // Language texts that name the two icons (tooltip and accessible name): saving on the
        // instrument, in a file on the PC; opening from the instrument, a file on the PC.
        kSaveOnInstrumentText = 750,
        kSaveOnPcText = 751,
        kOpenFromInstrumentText = 752,
        kOpenFromPcText = 753,
    };

    // `instrument` tells whether the instrument may be chosen (hardware variants 2 and 3 may not);
    // without one the instrument button stays enabled.
    explicit CSaveOpenSelect(IInstrumentAccess* instrument, QWidget* parent = nullptr);
    ~CSaveOpenSelect() override;

    // Set by the caller before DoModal.
    QWidget* m_centerOn = nullptr;
    int m_saveMode = 0; // 1 save, 0 open
    // The comment offered (save mode) and, afterwards, the one chosen.
    QString m_comment;

    // 921 instrument, 922 PC, anything else cancel.
    int DoModal();
    // Lays the dialog out for the mode; DoModal runs it first. True unless it put the focus on the
    // comment.
    bool OnInitDialog();

    torvo::CSmallButton* InstrumentButton() const { return m_instrument; }
    torvo::CSmallButton* PcButton() const { return m_pc; }
    torvo::CSmallButton* CancelButton() const { return m_cancel; }
    QCheckBox* CommentCheck() const { return m_check; }
    QLineEdit* CommentEdit() const { return m_edit; }
    // Shown once something typed into the comment had to be changed.
    QLabel* CommentNote() const { return m_note; }

    void OnCommentCheck();
    void OnCommentChanged();
    void OnChoice(int id);

  public slots:
    void reject() override;

  private:
    void ShowCommentRule();

    torvo::CSmallButton* m_instrument = nullptr;
    torvo::CSmallButton* m_pc = nullptr;
    torvo::CSmallButton* m_cancel = nullptr;
    QCheckBox* m_check = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_note = nullptr;
    CheckedEdit m_text;
    IInstrumentAccess* m_link = nullptr;
};
