// The media item record of the main window's libraries (a media file with its metadata, or a folder heading) and
// the tree behind the two tree lists: each node stands for one row.
#pragma once

#include <vector>

#include "foundation/StdString.h"

namespace SkyvaneLib {

class CControlUI;
class Node;

struct FriendListItemInfo {
  Node* folder_node = nullptr;  // a folder heading's own node; for a file the folder it was added under
  Node* item_node = nullptr;    // the file's own node; none for a folder heading
  bool folder = false;          // the row is a folder heading
  bool empty = false;           // a folder heading without entries (no expand icon)
  CStdString id;                // becomes the node's value
  CStdString logo;              // image text of the row's logo button; empty hides it
  CStdString nick_name;         // the name shown; becomes the node's text
  CStdString description;       // second text of a file row, shown grey
  CStdString path;              // full path of the media file
  int width = 0;                // pixels (images, videos)
  int height = 0;
  double duration = 0.0;        // seconds (videos, audio)
  int size = 0;                 // bytes
  int bit_rate = 0;             // kbit/s (audio)
  int format = -1;              // index in the main window's table of type names; -1 when none
};

struct NodeData {
  int level_ = 0;              // -1 for the invisible root, 0 for its children, one more per level below
  bool folder_ = false;
  bool child_visible_ = false;  // expanded
  bool has_child_ = false;      // a folder heading that is not empty
  CStdString text_;            // the item's nickname
  CStdString value;            // the item's id
  CControlUI* list_elment_ = nullptr;  // the row; it belongs to the list, not to the node
};

// A node owns its children and never its row.
class Node {
 public:
  Node();
  explicit Node(NodeData data);
  Node(NodeData data, Node* parent);
  ~Node();
  // A copy would own the same children twice.
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeData& data() { return data_; }
  // The caller keeps index within 0 to num_children() - 1; outside it the answer is null.
  Node* child(int index);
  int num_children() const;
  bool has_children() const;
  bool folder() const { return data_.folder_; }
  Node* parent() { return parent_; }
  // Sets the child's parent to this node and appends it; the node then owns it.
  void add_child(Node* child);
  // Takes the first occurrence out of the children without deleting it.
  void remove_child(Node* child);
  // The last descendant: the last child, followed down while it has children; the node itself without any.
  Node* get_last_child();

 private:
  void set_parent(Node* parent) { parent_ = parent; }

  std::vector<Node*> children_;
  Node* parent_ = nullptr;
  NodeData data_;
};

}  // namespace SkyvaneLib
