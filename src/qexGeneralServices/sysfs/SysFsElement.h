// Elements of the sysfs tree model: a directory, an attribute file with its
// text, or a symbolic link with its target. Paths are the product's own;
// they are opened below the host root.
#ifndef QEX_SYSFS_ELEMENT_H
#define QEX_SYSFS_ELEMENT_H

#include <sys/stat.h>

#include <string>

class SysFsElement {
 public:
  SysFsElement();
  SysFsElement(const std::string& name, const std::string& path);
  SysFsElement(const SysFsElement& other);
  SysFsElement& operator=(const SysFsElement&) = delete;
  virtual ~SysFsElement();

  virtual std::string getName() const;
  virtual std::string getPath() const;
  virtual std::string getValueSeparator() const;
  virtual std::string getValue() const;

  struct stat getStat() const;
  bool loadStatData(const std::string& path);
  std::string getPermissions() const;

 protected:
  std::string m_name;
  std::string m_path;
  struct stat m_stat;
};

class SysFsAttrib : public SysFsElement {
 public:
  SysFsAttrib();
  SysFsAttrib(const std::string& name, const std::string& path);
  SysFsAttrib(const SysFsAttrib& other);

  std::string getValueSeparator() const override;
  std::string getValue() const override;

  // Runs of blanks and newlines become one blank; trailing ones go.
  static std::string prettify(const std::string& raw);

 private:
  std::string m_value;
};

class SysFsDirectory : public SysFsElement {
 public:
  SysFsDirectory();
  SysFsDirectory(const std::string& name, const std::string& path);
  SysFsDirectory(const SysFsDirectory& other);
};

class SysFsLink : public SysFsElement {
 public:
  SysFsLink();
  SysFsLink(const std::string& name, const std::string& path);
  SysFsLink(const SysFsLink& other);

  std::string getValueSeparator() const override;
  std::string getValue() const override;

 private:
  std::string m_target;
};

#endif
