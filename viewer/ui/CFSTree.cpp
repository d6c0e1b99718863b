#include "viewer/ui/CFSTree.h"

#include "shell/ui/WaitCursor.h"
#include "viewer/ui/LocalPath.h"
#include "viewer/ui/ViewerIcons.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace
{

QString WithSlash(const QString& path)
{
    return path.endsWith('/') ? path : path + '/';
}

// Why the folder cannot be listed (the system's error number), or 0 when it can.
int Unlistable(const QString& path)
{
    DIR* dir = ::opendir(torvo::viewer::LocalPath(path).c_str());
    if (!dir)
        return errno ? errno : EIO;
    ::closedir(dir);
    return 0;
}

struct SubFolder {
    QString path; // its bytes kept
    QString shown;
};

// The folders in `folder` (links to folders too), hidden ones left out, in the order of their
// shown names, ignoring case as a file manager does. Names are read as bytes, so that a folder
// whose name is not UTF-8 is there and can be opened by its own name.
std::vector<SubFolder> SubFolders(const QString& folder)
{
    std::vector<SubFolder> out;
    DIR* dir = ::opendir(torvo::viewer::LocalPath(folder).c_str());
    if (!dir)
        return out;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.')
            continue;
        if (entry->d_type != DT_DIR) {
            struct stat st {
            };
            if ((entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) ||
                ::fstatat(::dirfd(dir), raw, &st, 0) != 0 || !S_ISDIR(st.st_mode))
                continue;
        }
        const QString name = torvo::viewer::FromLocalPath(raw);
        out.push_back({prefix + name, torvo::viewer::ShownPath(name)});
    }
    ::closedir(dir);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&collator](const SubFolder& a, const SubFolder& b) {
        return collator.compare(a.shown, b.shown) < 0;
    });
    return out;
}

} // namespace

CFSTree::CFSTree(QWidget* parent, const QStringList& roots) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setRootIsDecorated(true);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    const QString home = QDir::homePath();
    for (const QString& root : roots.isEmpty() ? DefaultRoots() : roots) {
        QString text = root == "/" ? QStringLiteral("/") : QFileInfo(root).fileName();
        QIcon icon = ViewerIcons::Drive();
        if (root == home) {
            text = QStandardPaths::displayName(QStandardPaths::HomeLocation);
            icon = ViewerIcons::HomeFolder();
        }
        InsertFolder(nullptr, root, text, icon);
    }
    connect(this, &QTreeWidget::itemExpanded, this, &CFSTree::OnExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CFSTree::OnCollapsed);
    connect(this, &QTreeWidget::currentItemChanged, this, &CFSTree::OnCurrentChanged);
    // The first root is selected and opened from the start.
    if (topLevelItemCount() > 0) {
        SelectItem(topLevelItem(0));
        topLevelItem(0)->setExpanded(true);
    }
}

CFSTree::~CFSTree() = default;

QStringList CFSTree::DefaultRoots()
{
    QStringList roots{QDir::homePath(), QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Volumes of block devices only: the system's own pseudo file systems are not places
        // where records are kept.
        const QString root = volume.rootPath();
        if (volume.isValid() && volume.isReady() && volume.device().startsWith("/dev/") &&
            !roots.contains(root))
            roots << root;
    }
    return roots;
}

QTreeWidgetItem* CFSTree::InsertFolder(QTreeWidgetItem* parent, const QString& path, const QString& text,
                                       const QIcon& icon)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kPathRole, path);
    item->setData(0, kKindRole, kFolder);
    item->setIcon(0, icon);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    auto* dummy = new QTreeWidgetItem(item, QStringList{kDummyText});
    dummy->setData(0, kKindRole, kDummy);
    return item;
}

bool CFSTree::IsDummy(const QTreeWidgetItem* item)
{
    return item && item->data(0, kKindRole).toInt() == kDummy;
}

QString CFSTree::PathOf(const QTreeWidgetItem* item)
{
    if (!item || item->data(0, kKindRole).toInt() != kFolder)
        return {};
    return item->data(0, kPathRole).toString();
}

QString CFSTree::SelectedPath() const
{
    return PathOf(currentItem());
}

bool CFSTree::PopulateChildren(QTreeWidgetItem* item)
{
    if (PathOf(item).isEmpty())
        return true;
    if (item->childCount() > 0 && !IsDummy(item->child(0)))
        return true; // read already
    const QString path = PathOf(item);
    // A folder that cannot be opened is not listed; its branch keeps no children, not even the
    // stand-in that offered to open it.
    if (Unlistable(path) != 0) {
        qDeleteAll(item->takeChildren());
        return false;
    }
    WaitCursor wait;
    qDeleteAll(item->takeChildren());
    const QIcon icon = ViewerIcons::Folder();
    for (const SubFolder& f : SubFolders(path))
        InsertFolder(item, f.path, f.shown, icon);
    return true;
}

