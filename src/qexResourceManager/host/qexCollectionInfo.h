// How and when the host inventory was collected.
#ifndef QEX_COLLECTION_INFO_H
#define QEX_COLLECTION_INFO_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

class qexCollectionInfo {
 public:
  void setCollectionType(const std::string& value) { CollectionType = value; }
  std::string getCollectionType() const { return CollectionType; }
  // The configured push interval; one beyond what the field holds is shown
  // as the largest value it holds, never narrowed to another number.
  void setCollectionFrequencyMin(int64_t value) {
    CollectionFrequencyMin = static_cast<int>(std::min<int64_t>(std::max<int64_t>(value, INT_MIN), INT_MAX));
  }
  int getCollectionFrequencyMin() const { return CollectionFrequencyMin; }
  void setLastCollection(const std::string& value) { LastCollection = value; }
  std::string getLastCollection() const { return LastCollection; }

 private:
  std::string CollectionType;
  int CollectionFrequencyMin = 0;
  std::string LastCollection;
};

#endif
