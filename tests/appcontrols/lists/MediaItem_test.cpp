// The media item record and the tree behind the tree lists.
#include <gtest/gtest.h>

#include <string>

#include "appcontrols/lists/MediaItem.h"

using namespace SkyvaneLib;

namespace {

TEST(MediaItem, TreeOwnsItsChildrenAndFindsTheLastDescendant) {
  Node root;
  EXPECT_EQ(root.get_last_child(), &root);
  EXPECT_EQ(root.parent(), nullptr);

  NodeData folderData;
  folderData.folder_ = true;
  folderData.text_ = "Vidéos";
  auto* folder = new Node(folderData);
  root.add_child(folder);
  auto* a = new Node;
  auto* b = new Node;
  folder->add_child(a);
  folder->add_child(b);
  auto* b1 = new Node;
  auto* b2 = new Node;
  // The row belongs to the list: a node never deletes it.
  int row = 0;
  b2->data().list_elment_ = reinterpret_cast<CControlUI*>(&row);
  b->add_child(b1);
  b->add_child(b2);
  EXPECT_EQ(folder->parent(), &root);
  EXPECT_TRUE(folder->folder());
  EXPECT_EQ(folder->num_children(), 2);
  EXPECT_EQ(folder->child(1), b);
  EXPECT_EQ(folder->child(2), nullptr);
  EXPECT_EQ(root.get_last_child(), b2);

  // Removing a node that is not a child changes nothing; removing a child does not delete it.
  folder->remove_child(b1);
  EXPECT_EQ(folder->num_children(), 2);
  folder->remove_child(a);
  EXPECT_EQ(folder->num_children(), 1);
  EXPECT_EQ(a->parent(), folder);
  delete a;

  root.remove_child(folder);
  delete folder;  // and with it b, b1 and b2 (the sanitizer build sees any leak)
  EXPECT_FALSE(root.has_children());
}

TEST(MediaItem, CopiesCarryTheTextsAndTheSameNodes) {
  Node node;
  FriendListItemInfo item;
  item.folder_node = &node;
  item.item_node = &node;
  item.id = "12";
  item.logo = "<i list_icon_a.png>";
  item.nick_name = "Été";
  item.description = "640 x 480";
  item.path = std::string(300, 'p').c_str();  // a text on the heap
  item.duration = 12.5;
  FriendListItemInfo copy = item;
  item.path = "changed";
  EXPECT_EQ(copy.folder_node, &node);
  EXPECT_EQ(copy.item_node, &node);
  EXPECT_EQ(copy.id, "12");
  EXPECT_EQ(copy.logo, "<i list_icon_a.png>");
  EXPECT_EQ(copy.nick_name, "Été");
  EXPECT_EQ(copy.description, "640 x 480");
  EXPECT_EQ(copy.path.GetLength(), 300);
  EXPECT_EQ(copy.duration, 12.5);
  EXPECT_EQ(FriendListItemInfo().format, -1);
}

}  // namespace
