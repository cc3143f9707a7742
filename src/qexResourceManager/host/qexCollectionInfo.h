// How and when the host inventory was collected.
#ifndef QEX_COLLECTION_INFO_H
#define QEX_COLLECTION_INFO_H

#include <string>

class qexCollectionInfo {
 public:
  void setCollectionType(const std::string& value) { CollectionType = value; }
  std::string getCollectionType() const { return CollectionType; }
  void setCollectionFrequencyMin(int value) { CollectionFrequencyMin = value; }
  int getCollectionFrequencyMin() const { return CollectionFrequencyMin; }
  void setLastCollection(const std::string& value) { LastCollection = value; }
  std::string getLastCollection() const { return LastCollection; }

 private:
  std::string CollectionType;
  int CollectionFrequencyMin = 0;
  std::string LastCollection;
};

#endif
