// One whole copy of a diagram (its entities in drawing order and its page size) kept on the undo or redo stack.
#pragma once

#include <vector>

#include "plat/wintypes.h"

namespace SkyvaneLib {

class CDiagramEntity;

class CUndoItem {
 public:
  CUndoItem() = default;
  // Deletes its entities.
  virtual ~CUndoItem();
  // A copy would delete the same entities twice.
  CUndoItem(const CUndoItem&) = delete;
  CUndoItem& operator=(const CUndoItem&) = delete;

  std::vector<CDiagramEntity*> entities;
  SIZE virtualSize = {0, 0};
};

class CRedoItem : public CUndoItem {};

}  // namespace SkyvaneLib
