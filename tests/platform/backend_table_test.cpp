/*
 * ChooseBackend is run over a three-entry table of fake services whose availability checks and
 * open calls are plain functions. The globals gFirstAvailable and gFirstOpens steer the first
 * entry, and gTried collects each open in call order, so every case checks both the service
 * returned and the opens attempted. The globals are reset at the top of each case because the
 * table holds only function pointers.
 */
#include "platform/backend_table.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::platform {
namespace {

struct FakeService {
  std::string name;
};

FakeService gFirst{"first"}, gSecond{"second"}, gLast{"last"};
bool gFirstAvailable = true, gFirstOpens = true;
std::string gTried;

bool FirstAvailable() { return gFirstAvailable; }
bool Yes() { return true; }
bool No() { return false; }
FakeService* OpenFirst() {
  gTried += "first ";
  return gFirstOpens ? &gFirst : nullptr;
}
FakeService* OpenSecond() {
  gTried += "second ";
  return &gSecond;
}
FakeService* OpenLast() {
  gTried += "last ";
  return &gLast;
}

constexpr BackendEntry<FakeService> kBackends[] = {
    {"first", FirstAvailable, OpenFirst}, {"second", No, OpenSecond}, {"last", Yes, OpenLast}};

TEST(BackendTable, TheNamedBackendComesFirstThenTheListInOrderSkippingWhatIsUnavailableOrFails) {
  struct Case {
    const char* requested;
    bool firstAvailable, firstOpens;
    const char* chosen;
    const char* tried;
  };
  // Traced: with nothing requested and first failing to open, first is tried and dropped, second
  // is passed over unopened because No reports it unavailable, and last is chosen, so tried reads
  // "first last ".
  const Case cases[] = {
      {"", true, true, "first", "first "},
      {"", false, true, "last", "last "},          // unavailable: not even tried
      {"", true, false, "last", "first last "},    // fails to open: the next one
      {"last", true, true, "last", "last "},       // asked for by name
      {"second", true, true, "first", "first "},   // the named one is unavailable: the list decides
      {"missing", true, true, "first", "first "},  // an unknown name: the list decides
  };
  for (const Case& c : cases) {
    gFirstAvailable = c.firstAvailable;
    gFirstOpens = c.firstOpens;
    gTried.clear();
    FakeService* chosen = ChooseBackend(kBackends, c.requested);
    ASSERT_NE(chosen, nullptr) << c.requested;
    EXPECT_EQ(chosen->name, c.chosen) << c.requested;
    EXPECT_EQ(gTried, c.tried) << c.requested;
  }
}

}  // namespace
}  // namespace qm::platform
