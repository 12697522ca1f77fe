// The checklist shared by the PERFORM CHECKLIST commands.
#include "runtime/checklist.h"

namespace qm {

// Constant-initialised: the entry table starts absent and is allocated only by Made.
constinit ChecklistState Checklist;

// Any indexing or iteration allocates the 512 entries, each starting at the values -1 and the
// empty text.
ChecklistEntries::Table& ChecklistEntries::Made() {
  if (!table_) table_ = std::make_unique<Table>();
  return *table_;
}

void ResetChecklist() {
  // Only where a run wrote; entries never made are as a reset leaves them.
  if (Checklist.entries.Exist()) {
    for (ChecklistEntry& entry : Checklist.entries) {
      // Entries still equal to a fresh ChecklistEntry are skipped, so the reset writes only the
      // entries a run changed.
      if (entry.a != -1 || entry.b != -1 || entry.c != -1 || entry.d != -1 || !entry.text.empty()) {
        entry = ChecklistEntry{};
      }
    }
  }
  Checklist.count = 0;
  Checklist.exists = 0;
  Checklist.hasValues = 0;
  Checklist.hasStrings = 0;
}

bool SetChecklistText(int32_t entry, std::string_view text) {
  if (entry < 0 || entry >= kChecklistEntries) return false;
  // Texts longer than 255 characters keep their first 255; a 300-character text loses its last 45.
  Checklist.entries[static_cast<size_t>(entry)].text = std::string(text.substr(0, kChecklistTextLimit));
  return true;
}

void ChecklistBegin(bool hasValues, bool hasStrings) {
  Checklist.count = 0;
  Checklist.hasValues = hasValues ? 1 : 0;
  Checklist.hasStrings = hasStrings ? 1 : 0;
}

ChecklistEntry* ChecklistAppend() {
  // With a count of 511 the call answers entry 511 and the count becomes 512; every later call
  // answers nullptr until ChecklistBegin.
  if (Checklist.count < 0 || Checklist.count >= kChecklistEntries) return nullptr;
  return &Checklist.entries[static_cast<std::size_t>(Checklist.count++)];
}

ChecklistEntry* ChecklistAppend(std::string_view text) {
  ChecklistEntry* entry = ChecklistAppend();
  if (entry != nullptr) entry->text = std::string(text.substr(0, kChecklistTextLimit));
  return entry;
}

void ChecklistEnd(bool listed) { Checklist.exists = listed ? 1 : 0; }

}  // namespace qm
