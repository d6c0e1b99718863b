#pragma once
// The viewer's folder tree: the home folder, "/" and the mounted volumes as roots, folders only
// (hidden ones, with a leading dot, left out), each branch read the first time it is opened and
// dropped again when it is collapsed; plus one root item for the attached instrument. A folder that
// cannot be listed cannot be selected.
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class CFSTree : public QTreeWidget
{
    Q_OBJECT
  public:
    static constexpr int kControlId = 1000;
    // The text of the dummy child that gives an unread folder its expand button.
    static constexpr const char* kDummyText = "aaa";

    // `roots` replaces the default roots (home, "/", mounted volumes); for tests.
    explicit CFSTree(QWidget* parent = nullptr, const QStringList& roots = {});
    ~CFSTree() override;

    static QStringList DefaultRoots();

    void AddInstrumentNode();
    void RemoveInstrumentNode();
    QTreeWidgetItem* InstrumentItem() const { return m_instrument; }
    bool InstrumentSelected() const { return m_instrumentSelected; }

    // The folder item of `path` ("/a/b" and "/a/b/" alike), reading branches on the way when
    // `expand` is set; null when there is none.
    QTreeWidgetItem* FindItemByPath(const QString& path, bool expand);
    // Finds with reading, makes the item visible and selects it. False when not found or refused.
    bool SelectPath(const QString& path);
    // Selects `item` unless it is a folder that cannot be listed. The refused selection leaves the
    // selection as it was. True when `item` is the selected item afterwards.
    bool SelectItem(QTreeWidgetItem* item);

    // The folder path of an item; empty for the instrument item, the dummy and null.
    static QString PathOf(const QTreeWidgetItem* item);
    // The folder of the selected item; empty when the instrument or nothing is selected.
    QString SelectedPath() const;
    static bool IsDummy(const QTreeWidgetItem* item);

  signals:
    // An accepted selection change (the instrument item or a folder that could be listed).
    void selectionAccepted();
    // A folder was chosen that cannot be listed (`error`, the system's number, says why); the
    // selection stayed.
    void selectionRefused(const QString& path, int error);

  private:
    enum Role { kPathRole = Qt::UserRole, kKindRole };
    enum Kind { kFolder = 1, kDummy, kInstrument };

    QTreeWidgetItem* InsertFolder(QTreeWidgetItem* parent, const QString& path, const QString& text,
                                  const QIcon& icon);
    // Reads an item's sub-folders when not done yet; false when the folder cannot be listed.
    bool PopulateChildren(QTreeWidgetItem* item);
    void OnExpanded(QTreeWidgetItem* item);
    void OnCollapsed(QTreeWidgetItem* item);
    void OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    bool HasSelectedDescendant(QTreeWidgetItem* item) const;
    QTreeWidgetItem* FindUnder(QTreeWidgetItem* parent, const QString& path, bool expand);

    QTreeWidgetItem* m_instrument = nullptr;
    bool m_instrumentSelected = false;
    bool m_reverting = false;
};
