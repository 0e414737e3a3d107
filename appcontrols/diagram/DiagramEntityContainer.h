// The model of one automation diagram: its entities in drawing order (owned), the undo and redo stacks, the page
// size and the modified flag, and the editor's paste buffer. Used on the UI thread only, by its editor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "appcontrols/diagram/DiagramEntity.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

class CUndoItem;
class CRedoItem;

class CDiagramEntityContainer {
 public:
  CDiagramEntityContainer();
  virtual ~CDiagramEntityContainer();
  // A copy would share, and later delete twice, the entities and the stack items.
  CDiagramEntityContainer(const CDiagramEntityContainer&) = delete;
  CDiagramEntityContainer& operator=(const CDiagramEntityContainer&) = delete;

  // List. Every removal also clears the link ends of the other lines that point at the removed entity.
  virtual CDiagramEntity* GetAt(const int& index) const;
  virtual void Add(CDiagramEntity* entity);
  virtual void RemoveAt(const int& index);
  // Takes the last entity off the list without deleting it and hands it to the caller; null for an empty list.
  virtual CDiagramEntity* RemoveEnd();
  virtual void RemoveAll();
  virtual void RemoveAllSelected();
  virtual bool Remove(CDiagramEntity* entity);
  virtual void SelectAll();
  virtual void UnselectAll();

  virtual void Undo();
  virtual void ClearUndo();
  virtual void Redo();
  virtual void Snapshot();
  virtual void Group();
  virtual void Ungroup();

  // Links between the first two selected entities.
  virtual bool CanLink();
  virtual bool IsLinked();
  virtual bool OnLink();
  virtual bool OnBreakLink();
  virtual void OnFlipLink();

  virtual void Duplicate(CDiagramEntity* entity);
  virtual void Cut(CDiagramEntity* entity);
  virtual void Copy(CDiagramEntity* entity);
  virtual void Up(CDiagramEntity* entity);
  virtual void Down(CDiagramEntity* entity);
  virtual void Front(CDiagramEntity* entity);
  virtual void Bottom(CDiagramEntity* entity);
  virtual void Paste();
  virtual void CopyAllSelected();
  virtual int ObjectsInPaste();
  virtual void ClearPaste();
  virtual void SendMessageToObjects(int command, bool selectedOnly, CDiagramEntity* sender, HWND hwnd);

  int GetSize() const { return static_cast<int>(m_objs.size()); }
  // Replaces entity i (an index outside the list does nothing); the replaced entity goes back to the caller.
  void SetAt(int index, CDiagramEntity* entity);
  int Find(CDiagramEntity* entity) const;
  CDiagramEntity* FindObjectId(std::string_view idText) const;
  void Swap(int first, int second);
  void Clear();

  SIZE GetVirtualSize() const { return m_virtualSize; }
  void SetVirtualSize(SIZE size) { m_virtualSize = size; }
  std::vector<CDiagramEntity*>& GetData() { return m_objs; }
  std::vector<CDiagramEntity*>* GetPaste() const { return m_paste; }
  void SetPaste(std::vector<CDiagramEntity*>* paste) { m_paste = paste; }
  std::vector<CUndoItem*>& GetUndo() { return m_undo; }
  bool IsModified() const { return m_modified; }
  void SetModified(bool modified) { m_modified = modified; }

  // The first linkable line joining the first two selected entities, either way round; null when none.
  CDiagramEntity* IsObjectLinked();
  int GetSelectCount() const;
  void UnLinkableAll();

  SIZE GetMaxPosObject() const;
  SIZE GetTotalSize() const;
  POINT GetStartPoint() const;

  void ShotUndo();
  void ShotRedo();
  void ClearRedo();
  bool IsUndoPossible() const { return !m_undo.empty(); }
  bool IsRedoPossible() const { return !m_redo.empty(); }
  void PopUndo();
  // Most items kept on each stack; 0 keeps them all.
  void SetUndoStackSize(int size) { m_maxUndo = size; }
  int GetUndoStackSize() const { return m_maxUndo; }
  void SetRedoStackSize(int size) { m_maxRedo = size; }
  int GetRedoStackSize() const { return m_maxRedo; }

 private:
  // Clears, in every line of the diagram, the ends that point at `entity`.
  void DetachLinksTo(const CDiagramEntity* entity);
  void SelectedPair(CDiagramEntity*& first, CDiagramEntity*& second) const;
  void MoveTo(int from, int to);
  template <class Item>
  void PushSnapshot(std::vector<Item*>& stack, int limit);
  template <class Item>
  void RestoreSnapshot(std::vector<Item*>& stack);

  std::vector<CDiagramEntity*>* m_paste = nullptr;
  std::vector<CDiagramEntity*> m_objs;
  std::vector<CUndoItem*> m_undo;
  std::vector<CRedoItem*> m_redo;
  int m_maxUndo = 0;
  int m_maxRedo = 0;
  SIZE m_virtualSize = {0, 0};
  bool m_modified = false;
};

// Group numbers, handed out once per run from 1 upward, whichever diagram asks.
class CGroupFactory {
 public:
  static int GetNewGroup();
  static int m_sCurrentGroup;
};

}  // namespace SkyvaneLib
