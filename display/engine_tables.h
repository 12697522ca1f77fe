// The display's engine tables (display entities, images, queued drawing requests), and the
// whole-table operations that prepare and tear down the run-time data: CreateEngineTables once at start-up,
// InitGameData at every display set-up of the editor loop and at the start of every run, FreeGameData at the
// end of every run and whenever the editor loop closes the display, FreeEngineTables once at exit. Capacities
// reached in a run stay for later runs.
#pragma once
#include <cstdint>

#include "display/display_entity.h"
#include "display/draw_request.h"
#include "display/image_record.h"
#include "runtime/engine_table.h"

namespace qm {

// Initial capacities, and the free records kept before a take (the image table keeps more).
inline constexpr int32_t kDisplayEntityCapacity = 2;
inline constexpr int32_t kImageCapacity = 16;
inline constexpr int32_t kDrawRequestCapacity = 2;
inline constexpr int32_t kImageGrowthReserve = 12;

extern EngineTable<DisplayEntity> DisplayEntityTable;
// Beside each image record, the surface it owns (the table's column): kept when the records are
// cleared, grown with them.
extern EngineTable<ImageRecord, platform::Surface*> ImageTable;
extern EngineTable<DrawRequest> DrawRequestQueue;

// Allocates every table at its initial capacity. False when memory is exhausted.
bool CreateEngineTables();
// Deletes every table.
void FreeEngineTables();
// Every record of every table zero-filled, and the six number maps emptied.
void ClearEngineTables();
// Every table emptied and chained afresh.
void ResetEngineTables();

// Run start: tables cleared and reset, image record 0 taken (so no user's number ever maps to
// it). The 3D engine's tables are its own (engine3d/engine3d_tables.h). Returns 1.
int32_t InitGameData();
// Run end: nothing of the display's tables is freed here (the next InitGameData clears them).
// Returns 1.
int32_t FreeGameData();

// Takes a record as its table starts one; kNoRecord when none could be taken (runtime error 101
// is then pending). The kinds' own Parts add what each New does beyond this.
int32_t NewDisplayEntity();  // zero-filled; scale 1.0, no background images
int32_t NewImage();          // zero-filled
int32_t NewDrawRequest();    // as left: every queue operation writes what its replay reads

}  // namespace qm
