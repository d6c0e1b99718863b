#pragma once
// The set-up records of one type on the instrument: in save mode it proposes the next numbered
// name and lets the operator edit it (digits, capitals and [ ] + - ~ _, at most 8 characters); in
// open mode the operator picks a record. On request each record's comment is shown beside its
// name; with 40 records or more reading them needs the operator's consent first.
// The instrument must be open. DoModal gives IDOK with the chosen file name, or IDCANCEL.
#include "screens/ui/CDialogNC.h"
#include "screens/ui/CheckedEdit.h"

#include <QString>

namespace torvo
{
class CSmallButton;
}
class InstrumentFileService;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CUSBSaveOpen : public CDialogNC
{
    Q_OBJECT
  public:
    enum : int {
        kIdOk = 1179,
        kIdLabel = 1180,
        kIdName = 1181,
        kIdList = 1015,
        kIdComments = 1248,
    };

    CUSBSaveOpen(InstrumentFileService& files, QWidget* parent = nullptr);
    ~CUSBSaveOpen() override;

    // Set by the caller before DoModal.
    QString m_prefix;   // "TFD_"
    QString m_type;     // "tfd"
    int m_openMode = 0; // 0 save, 1 open

    int DoModal();
    bool OnInitDialog();
    // Refills the record list (comments: -1 when fewer than 40 records, 0 without, 1 with) and, in
    // save mode, proposes a name.
    void FillFileList(int comments);
    // The result: name + "." + type, e.g. "TFD_0007.tfd".
    const QString& FileName() const { return m_fileName; }

    QLineEdit* NameEdit() const { return m_edit; }
    QListWidget* List() const { return m_list; }
    torvo::CSmallButton* OkButton() const { return m_ok; }
    torvo::CSmallButton* CancelButton() const { return m_cancel; }
    QPushButton* CommentsButton() const { return m_comments; }
    QStringList Entries() const;

    void OnSelectionChange();
    void OnNameChanged();
    void OnOk();
    // The comments button's pressed state is already toggled.
    void OnDisplayComments();

  public slots:
    void reject() override;

  private:
    void UpdateOk();

    InstrumentFileService& m_link;
    torvo::CSmallButton* m_ok = nullptr;
    torvo::CSmallButton* m_cancel = nullptr;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QListWidget* m_list = nullptr;
    CheckedEdit m_name;
    QString m_fileName;
    QPushButton* m_comments = nullptr;
};
