// One node of the sysfs tree model: an owned element and its owned children
// in insertion order.
#ifndef QEX_SYSFS_TREE_ELEMENT_H
#define QEX_SYSFS_TREE_ELEMENT_H

#include <memory>
#include <vector>

#include "SysFsElement.h"

class SysFsTreeElement {
 public:
  SysFsTreeElement();
  // Takes ownership of element.
  explicit SysFsTreeElement(SysFsElement* element);
  SysFsTreeElement(const SysFsTreeElement&) = delete;
  SysFsTreeElement& operator=(const SysFsTreeElement&) = delete;
  ~SysFsTreeElement();

  // Takes ownership of element (the previous one is deleted).
  void setElement(SysFsElement* element);
  SysFsElement* getElement() const;
  // Takes ownership of child.
  void addChildtoBack(SysFsTreeElement* child);
  const std::vector<std::unique_ptr<SysFsTreeElement>>& getChildren() const;

 private:
  std::unique_ptr<SysFsElement> m_element;
  std::vector<std::unique_ptr<SysFsTreeElement>> m_children;
};

#endif
