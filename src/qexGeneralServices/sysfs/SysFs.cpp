/*
 * Loads a directory tree from disk into nodes and answers most queries from that copy. synchronize
 * drops the old tree, gives the root a directory element and descends through _synchronize, which
 * takes one level at a time from _traversDir. Name queries walk the tree, while path queries split
 * the path into components and step down from the root. dirList, and valueAt when its last
 * component is a link, read the live file system instead, so they can be newer than the tree.
 * Before the first synchronize the root has no element and tree queries answer false or empty.
 */
#include "SysFs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "qexHostRoot.h"

const std::string SysFs::networkPath = "/sys/class/net";

namespace {

// Links followed within one lookup before it gives up (as the kernel's ELOOP).
constexpr int kMaxLinkHops = 40;

// Empty components are dropped, so "/sys//class/" gives "sys" and "class"; "." and ".." stay as
// ordinary names.
std::vector<std::string> tokens(const std::string& path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    if (next > pos) parts.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return parts;
}

// Compares whole components, so "/sys/class/network" is not below "/sys/class/net". The size test
// must come first, as std::equal reads as many parts as the prefix has.
bool startsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) {
  return parts.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), parts.begin());
}

std::string join(const std::vector<std::string>& parts, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < parts.size(); i++) out += "/" + parts[i];
  return out;
}