void CFSTree::OnExpanded(QTreeWidgetItem* item)
{
    PopulateChildren(item);
}

bool CFSTree::HasSelectedDescendant(QTreeWidgetItem* item) const
{
    for (QTreeWidgetItem* p = currentItem() ? currentItem()->parent() : nullptr; p; p = p->parent())
        if (p == item)
            return true;
    return false;
}

void CFSTree::OnCollapsed(QTreeWidgetItem* item)
{
    if (PathOf(item).isEmpty())
        return;
    if (HasSelectedDescendant(item))
        SelectItem(item);
    // The branch is read again the next time it is opened.
    const bool hadChildren = item->childCount() > 0;
    qDeleteAll(item->takeChildren());
    if (hadChildren) {
        auto* dummy = new QTreeWidgetItem(item, QStringList{kDummyText});
        dummy->setData(0, kKindRole, kDummy);
    }
}

bool CFSTree::SelectItem(QTreeWidgetItem* item)
{
    if (!item)
        return false;
    setCurrentItem(item);
    return currentItem() == item;
}

void CFSTree::OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (m_reverting || !current)
        return;
    if (current == m_instrument) {
        m_instrumentSelected = true;
        emit selectionAccepted();
        return;
    }
    // A folder that cannot be opened now is refused, also one that was read before.
    int why = IsDummy(current) ? 0 : Unlistable(PathOf(current));
    if (IsDummy(current) || why != 0 || !PopulateChildren(current)) {
        // Refused: the selection stays with the folder the list shows. A click selects its row
        // only after this notice, so the highlight is put back once the click is done.
        m_reverting = true;
        setCurrentItem(previous);
        m_reverting = false;
        QTimer::singleShot(0, this, [this] {
            if (QTreeWidgetItem* shown = currentItem()) {
                m_reverting = true;
                setCurrentItem(shown, 0, QItemSelectionModel::ClearAndSelect);
                m_reverting = false;
            }
        });
        if (!IsDummy(current))
            emit selectionRefused(PathOf(current), why != 0 ? why : EIO);
        return;
    }
    m_instrumentSelected = false;
    emit selectionAccepted();
}

QTreeWidgetItem* CFSTree::FindUnder(QTreeWidgetItem* parent, const QString& path, bool expand)
{
    if (parent->childCount() == 0)
        return nullptr;
    if (IsDummy(parent->child(0))) {
        if (!expand || !PopulateChildren(parent) || parent->childCount() == 0)
            return nullptr;
    }
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        const QString name = WithSlash(PathOf(child));
        if (name == path)
            return child;
        if (path.startsWith(name))
            return FindUnder(child, path, expand);
    }
    return nullptr;
}

QTreeWidgetItem* CFSTree::FindItemByPath(const QString& rawPath, bool expand)
{
    if (rawPath.isEmpty())
        return nullptr;
    const QString path = WithSlash(QDir::cleanPath(rawPath));
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = topLevelItem(i);
        const QString name = WithSlash(PathOf(root));
        if (name == "/")
            continue; // searched last, so that a path under another root is found there
        if (name == path)
            return root;
        if (path.startsWith(name))
            if (QTreeWidgetItem* found = FindUnder(root, path, expand))
                return found;
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = topLevelItem(i);
        if (PathOf(root) == "/")
            return path == "/" ? root : FindUnder(root, path, expand);
    }
    return nullptr;
}

bool CFSTree::SelectPath(const QString& path)
{
    QTreeWidgetItem* item = FindItemByPath(path, true);
    if (!item)
        return false;
    scrollToItem(item);
    return SelectItem(item);
}

void CFSTree::AddInstrumentNode()
{
    if (m_instrument)
        return;
    m_instrument = new QTreeWidgetItem(QStringList{QStringLiteral("Velora Torvo")});
    m_instrument->setData(0, kKindRole, kInstrument);
    m_instrument->setIcon(0, ViewerIcons::Instrument());
    insertTopLevelItem(0, m_instrument);
}

void CFSTree::RemoveInstrumentNode()
{
    if (!m_instrument)
        return;
    const bool wasSelected = m_instrumentSelected;
    QTreeWidgetItem* gone = m_instrument;
    m_instrument = nullptr;
    // Whatever the view makes current while the item goes is no selection of the operator's.
    m_reverting = true;
    if (wasSelected)
        setCurrentItem(nullptr);
    delete gone;
    m_reverting = false;
    if (wasSelected) {
        m_instrumentSelected = false;
        if (topLevelItemCount() > 0) {
            SelectItem(topLevelItem(0));
            topLevelItem(0)->setExpanded(true);
        }
    }
}
