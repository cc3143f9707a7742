// In-memory snapshot of a sysfs subtree: directories, attribute files with
// their text and symbolic links with their targets, with queries by name,
// value and path. Single-threaded; the tree stays as read until the next
// synchronize().
#ifndef QEX_SYSFS_H
#define QEX_SYSFS_H

#include <memory>
#include <string>
#include <vector>

#include "SysFsTreeElement.h"

class SysFs {
 public:
  static const std::string networkPath;

  SysFs();
  ~SysFs();
  SysFs(const SysFs&) = delete;
  SysFs& operator=(const SysFs&) = delete;

  void synchronize(const std::string& path);
  void deleteAll();

  bool exists(const std::string& name) const;
  bool exists(const std::string& name, const std::string& value) const;
  bool existsDeviceClass(unsigned int code) const;
  // Paths of the elements with that name and value ("notset": any value).
  std::vector<std::string> getPaths(const std::string& name, const std::string& value) const;
  bool existsPath(const std::string& path) const;
  // The value at path; links on the way are followed.
  std::string getValue(const std::string& path) const;
  int dirList(const std::string& path, std::vector<std::string>& names) const;

  void toCout(bool values, bool permissions, int level);
  void stats() const;

 private:
  using Elements = std::vector<std::unique_ptr<SysFsElement>>;

  int _traversDir(const std::string& path, Elements& elements) const;
  void _synchronize(const std::string& path, SysFsTreeElement* tree);
  std::string valueAt(const std::string& path, int depth) const;
  std::string rootPath() const;

  std::unique_ptr<SysFsTreeElement> m_root;
  int m_deepestLevel;
};

#endif
