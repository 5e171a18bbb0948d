/*
 * Checks the tree selection helpers on a two-level model. OSKSelectItems selects the given indexes
 * and, by its last argument, either replaces the selection or adds to it. OSKAllSelectedItems
 * lists the selection in top-to-bottom row order, whatever order the indexes were given in.
 * OSKSelectedItem returns the first of them, or an invalid index when nothing is selected. Indexes
 * without a shown row are dropped.
 */
#include "widgets/OSKTreeViewSelection.h"

#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Two branches of three leaves each: "a", "a0".."a2", "b", "b0".."b2".
struct Tree
{
    Tree()
    {
        for (const QString &branch : {QStringLiteral("a"), QStringLiteral("b")}) {
            auto *parent = new QStandardItem(branch);
            for (int leaf = 0; leaf < 3; ++leaf)
                parent->appendRow(new QStandardItem(branch + QString::number(leaf)));
            model.appendRow(parent);
        }
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.expandAll();
    }

    // Finds a name anywhere in the tree; value(0) gives an invalid index when nothing matches.
    QModelIndex item(const QString &name) const
    {
        return model.match(model.index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }
    QStringList names(const QModelIndexList &items) const
    {
        QStringList list;
        for (const QModelIndex &index : items)
            list.append(index.data().toString());
        return list;
    }

    QStandardItemModel model;
    QTreeView view;
};

} // namespace

TEST(OSKTreeViewSelection, SelectsExactlyTheGivenItemsAndListsThemInRowOrder)
{
    Tree tree;
    EXPECT_FALSE(OSKSelectedItem(tree.view).isValid());
    OSKSelectItems(tree.view, {tree.item(QStringLiteral("a0"))}, false);
    OSKSelectItems(
        tree.view,
        {tree.item(QStringLiteral("b2")), tree.item(QStringLiteral("a")), tree.item(QStringLiteral("b0"))},
        false);
    // The second call replaced a0, and the list follows the tree order a, b0, b2, not the order in
    // which the indexes were passed.
    EXPECT_EQ(tree.names(OSKAllSelectedItems(tree.view)),
              (QStringList{QStringLiteral("a"), QStringLiteral("b0"), QStringLiteral("b2")}));
    EXPECT_EQ(OSKSelectedItem(tree.view).data().toString(), QStringLiteral("a"));

    OSKSelectItems(tree.view, {tree.item(QStringLiteral("a1"))}, true);
    EXPECT_EQ(
        tree.names(OSKAllSelectedItems(tree.view)),
        (QStringList{QStringLiteral("a"), QStringLiteral("a1"), QStringLiteral("b0"), QStringLiteral("b2")}));
}

TEST(OSKTreeViewSelection, ItemsWithoutAShownRowAreLeftOut)
{
    Tree tree;
    // Collapsing b hides b1, so b1 is dropped along with the invalid index and the index from
    // another model.
    tree.view.collapse(tree.item(QStringLiteral("b")));
    QStandardItemModel other(1, 1);
    OSKSelectItems(
        tree.view,
        {tree.item(QStringLiteral("b1")), QModelIndex(), other.index(0, 0), tree.item(QStringLiteral("a2"))},
        false);
    EXPECT_EQ(tree.names(OSKAllSelectedItems(tree.view)), QStringList{QStringLiteral("a2")});
}
