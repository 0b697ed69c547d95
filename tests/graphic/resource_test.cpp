/*
 * Tests the resource registry, a string-keyed map of resources. A resource is shared by raising
 * its refCount, and Release deletes it, printing an info line, when the last reference goes,
 * unless keepAlive is positive. Register and Share repeat the factory's steps by hand.
 * CountedResource counts destructor runs in deletedCount, which SetUp zeroes, and TearDown checks
 * that each test leaves the registry empty.
 */
#include "engine/graphic/resource.h"

#include <gtest/gtest.h>

#include <string>

namespace Qel::ResourceManager {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Global because the destructor cannot reach the fixture.
int deletedCount = 0;

class CountedResource : public Resource {
 public:
  int GetResourceType() const override { return 7; }
  ~CountedResource() override { ++deletedCount; }
};

// Registers as the shader program factory does.
CountedResource* Register(const char* name) {
  auto* resource = new CountedResource;
  // The entry starts with its own RefCount of 1, which stays 1 when the resource is shared.
  resource->entry = Registry().InsertString(resource, name);
  // A zero keepAlive lets the last Release delete at once.
  resource->keepAlive = 0;
  return resource;
}

// Shares a registered resource as the factory's lookup does.
Resource* Share(const char* name) {
  ADT::Bucket* entry = Registry().FindString(name);
  // A missing name, or an entry with no value, yields nullptr and changes no count.
  if (entry == nullptr || entry->Value() == nullptr) return nullptr;
  auto* resource = static_cast<Resource*>(entry->Value());
  resource->refCount += 1;
  return resource;
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { deletedCount = 0; }
  void TearDown() override { EXPECT_EQ(Registry().Count(), 0u) << "a test left a resource registered"; }
};

TEST_F(RegistryTest, IsAStringKeyedMapOf256SlotsThatDeletesOnRelease) {
  EXPECT_EQ(Registry().BucketCount(), 256u);
  auto* resource = Register("stage");
  ASSERT_NE(resource->entry, nullptr);
  EXPECT_STREQ(resource->entry->Name(), "stage");
  EXPECT_EQ(resource->entry->RefCount(), 1);
  CaptureStdout();
  Resource::Release(resource);
  EXPECT_EQ(GetCapturedStdout(), "Info: [Resource::DeleteResource] Deleted resource 'stage'.\n");
}

TEST_F(RegistryTest, SharedResourceIsDeletedByTheLastRelease) {
  auto* resource = Register("shader/solid.vert");
  EXPECT_EQ(Share("shader/solid.vert"), resource);
  EXPECT_EQ(Share("shader/solid.vert"), resource);
  // That is 1 from registering plus 2 shares: two releases bring it to 1 without output, and the
  // third deletes.
  EXPECT_EQ(resource->refCount, 3);
  EXPECT_EQ(resource->entry->RefCount(), 1) << "sharing is counted in the resource, not the entry";

  CaptureStdout();
  Resource::Release(resource);
  Resource::Release(resource);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(deletedCount, 0);

  CaptureStdout();
  Resource::Release(resource);
  EXPECT_EQ(GetCapturedStdout(), "Info: [Resource::DeleteResource] Deleted resource 'shader/solid.vert'.\n");
  EXPECT_EQ(deletedCount, 1);
  EXPECT_EQ(Registry().FindString("shader/solid.vert"), nullptr);
}

TEST_F(RegistryTest, DeletionLineShowsAtMost30CharactersOfTheName) {
  // The name is 37 characters; the line keeps the first 30, newline included.
  const char* name = "#version 330\n#name A long shader name";
  auto* resource = Register(name);
  CaptureStdout();
  Resource::Release(resource);
  EXPECT_EQ(GetCapturedStdout(),
            "Info: [Resource::DeleteResource] Deleted resource '" + std::string(name, 30) + "'.\n");
}

TEST_F(RegistryTest, PositiveKeepAliveKeepsAnUnreferencedResourceRegistered) {
  auto* resource = Register("kept");
  resource->keepAlive = 50;
  Resource::Release(resource);
  EXPECT_EQ(deletedCount, 0);
  EXPECT_EQ(Registry().FindString("kept"), resource->entry);

  // Back at 0, the next Release deletes it, so TearDown finds the registry empty.
  resource->keepAlive = 0;
  CaptureStdout();
  Resource::Release(resource);
  GetCapturedStdout();
  EXPECT_EQ(deletedCount, 1);
}

TEST_F(RegistryTest, NullNameFindsNothing) { EXPECT_EQ(Registry().FindString(nullptr), nullptr); }

}  // namespace
}  // namespace Qel::ResourceManager
