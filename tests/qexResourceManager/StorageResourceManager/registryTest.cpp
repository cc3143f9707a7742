// The class registry and the factory list: re-registration, letter case,
// rank order, and one list for the whole process, also from a loaded module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "kit/qexFakeStorage.h"
#include "qexRegistryManager.h"
#include "qexStorageControllerFactoryRegistrar.h"

namespace {

using Registry = qexRegistryManager<_QEX_STORAGE_CONTROLLER_CLASS_METADATA>;

// Neither claim function is called by this file: the address stored in the record tells which
// registration is in the list, and the test compares it with that of claimB.
bool claimA(uint32_t, uint32_t, std::string&, bool, qexStorageController**) { return false; }
bool claimB(uint32_t, uint32_t, std::string&, bool, qexStorageController**) { return true; }
void refresh(ISubject*) {}

// Lists the class names in list order, so one comparison checks content, order and count together.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const auto& r : Registry::_registryList()) out.push_back(r.className);
  return out;
}

TEST(ClassRegistry, SameNameReplacesAndMovesToTheEnd) {
  // The list belongs to the whole process, so records left by other registrations would spoil the
  // exact comparison below.
  Registry::_registryList().clear();
  Registry first({"first", claimA, refresh});
  Registry other({"other", claimA, refresh});
  // The list goes from first, other to other, first: the old record is dropped and the new one
  // appended. FIRST differs in case and so becomes a third record.
  Registry again({"first", claimB, refresh});
  Registry upper({"FIRST", claimA, refresh});
  EXPECT_EQ((std::vector<std::string>{"other", "first", "FIRST"}), names());
  EXPECT_EQ(&claimB, Registry::_registryList()[1].claimDevice);
  Registry::_registryList().clear();
}

TEST(ClassRegistry, OneListAlsoForALoadedModule) {
  Registry::_registryList().clear();
  // The module's static registration runs inside dlopen, so the list has to be emptied before this
  // call and not after it.
  void* module = dlopen(QEX_REGISTRY_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  auto classList = reinterpret_cast<void* (*)()>(dlsym(module, "registryModuleClassList"));
  auto factoryList = reinterpret_cast<void* (*)()>(dlsym(module, "registryModuleFactoryList"));
  ASSERT_NE(nullptr, classList);
  ASSERT_NE(nullptr, factoryList);
  // Addresses are compared, since a second list inside the module could hold equal records.
  EXPECT_EQ(&Registry::_registryList(), classList());
  EXPECT_EQ(&qexRegistryManager<IqexStorageControllerFactory*>::_registryList(), factoryList());
  EXPECT_EQ((std::vector<std::string>{"moduleClass"}), names());
  // The module stays loaded: its record's functions live there.
}

TEST(FactoryList, RankDecidesTheOrder) {
  qexTest::FactoryListScope scope({});
  qexTest::FakeFactory generic, mega, smart;
  qexStorageControllerFactoryRegistrar s(QEX_FACTORY_RANK_SMARTRAID, &smart);
  qexStorageControllerFactoryRegistrar g(QEX_FACTORY_RANK_GENERIC, &generic);
  qexStorageControllerFactoryRegistrar m(QEX_FACTORY_RANK_MEGARAID, &mega);
  // Neither a second registration of the same factory under another rank nor a null one adds an
  // entry, so three remain.
  qexStorageControllerFactoryRegistrar twice(QEX_FACTORY_RANK_SMARTRAID, &generic);
  qexStorageControllerFactoryRegistrar none(QEX_FACTORY_RANK_GENERIC, nullptr);
  EXPECT_EQ((std::vector<IqexStorageControllerFactory*>{&generic, &mega, &smart}), scope.list());
}

}  // namespace