bool isLink(const std::string& path) {
  struct stat st;
  // lstat is needed here: stat would follow the link and report its target's type.
  return lstat(qexHostRoot::path(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string readLink(const std::string& path) {
  char buf[255];
  ssize_t got = readlink(qexHostRoot::path(path).c_str(), buf, 254);
  return got > 0 ? std::string(buf, static_cast<size_t>(got)) : "";
}

const SysFsTreeElement* childNamed(const SysFsTreeElement* tree, const std::string& name) {
  for (const auto& child : tree->getChildren())
    if (child->getElement() != nullptr && child->getElement()->getName() == name) return child.get();
  return nullptr;
}

// Visits every tree element below and including tree; visit returns false to
// skip the subtree of an element.
void walk(const SysFsTreeElement* tree, const std::function<bool(const SysFsElement&)>& visit) {
  if (tree == nullptr) return;
  // False prunes this subtree only; the siblings are still visited by the caller's loop.
  if (tree->getElement() != nullptr && !visit(*tree->getElement())) return;
  for (const auto& child : tree->getChildren()) walk(child.get(), visit);
}

int depthOf(const SysFsTreeElement* tree, int level) {
  int deepest = level;
  for (const auto& child : tree->getChildren()) deepest = std::max(deepest, depthOf(child.get(), level + 1));
  return deepest;
}

}  // namespace

SysFs::SysFs() : m_root(new SysFsTreeElement()), m_deepestLevel(0) {}
SysFs::~SysFs() = default;

void SysFs::deleteAll() {
  // A fresh node replaces the old tree rather than null, because the queries dereference m_root
  // unchecked.
  m_root.reset(new SysFsTreeElement());
  m_deepestLevel = 0;
}

void SysFs::synchronize(const std::string& path) {
  deleteAll();
  // The root's name is its full path, so a name query meets the root only when given that whole
  // path.
  m_root->setElement(new SysFsDirectory(path, path));
  _synchronize(path, m_root.get());
}

std::string SysFs::rootPath() const {
  return m_root->getElement() != nullptr ? m_root->getElement()->getPath() : "";
}

int SysFs::_traversDir(const std::string& path, Elements& elements) const {
  // _synchronize descends into directories only, so the link test matters for the starting path: a
  // link there leaves a root without children.
  if (isLink(path) || path.find("/sys/kernel/debug") != std::string::npos) return 0;
  struct dirent** list = nullptr;
  int n = scandir(qexHostRoot::path(path).c_str(), &list, nullptr, alphasort);
  if (n < 0) return -1;
  for (int i = 0; i < n; i++) {
    std::string name = list[i]->d_name;
    // Freed as soon as the name is copied, so that no continue below can leak the entry.
    free(list[i]);
    if (name == "." || name == "..") continue;
    std::string child = path + "/" + name;
    struct stat st;
    // An entry that vanished since the scan is skipped. lstat keeps links as links, so the tree
    // cannot run into a cycle through them.
    if (lstat(qexHostRoot::path(child).c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode))
      elements.emplace_back(new SysFsLink(name, child));
    else if (S_ISREG(st.st_mode))
      elements.emplace_back(new SysFsAttrib(name, child));
    else if (S_ISDIR(st.st_mode))
      elements.emplace_back(new SysFsDirectory(name, child));
  }
  free(list);
  // Counts every scanned entry, "." and ".." included: a directory holding two files returns 4.
  return n;
}

void SysFs::_synchronize(const std::string& path, SysFsTreeElement* tree) {
  Elements elements;
  _traversDir(path, elements);
  for (auto& element : elements) {
    std::string childPath = path + "/" + element->getName();
    // Type and name must be taken before release() below, which leaves element null.
    bool isDir = dynamic_cast<SysFsDirectory*>(element.get()) != nullptr;
    auto* child = new SysFsTreeElement(element.release());
    tree->addChildtoBack(child);
    if (isDir) _synchronize(childPath, child);
  }
}

bool SysFs::exists(const std::string& name) const {
  return exists(name, "");
}

bool SysFs::exists(const std::string& name, const std::string& value) const {
  if (name.empty()) return false;
  bool found = false;
  walk(m_root.get(), [&](const SysFsElement& e) {
    // An empty value matches any element of that name. The walk has no abort, so after a hit each
    // further visit returns false to cut the rest short.
    if (!found && e.getName() == name && (value.empty() || e.getValue() == value)) found = true;
    return !found;
  });
  return found;
}

bool SysFs::existsDeviceClass(unsigned int code) const {
  char text[16];
  // The attribute text is matched in full, so only classes ending in 00 are found: code 0x0104
  // looks for "0x010400".
  std::snprintf(text, sizeof text, "0x%04x00", code & 0xFFFF);
  return exists("class", text);
}

std::vector<std::string> SysFs::getPaths(const std::string& name, const std::string& value) const {
  std::vector<std::string> paths;
  walk(m_root.get(), [&](const SysFsElement& e) {
    // Unlike in exists, an empty value here matches only elements whose value is empty, such as
    // directories.
    if (e.getName() == name && (value == "notset" || e.getValue() == value)) {
      paths.push_back(e.getPath());
      // The subtree of a match is not searched, so elements of the same name nested in it are not
      // listed.
      return false;
    }
    return true;
  });
  return paths;
}

bool SysFs::existsPath(const std::string& path) const {
  if (path.empty() || m_root->getElement() == nullptr) return false;
  std::vector<std::string> parts = tokens(path), root = tokens(rootPath());
  if (!startsWith(parts, root)) return false;
  const SysFsTreeElement* tree = m_root.get();
  for (size_t i = root.size(); i < parts.size(); i++) {
    // Links have no children in the tree, so a path leading through one is reported as absent,
    // although getValue would follow it.
    tree = childNamed(tree, parts[i]);
    if (tree == nullptr) return false;
  }
  return true;
}

std::string SysFs::getValue(const std::string& path) const {
  return valueAt(path, 0);
}

std::string SysFs::valueAt(const std::string& path, int depth) const {
  if (m_root->getElement() == nullptr || depth > kMaxLinkHops) return "";
  std::vector<std::string> parts = tokens(path), root = tokens(rootPath());
  // Tested again after each followed link, so a target outside the loaded tree gives an empty
  // value.
  if (!startsWith(parts, root)) return "";
  const SysFsTreeElement* tree = m_root.get();
  for (size_t i = root.size(); i < parts.size(); i++) {
    tree = childNamed(tree, parts[i]);
    if (tree == nullptr) return "";
    const SysFsElement* e = tree->getElement();
    // Only links before the last component are followed here; a link in last place is the answer
    // itself and is handled after the loop.
    if (i + 1 < parts.size() && dynamic_cast<const SysFsLink*>(e) != nullptr) {
      std::vector<std::string> dir = tokens(e->getPath());
      dir.pop_back();
      std::string target = e->getValue();
      // Relative targets count from the link's own directory. With "/sys" loaded,
      // "/sys/class/net/eth0/address" and eth0 -> "../../devices/x/eth0", dir shrinks from sys,
      // class, net to sys, and the lookup restarts at "/sys/devices/x/eth0/address".
      while (target.compare(0, 3, "../") == 0) {
        target.erase(0, 3);
        if (!dir.empty()) dir.pop_back();
      }
      std::string next = join(dir, 0, dir.size()) + "/" + target + join(parts, i + 1, parts.size());
      return valueAt(next, depth + 1);
    }
  }
  if (tree == m_root.get() && parts.size() == root.size() && tree->getElement() == nullptr) return "";
  const SysFsElement* last = tree->getElement();
  std::string result = isLink(last->getPath()) ? readLink(last->getPath()) : last->getValue();

  std::vector<std::string> res = tokens(result);
  // Text not starting with a ".." component is returned unchanged. A relative link target becomes
  // an absolute path: "../../devices/x" read at "/sys/class/net/eth0" gives "/sys/devices/x".
  if (res.empty() || res[0] != "..") return result;
  std::vector<std::string> base = parts;
  base.pop_back();
  size_t skip = 0;
  while (skip < res.size() && res[skip] == "..") {
    if (!base.empty()) base.pop_back();
    skip++;
  }
  std::vector<std::string> all = base;
  all.insert(all.end(), res.begin() + static_cast<long>(skip), res.end());
  std::string out = join(all, 0, all.size());
  return out.empty() ? "/" : out;
}

int SysFs::dirList(const std::string& path, std::vector<std::string>& names) const {
  std::string p = (!path.empty() && path[0] == '/') ? path : "/" + path;
  if (isLink(p)) return 0;
  struct dirent** list = nullptr;
  int n = scandir(qexHostRoot::path(p).c_str(), &list, nullptr, alphasort);
  if (n < 0) return -1;
  std::vector<std::string> found;
  for (int i = 0; i < n; i++) {
    std::string name = list[i]->d_name;
    free(list[i]);
    if (name != "." && name != "..") found.push_back(name);
  }
  free(list);
  // New names go in front of those already in the list, which stays untouched when the scan fails.
  // The returned count includes "." and "..".
  names.insert(names.begin(), found.begin(), found.end());
  return n;
}

void SysFs::toCout(bool, bool, int) {
  // The depth only grows between deleteAll calls; a root without children counts as 0.
  m_deepestLevel = std::max(m_deepestLevel, depthOf(m_root.get(), 0));
}

void SysFs::stats() const {}
