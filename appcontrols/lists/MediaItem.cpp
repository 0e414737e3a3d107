/*
 * Holds the tree behind the lists: a node deletes the children in its vector when it is deleted,
 * and add_child is what sets a child's parent pointer.
 */
#include "appcontrols/lists/MediaItem.h"

#include <algorithm>
#include <utility>

namespace SkyvaneLib {

Node::Node() = default;

Node::Node(NodeData data) : data_(std::move(data)) {}

Node::Node(NodeData data, Node* parent) : parent_(parent), data_(std::move(data)) {}

Node::~Node() {
  // Deleting a node deletes its whole subtree; a child taken out with remove_child beforehand is
  // left to the caller.
  for (Node* child : children_) delete child;
}

Node* Node::child(int index) {
  if (index < 0 || index >= num_children()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

int Node::num_children() const { return static_cast<int>(children_.size()); }

bool Node::has_children() const { return !children_.empty(); }

void Node::add_child(Node* child) {
  if (child == nullptr) return;
  child->set_parent(this);
  children_.push_back(child);
}

void Node::remove_child(Node* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  // The removed child still points at this node as its parent.
  if (it != children_.end()) children_.erase(it);
}

Node* Node::get_last_child() {
  Node* node = this;
  while (node->has_children()) node = node->children_.back();
  return node;
}

}  // namespace SkyvaneLib
