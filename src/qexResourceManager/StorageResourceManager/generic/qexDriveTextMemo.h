// The sysfs texts that one drive walk needs more than once per drive (the
// vendor, the VPD page 0x80 serial number), read once while the walk runs.
// Outside a walk every call reads sysfs.
#ifndef QEX_DRIVE_TEXT_MEMO_H
#define QEX_DRIVE_TEXT_MEMO_H

#include <map>
#include <optional>
#include <string>

class qexDriveTextMemo {
 public:
  // One walk: the memo holds texts from construction to destruction, on
  // every path out of the walk, and forgets them when the scope ends.
  class Walk {
   public:
    explicit Walk(qexDriveTextMemo& memo);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    qexDriveTextMemo& memo;
  };

  // The texts as the query library gives them; nullopt when there is none.
  std::optional<std::string> vendor(const std::string& link);
  std::optional<std::string> serialPage(const std::string& link);

 private:
  using Texts = std::map<std::string, std::optional<std::string>>;
  std::optional<std::string> lookUp(Texts& texts, const std::string& link, char* (*read)(const char*));
  void end();
  bool active = false;
  Texts vendors, serials;
};

#endif
