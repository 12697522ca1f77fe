// The registry store: its text form read back as written, names matched without regard to case,
// damaged or oversized stores read as empty, and the store file shared by writes that keep each
// other's values.
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/system_memory.h"
#include "temp_folder.h"

namespace qm::platform {
namespace {

RegistryValue Dword(const std::string& name, uint32_t value) {
  RegistryValue stored;
  stored.name = name;
  stored.dword = value;
  return stored;
}

RegistryValue Text(const std::string& name, const std::string& text) {
  RegistryValue stored;
  stored.name = name;
  stored.type = RegistryValueType::Text;
  stored.text = text;
  return stored;
}

TEST(RegistryStoreText, WhatIsWrittenReadsBack) {
  RegistryStore store;
  RegistryKey& game = store.CreateKey("Software\\Maker\\Game", "Num");
  RegistryStore::SetValue(game, Dword("Score", 0xFFFFFFFFu));
  RegistryStore::SetValue(game, Text("Odd name 100%", std::string("caf\xE9 \n\r%:", 9)));
  RegistryStore::SetValue(game, Text("", ""));
  store.CreateKey("Software\\Other", "");
  const auto parsed = RegistryStore::Parse(store.Serialise());
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Serialise(), store.Serialise());
  const RegistryKey* key = parsed->FindKey("SOFTWARE\\maker\\GAME");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->path, "Software\\Maker\\Game");  // kept as first written
  EXPECT_EQ(key->className, "Num");
  const RegistryValue* text = RegistryStore::FindValue(*key, "odd NAME 100%");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, std::string("caf\xE9 \n\r%:", 9));
  EXPECT_EQ(RegistryStore::FindValue(*key, "score")->dword, 0xFFFFFFFFu);
  EXPECT_NE(RegistryStore::FindValue(*key, ""), nullptr);
  EXPECT_NE(parsed->FindKey("software\\other"), nullptr);
}

TEST(RegistryStoreText, ASecondWriteReplacesTheValueKeepingItsSpelling) {
  RegistryStore store;
  RegistryKey& key = store.CreateKey("Key", "Num");
  RegistryStore::SetValue(key, Dword("Score", 1));
  RegistryStore::SetValue(store.CreateKey("KEY", "Other"), Dword("SCORE", 2));
  ASSERT_EQ(store.Keys().size(), 1u);
  EXPECT_EQ(store.Keys()[0].className, "Num");
  ASSERT_EQ(key.values.size(), 1u);
  EXPECT_EQ(key.values[0].name, "Score");
  EXPECT_EQ(key.values[0].dword, 2u);
}

TEST(RegistryStoreText, DamagedStoresReadAsNothing) {
  const std::string header = "QUILLMOOR REGISTRY 1\n";
  const std::string cases[] = {
      "",
      "QUILLMOOR REGISTRY 2\n",
      header + "D :Score 00000001\n",               // a value before any key
      header + "K :Key\n",                          // a key without its class
      header + "K :Key :Num extra\n",               // a word too many
      header + "K Key :Num\n",                      // a field without its ':'
      header + "K :Key :Num\nD :Score 0001\n",      // a short number
      header + "K :Key :Num\nD :Score 0000000G\n",  // not hex
      header + "K :Key :Num\nT :Name :%4\n",        // a cut escape
      header + "K :Key :Num\nT :Name :%ZZ\n",       // not an escape
      header + "K :Key :Num\nX :Name :x\n",         // an unknown line
      header + "K :Key :Num\n\n",                   // an empty line
      header + std::string(kRegistryStoreLimit, 'K'),
  };
  for (const std::string& bytes : cases)
    EXPECT_FALSE(RegistryStore::Parse(bytes).has_value()) << bytes.substr(0, 60);
  EXPECT_TRUE(RegistryStore::Parse(header + "K :Key :Num\r\nD :A 0000000a\r\n").has_value());
}

class RegistryStoreFile : public ::testing::Test {
 protected:
  void SetUp() override { OverrideWindowsFolder(folder_.Path()); }
  void TearDown() override { OverrideWindowsFolder(""); }
  testing::TempFolder folder_;
};

TEST_F(RegistryStoreFile, ValuesPersistAndMatchWithoutCase) {
  EXPECT_FALSE(ReadRegistryDword("Software\\Test\\Game", "Score").has_value());
  ASSERT_TRUE(WriteRegistryDword("Software\\Test\\Game", "Score", 0xFFFFFFFFu));
  ASSERT_TRUE(WriteRegistryDword("software\\test\\game", "Level", 3));
  ASSERT_TRUE(WriteRegistryText("Software\\Synth", "CurrentInstrument", "Piano"));
  EXPECT_EQ(ReadRegistryDword("SOFTWARE\\TEST\\GAME", "SCORE"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadRegistryDword("Software\\Test\\Game", "level"), 3u);
  EXPECT_EQ(ReadRegistryText("software\\synth", "currentinstrument"), "Piano");
  EXPECT_FALSE(ReadRegistryDword("Software\\Synth", "CurrentInstrument").has_value());  // a text
  EXPECT_EQ(ReadRegistryKeyClass("Software\\Test\\Game"), kRegistryNumberClass);
  // The key path stays a name inside the store: no folder is made from it.
  ASSERT_TRUE(WriteRegistryDword("..\\..\\escape", "x", 1));
  EXPECT_EQ(ReadRegistryDword("..\\..\\ESCAPE", "X"), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "escape"));
}

// A damaged store reads as holding nothing; the next write moves it aside, so nothing is lost.
TEST_F(RegistryStoreFile, ADamagedStoreIsKeptAside) {
  folder_.Write("registry.dat", "not a registry");
  EXPECT_FALSE(ReadRegistryDword("Key", "Name").has_value());
  ASSERT_TRUE(WriteRegistryDword("Key", "Name", 7));
  EXPECT_EQ(ReadRegistryDword("Key", "Name"), 7u);
  EXPECT_EQ(folder_.Read("registry.dat.damaged"), "not a registry");
}

TEST(SystemMemory, AvailableIsMemAvailablePlusSwapFree) {
  const struct {
    const char* meminfo;
    uint64_t bytes;
  } cases[] = {
      {"MemTotal: 100 kB\nMemAvailable:   2000 kB\nSwapFree: 48 kB\n", 2048u * 1024},
      {"MemAvailable: 10 kB\n", 10240},
      {"SwapFree: x kB\nMemAvailable:\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AvailablePagingBytesOf(c.meminfo), c.bytes) << c.meminfo;
  EXPECT_GT(AvailablePagingBytes(), 0u);
}

}  // namespace
}  // namespace qm::platform
