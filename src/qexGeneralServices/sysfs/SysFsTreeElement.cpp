/*
 * Builds a tree by sole ownership, so destroying a node frees its element and, recursively,
 * everything below it; getters only lend access.
 */
#include "SysFsTreeElement.h"

SysFsTreeElement::SysFsTreeElement() = default;
SysFsTreeElement::SysFsTreeElement(SysFsElement* element) : m_element(element) {}
SysFsTreeElement::~SysFsTreeElement() = default;

void SysFsTreeElement::setElement(SysFsElement* element) { m_element.reset(element); }
SysFsElement* SysFsTreeElement::getElement() const { return m_element.get(); }

void SysFsTreeElement::addChildtoBack(SysFsTreeElement* child) {
  // A null child is dropped, so getChildren() never yields a null entry.
  if (child != nullptr) m_children.emplace_back(child);
}

const std::vector<std::unique_ptr<SysFsTreeElement>>& SysFsTreeElement::getChildren() const {
  return m_children;
}
