// The link of a linkable line: for each of its two ends, the entity it is attached to (by pointer, and by id
// text, the persistent form that files and undo keep) and which point of the line is attached there; and the
// arrow heads.
#pragma once

#include <string>

namespace SkyvaneLib {

class CDiagramEntity;
class CDiagramEntityContainer;
class CXMLElement;
class IdIndex;

class CDiagramLink {
 public:
  CDiagramLink() = default;
  virtual ~CDiagramLink() = default;
  // Every field, the pointers included.
  CDiagramLink(const CDiagramLink&) = default;
  CDiagramLink& operator=(const CDiagramLink&) = default;

  // The types and id texts, without the pointers; the caller owns the new link.
  virtual CDiagramLink* Clone();

  void SetFromType(int type) { m_fromType = type; }
  int GetFromType() const { return m_fromType; }
  void SetToType(int type) { m_toType = type; }
  int GetToType() const { return m_toType; }
  void SetLinkType(int type) { m_linkType = type; }
  int GetLinkType() const { return m_linkType; }
  void SetFrom(CDiagramEntity* entity) { m_from = entity; }
  CDiagramEntity* GetFrom() const { return m_from; }
  void SetTo(CDiagramEntity* entity) { m_to = entity; }
  CDiagramEntity* GetTo() const { return m_to; }
  void SetFromId(const std::string& id) { m_fromId = id; }
  std::string GetFromId() const { return m_fromId; }
  void SetToId(const std::string& id) { m_toId = id; }
  std::string GetToId() const { return m_toId; }

  void RemoveFrom();
  void RemoveTo();
  // Copies the types and id texts of another link; the pointers become null (found again by id text).
  void CopyEnds(const CDiagramLink& source);

  // The "Links" element of the line named `name`; null unless both ends are attached. The caller owns it.
  CXMLElement* GetXMLElement(const std::string& name) const;
  // Reads a "Links" element and finds both ends in the container by their id texts.
  void SetXMLElement(CXMLElement* element, CDiagramEntityContainer* container);
  // The same, finding the ends in an index of the id texts as the file gave them (a whole file's links read
  // without a scan each); an end found takes its entity's id text, which a load may have renumbered.
  void SetXMLElement(CXMLElement* element, const IdIndex& ids);

 private:
  template <class Find>
  void ReadElement(CXMLElement* element, Find find);

  int m_fromType = 0;
  int m_toType = 0;
  int m_linkType = 32;
  std::string m_fromId;
  std::string m_toId;
  CDiagramEntity* m_from = nullptr;
  CDiagramEntity* m_to = nullptr;
};

}  // namespace SkyvaneLib
