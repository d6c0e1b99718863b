// The folder tree over a folder made for the test.
#include "ViewerUiSupport.h"
#include "support/TempDir.h"
#include "viewer/ui/CFSTree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// The temp folder holds records with 2024/March, 2025 and a hidden folder, an empty folder,
// other/x, and one file inside records.
class FolderTreeTest : public ::testing::Test
{
  protected:
    FolderTreeTest()
    {
        viewer_test::EnsureApp();
        for (const char* d : {"records/2024/March", "records/2025", "records/.hidden", "empty", "other/x"})
            std::filesystem::create_directories(dir.Path() / d);
        dir.Write("records/file.tfd", "x");
    }
    QString P(const char* rel) const { return QString::fromStdString((dir.Path() / rel).string()); }
    // Texts of item's children in their order, used to compare branches whole.
    static QStringList Texts(QTreeWidgetItem* item)
    {
        QStringList t;
        for (int i = 0; i < item->childCount(); ++i)
            t << item->child(i)->text(0);
        return t;
    }

    torvo::test::TempDir dir;
};

} // namespace

TEST_F(FolderTreeTest, BranchesAreReadWhenOpenedAndDroppedWhenClosed)
{
    // The temp folder itself is the only root, and it starts as the current item.
    CFSTree tree(nullptr, {P("")});
    QTreeWidgetItem* root = tree.topLevelItem(0);
    ASSERT_EQ(tree.currentItem(), root);
    EXPECT_EQ(Texts(root), (QStringList{"empty", "other", "records"})) << "folders only, sorted";

    QTreeWidgetItem* records = tree.FindItemByPath(P("records"), false);
    ASSERT_NE(records, nullptr);
    // An unopened branch holds a single child carrying kDummyText, so it shows an expand button
    // before it has been read.
    EXPECT_EQ(Texts(records), QStringList{CFSTree::kDummyText}) << "unread until opened";
    records->setExpanded(true);
    // Opening the branch replaces the placeholder with its sub-folders, leaving out the hidden
    // folder and the file.
    EXPECT_EQ(Texts(records), (QStringList{"2024", "2025"})) << "no hidden folder, no file";

    // A folder without sub-folders keeps its button until it is opened.
    QTreeWidgetItem* empty = tree.FindItemByPath(P("empty"), false);
    EXPECT_EQ(empty->childCount(), 1);
    empty->setExpanded(true);
    // Opening a folder with no sub-folders drops its placeholder, leaving it with no children.
    EXPECT_EQ(empty->childCount(), 0);

    // Collapsing a branch that holds the selection selects the branch and drops its children.
    QTreeWidgetItem* march = tree.FindItemByPath(P("records/2024/March/"), true);
    ASSERT_NE(march, nullptr);
    ASSERT_TRUE(tree.SelectItem(march));
    std::filesystem::create_directories(dir.Path() / "records/2026");
    // Collapsing moves the selection up to records and puts the placeholder back, so reopening
    // reads the folder again and now shows 2026.
    records->setExpanded(false);
    EXPECT_EQ(tree.currentItem(), records);
    EXPECT_EQ(Texts(records), QStringList{CFSTree::kDummyText});
    records->setExpanded(true);
    EXPECT_EQ(Texts(records), (QStringList{"2024", "2025", "2026"})) << "read again";
}

TEST_F(FolderTreeTest, PathsAreFoundWithAndWithoutTrailingSlash)
{
    CFSTree tree(nullptr, {P("")});
    QTreeWidgetItem* a = tree.FindItemByPath(P("records/2025"), true);
    ASSERT_NE(a, nullptr);
    // With or without a trailing slash the same item is found; PathOf gives the path without the
    // slash.
    EXPECT_EQ(tree.FindItemByPath(P("records/2025/"), true), a);
    EXPECT_EQ(CFSTree::PathOf(a), P("records/2025"));
    EXPECT_EQ(tree.FindItemByPath(P("records/nothing"), true), nullptr);
    EXPECT_EQ(tree.FindItemByPath(QString(), true), nullptr);
    // Passing false does not read the unopened other branch, so x is not found.
    EXPECT_EQ(tree.FindItemByPath(P("other/x"), false), nullptr) << "unread branch, no reading";
}

TEST_F(FolderTreeTest, AFolderThatCannotBeListedIsNotSelected)
{
    CFSTree tree(nullptr, {P("")});
    QTreeWidgetItem* other = tree.FindItemByPath(P("other"), false);
    QTreeWidgetItem* empty = tree.FindItemByPath(P("empty"), false);
    // empty is selected before the signal is connected, so that selection is not counted.
    ASSERT_TRUE(tree.SelectItem(empty));
    int accepted = 0;
    QObject::connect(&tree, &CFSTree::selectionAccepted, [&accepted] { ++accepted; });
    std::filesystem::remove_all(dir.Path() / "other");
    // The removed folder cannot be listed, so it is refused, the current item stays, and
    // selectionAccepted is not emitted.
    EXPECT_FALSE(tree.SelectItem(other));
    EXPECT_EQ(tree.currentItem(), empty);
    EXPECT_EQ(accepted, 0);
}

TEST_F(FolderTreeTest, TheInstrumentIsTheFirstRootWhileItIsThere)
{
    CFSTree tree(nullptr, {P("records"), P("other")});
    tree.AddInstrumentNode();
    // A second call adds nothing: two folder roots and one instrument root make three.
    tree.AddInstrumentNode();
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.topLevelItem(0), tree.InstrumentItem());
    EXPECT_EQ(tree.InstrumentItem()->text(0), "Velora Torvo");

    ASSERT_TRUE(tree.SelectItem(tree.InstrumentItem()));
    EXPECT_TRUE(tree.InstrumentSelected());
    // With the instrument selected there is no folder path.
    EXPECT_TRUE(tree.SelectedPath().isEmpty());

    // Removing the selected instrument selects and opens the first folder root.
    tree.RemoveInstrumentNode();
    EXPECT_EQ(tree.InstrumentItem(), nullptr);
    EXPECT_FALSE(tree.InstrumentSelected());
    EXPECT_EQ(tree.SelectedPath(), P("records"));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
}
