// The engine tables, process-wide, and their life cycle.
#include "display/engine_tables.h"

#include "display/number_maps.h"

namespace qm {

// The three tables live for the whole process; their capacities grow as runs need them, and those
// capacities stay for later runs.
EngineTable<DisplayEntity> DisplayEntityTable(kDisplayEntityCapacity, kTableGrowthReserve);
EngineTable<ImageRecord, platform::Surface*> ImageTable(kImageCapacity, kImageGrowthReserve);
EngineTable<DrawRequest> DrawRequestQueue(kDrawRequestCapacity, kTableGrowthReserve);

namespace {

// Calls `step` with every table, in the order display entities, images, draw requests.
template <typename Step>
void ForEachTable(Step&& step) {
  step(DisplayEntityTable);
  step(ImageTable);
  step(DrawRequestQueue);
}

}  // namespace

bool CreateEngineTables() {
  bool created = true;
  // Once one Create fails, the && skips the Create of every table after it; all three are then
  // destroyed, so a failed start leaves no table allocated.
  ForEachTable([&](auto& table) { created = created && table.Create(); });
  if (!created) {
    ForEachTable([](auto& table) { table.Destroy(); });
    return false;
  }
  return true;
}

void FreeEngineTables() {
  ForEachTable([](auto& table) { table.Destroy(); });
}

void ClearEngineTables() {
  // The records are zero-filled but the tables keep their capacity; the number maps are emptied
  // too, so no number still maps to a record just cleared.
  ForEachTable([](auto& table) { table.ClearRecords(); });
  ClearNumberMaps();
}

void ResetEngineTables() {
  DisplayEntityTable.Reset();
  ImageTable.Reset();
  DrawRequestQueue.Reset();
}

int32_t InitGameData() {
  ClearEngineTables();
  ResetEngineTables();
  // Clear, then Reset, then image record 0 is taken, so no image number lookup can yield 0;
  // DrawableImage and EntityImage treat index 0 as no image.
  NewImage();
  return 1;
}

int32_t FreeGameData() { return 1; }

int32_t NewDisplayEntity() {
  const int32_t index = DisplayEntityTable.Take(RecordStart::ZeroFilled);
  if (index == kNoRecord) return kNoRecord;
  DisplayEntity& entity = DisplayEntityTable[index];
  entity.backgroundImage[0] = entity.backgroundImage[1] = -1;
  entity.scaleX = entity.scaleY = 1.0f;
  return index;
}

int32_t NewImage() { return ImageTable.Take(RecordStart::ZeroFilled); }

int32_t NewDrawRequest() { return DrawRequestQueue.Take(RecordStart::AsLeft); }

}  // namespace qm
