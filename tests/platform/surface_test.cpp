/*
 * Tests the display surfaces in every RGB format with ordinary and padded row pitch, plus some
 * cases tied to one format. Covered are fills, nearest-neighbour stretching and mirroring, colour
 * keys given as value ranges, rectangle checks and clipping, blits within one surface, format
 * conversion, locks and text contexts, lost and restored surfaces, injected results, flip chains,
 * references, creation checks, mip chains, compressed and texture formats, and change stamps.
 * Several tests watch the whole-surface fill that is kept as a pending value and written out a row
 * at a time only when rows are used. PixelsAre compares every pixel with an expected function, so
 * most expected images are read from a copy taken before the operation.
 */
#include "platform/display/surface.h"

#include <algorithm>
#include <climits>
#include <string>

#include "tests/platform/surface_fixture.h"

namespace qm::platform {
namespace {

using Surfaces = SurfaceFormats;

// Rectangles exclude right and bottom, so {0, 0, 1, 1} covers pixel (0, 0) alone; every other
// pixel keeps Make's zero background.
TEST_P(Surfaces, FillOfAOnePixelRectangleSetsExactlyThatPixel) {
  Surface* s = Make(8, 6);
  uint32_t red = Pack(255, 0, 0);
  Rect one{0, 0, 1, 1};
  ASSERT_EQ(s->Fill(&one, red), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*s, [&](int x, int y) { return x == 0 && y == 0 ? red : 0u; }));
}

// The fill value is not refused for being too wide: it is cut to the bits the format holds, as
// PixelValueMask gives them.
TEST_P(Surfaces, FillKeepsOnlyThePixelWidthOfTheValue) {
  Surface* s = Make(3, 2);
  ASSERT_EQ(s->Fill(nullptr, 0xABCDEF12u), DisplayResult::Ok);
  EXPECT_EQ(s->PixelAt(2, 1), 0xABCDEF12u & PixelValueMask(Format()));
}

// With 2-byte pixels the tight pitch of 10 pixels is 20 bytes, so padded mode must give at least
// 36; ordinary mode only promises no less than tight.
TEST_P(Surfaces, PitchIsPaddedInTheTestMode) {
  Surface* s = Make(10, 2);
  int tight = 10 * BytesPerPixel(Format());
  if (PaddedPitchForTests()) {
    EXPECT_GE(s->Pitch(), tight + 16);
  } else {
    EXPECT_GE(s->Pitch(), tight);
  }
}

// A source whose pixel (x, y) has a value distinct from every other pixel in any format.
Surface* MakeNumbered(SurfaceFormats& t, int w, int h, Surface* s) {
  // Red climbs by 16 per column and green by 32 per row from 8, steps that stay distinct when
  // channels are cut to five bits; blue 200 keeps every pixel off the zero background. Red fits a
  // byte only up to x = 15.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s->SetPixelAt(x, y,
                    PackRgb(std::get<0>(t.GetParam()),
                            {static_cast<uint8_t>(8 + 16 * x), static_cast<uint8_t>(8 + 32 * y), 200}));
    }
  }
  return s;
}

struct StretchCase {
  int srcW, srcH, dstW, dstH;
  uint32_t flags;
};

// The expected source pixel is x * srcW / dstW rounded down, then mirrored as srcW - 1 - sx; for 3
// to 7 wide, x = 3 reads 9 / 7 = 1 and x = 6 reads 18 / 7 = 2, and mirrored 3 to 6 wide, x = 0
// reads 2.
TEST_P(Surfaces, StretchAndMirrorFollowTheNearestNeighbourRule) {
  const StretchCase cases[] = {
      {2, 2, 4, 4, 0},
      {3, 2, 7, 5, 0},
      {4, 4, 2, 2, 0},
      {3, 1, 3, 1, kBltMirrorLeftRight},
      {2, 3, 2, 3, kBltMirrorUpDown},
      {3, 2, 6, 3, kBltMirrorLeftRight | kBltMirrorUpDown},
  };
  for (const StretchCase& c : cases) {
    Surface* src = MakeNumbered(*this, c.srcW, c.srcH, Make(c.srcW, c.srcH));
    Surface* dst = Make(c.dstW, c.dstH);
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, c.flags), DisplayResult::Ok);
    EXPECT_TRUE(PixelsAre(*dst,
                          [&](int x, int y) {
                            int sx = x * c.srcW / c.dstW, sy = y * c.srcH / c.dstH;
                            if (c.flags & kBltMirrorLeftRight) sx = c.srcW - 1 - sx;
                            if (c.flags & kBltMirrorUpDown) sy = c.srcH - 1 - sy;
                            return src->PixelAt(sx, sy);
                          }))
        << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH << " flags " << c.flags;
  }
}

// Doubling 2x2 to 4x4 must turn each source pixel into a whole 2x2 block, e.g. destination (3, 2)
// reads source (1, 1).
TEST_P(Surfaces, IntegerStretchGivesWholeBlocks) {
  Surface* src = MakeNumbered(*this, 2, 2, Make(2, 2));
  Surface* dst = Make(4, 4);
  ASSERT_EQ(dst->Blt(nullptr, src, nullptr, 0), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*dst, [&](int x, int y) { return src->PixelAt(x / 2, y / 2); }));
}

// Pixels 0 and 3 stay black from Make and pixel 2 is dark blue, so with the key range 0 to dark
// only the red at x = 1 is copied over the white.
TEST_P(Surfaces, SourceColourKeyRangeKeepsTheDestinationUnderKeyedPixels) {
  uint32_t white = Pack(255, 255, 255), red = Pack(255, 0, 0), dark = Pack(0, 0, 8);
  Surface* src = Make(4, 1);
  src->SetPixelAt(1, 0, red);
  src->SetPixelAt(2, 0, dark);
  src->SetColorKey({0, dark});  // black and the dark blue are both transparent
  Surface* dst = Make(4, 1, white);
  ASSERT_EQ(dst->Blt(nullptr, src, nullptr, kBltKeySrc), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*dst, [&](int x, int) { return x == 1 ? red : white; }));
  Surface* fast = Make(6, 2, white);
  // BltFast puts the source's top-left at (2, 1), so its red at x = 1 lands at (3, 1) and the
  // 4-pixel row fills x 2 to 5 exactly.
  ASSERT_EQ(fast->BltFast(2, 1, src, nullptr, kBltFastSrcColorKey), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*fast, [&](int x, int y) { return x == 3 && y == 1 ? red : white; }));
}

// Keyed blits of rows wider and narrower than the blitter's groups of pixels, from a part of the
// source onto a part of a destination that holds a pattern of its own: every transparent pixel
// leaves the destination's pixel under it, every other one is copied, whatever its column.
TEST_P(Surfaces, KeyedBlitsOfEveryWidthLeaveEachTransparentPixelsDestination) {
  const uint32_t dark = Pack(0, 0, 8);
  // Widths below, at and just above 8, 16 and 32 give rows made of whole groups, of groups plus a
  // remainder, and of a remainder only.
  for (int width : {1, 3, 7, 8, 9, 16, 17, 33}) {
    Surface* src = Make(width + 2, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < width + 2; ++x) {
        // Every third pixel black or the dark blue (both transparent), the others a colour.
        const int kind = (x * 5 + y) % 6;
        // Non-key pixels always have green 200, so none of them falls inside the key range by
        // chance.
        src->SetPixelAt(x, y, kind == 0 ? 0 : kind == 3 ? dark : Pack(static_cast<uint8_t>(16 * x), 200, 40));
      }
    }
    src->SetColorKey({0, dark});
    // The destination is three columns wider on the left, two on the right and a row taller, so
    // the target rectangle has untouched pixels on every side that must keep their pattern.
    Surface* dst = Make(width + 5, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < width + 5; ++x) dst->SetPixelAt(x, y, Pack(90, static_cast<uint8_t>(8 * x), 250));
    }
    Surface* before = Make(width + 5, 4);
    // An unkeyed full copy keeps the destination as it was, to read what transparent pixels must
    // leave behind.
    ASSERT_EQ(before->Blt(nullptr, dst, nullptr, 0), DisplayResult::Ok);
    const Rect from{1, 1, 1 + width, 3}, to{3, 2, 3 + width, 4};
    ASSERT_EQ(dst->Blt(&to, src, &from, kBltKeySrc), DisplayResult::Ok) << width;
    EXPECT_TRUE(PixelsAre(*dst,
                          [&](int x, int y) {
                            if (x < to.left || x >= to.right || y < to.top || y >= to.bottom)
                              return before->PixelAt(x, y);
                            const uint32_t v = src->PixelAt(x - to.left + from.left, y - to.top + from.top);
                            // The key is the value range 0 to dark, so a source value at or below
                            // dark is transparent and the earlier destination pixel is expected
                            // there.
                            return v <= dark ? before->PixelAt(x, y) : v;
                          }))
        << "width " << width;
  }
}

TEST_P(Surfaces, RectanglesNotWhollyInsideAreRefusedAndDrawNothing) {
  Surface* dst = Make(10, 10);
  Surface* src = Make(4, 4, Pack(255, 255, 255));
  // In turn: a negative left, a right of 11 past the width of 10, an empty width, right before
  // left, and a bottom of 11; each must be refused as destination, as source rectangle and in
  // Fill.
  const Rect bad[] = {{-1, 5, 0, 6}, {5, 5, 11, 6}, {3, 3, 3, 4}, {4, 4, 2, 6}, {0, 9, 1, 11}};
  for (const Rect& r : bad) {
    EXPECT_EQ(dst->Fill(&r, 0xFFFF), DisplayResult::InvalidRect);
    EXPECT_EQ(dst->Blt(&r, src, nullptr, 0), DisplayResult::InvalidRect);
    EXPECT_EQ(src->Blt(nullptr, dst, &r, 0), DisplayResult::InvalidRect);
  }
  // A 4x4 source at (8, 8) would reach 12 on a 10-wide surface.
  EXPECT_EQ(dst->BltFast(8, 8, src, nullptr, 0), DisplayResult::InvalidRect);
  EXPECT_EQ(dst->BltFast(-1, 0, src, nullptr, 0), DisplayResult::InvalidRect);
  // x plus the source width passes INT_MAX here and in the next line, and the call must still be
  // refused.
  EXPECT_EQ(dst->BltFast(INT_MAX - 1, 0, src, nullptr, 0), DisplayResult::InvalidRect);
  EXPECT_EQ(dst->BltFast(0, INT_MAX, src, nullptr, 0), DisplayResult::InvalidRect);
  // Its width and height do not fit an int, and the fill must still be refused.
  const Rect huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  EXPECT_EQ(dst->Fill(&huge, 1), DisplayResult::InvalidRect);
  // No refused call may have drawn any pixel.
  EXPECT_TRUE(PixelsAre(*dst, [](int, int) { return 0u; }));
}

TEST_P(Surfaces, BlitsWithinOneSurfaceReadTheSourceAsItWasBefore) {
  struct Case {
    Rect from, to;
    uint32_t flags;
  };
  const Case cases[] = {
      {{0, 0, 6, 5}, {2, 3, 8, 8}, 0},                    // down and right
      {{2, 3, 8, 8}, {0, 0, 6, 5}, 0},                    // up and left
      {{0, 2, 8, 6}, {0, 3, 8, 7}, 0},                    // one row down, full width
      {{1, 1, 5, 4}, {2, 1, 6, 4}, kBltMirrorLeftRight},  // mirrored one column over
      {{0, 0, 4, 4}, {1, 1, 9, 9}, 0},                    // stretched over itself
      {{1, 1, 7, 7}, {0, 0, 6, 6}, kBltMirrorUpDown},
  };
  for (const Case& c : cases) {
    Surface* s = Make(10, 10);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        s->SetPixelAt(x, y, Pack(static_cast<uint8_t>(8 + 24 * x), static_cast<uint8_t>(8 + 24 * y), 100));
      }
    }
    Surface* before = Make(10, 10);
    ASSERT_EQ(before->Blt(nullptr, s, nullptr, 0), DisplayResult::Ok);
    // The source and destination are the same surface and overlap, yet every destination pixel
    // must show the source as it was before the blit.
    ASSERT_EQ(s->Blt(&c.to, s, &c.from, c.flags), DisplayResult::Ok);
    int fw = c.from.Width(), fh = c.from.Height(), tw = c.to.Width(), th = c.to.Height();
    EXPECT_TRUE(PixelsAre(*s,
                          [&](int x, int y) {
                            if (x < c.to.left || x >= c.to.right || y < c.to.top || y >= c.to.bottom)
                              return before->PixelAt(x, y);
                            // Same nearest-neighbour rule as in the stretch test, measured inside
                            // the two rectangles; e.g. 4x4 stretched onto 8x8 at (1, 1), pixel (4,
                            // 4) reads offset 3 * 4 / 8 = 1, so before's (1, 1).
                            int sx = (x - c.to.left) * fw / tw, sy = (y - c.to.top) * fh / th;
                            if (c.flags & kBltMirrorLeftRight) sx = fw - 1 - sx;
                            if (c.flags & kBltMirrorUpDown) sy = fh - 1 - sy;
                            return before->PixelAt(c.from.left + sx, c.from.top + sy);
                          }))
        << "from (" << c.from.left << "," << c.from.top << ") to (" << c.to.left << "," << c.to.top << ")";
  }
}

TEST_P(Surfaces, AClipperClipsTheDestinationAndTheSourceFollows) {
  Surface* src = MakeNumbered(*this, 4, 4, Make(4, 4));
  Surface* dst = Make(10, 10);
  Clipper* clipper = CreateClipper();
  clipper->SetClipRect({2, 2, 8, 8});
  dst->SetClipper(clipper);
  // The clipper is released straight after being set; the clipped blits below rely on the surface
  // keeping it.
  clipper->Release();
  Rect partly{-2, 0, 6, 8};  // 4x4 stretched to 8x8, its left part outside
  ASSERT_EQ(dst->Blt(&partly, src, nullptr, 0), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*dst, [&](int x, int y) {
    bool inside = x >= 2 && x < 6 && y >= 2 && y < 8;
    // The 8x8 destination rectangle starts at x = -2 with each source pixel doubled, so
    // destination x reads source (x + 2) / 2; only x 2 to 5 and y 2 to 7, where it meets the clip
    // rectangle, may change.
    return inside ? src->PixelAt((x + 2) / 2, y / 2) : 0u;
  }));
  Rect outside{20, 20, 24, 24};
  // Wholly outside the clip rectangle is accepted and draws nothing, unlike the refusal without a
  // clipper.
  EXPECT_EQ(dst->Blt(&outside, src, nullptr, 0), DisplayResult::Ok);
  Rect huge{INT_MIN, 0, INT_MAX, 8};  // wider than an int counts
  EXPECT_EQ(dst->Blt(&huge, src, nullptr, 0), DisplayResult::InvalidRect);
  // Its width of 2,000,000,000 still fits an int (limit 2,147,483,647), so it is accepted and
  // clipped.
  Rect wide{-1000000000, 2, 1000000000, 8};
  EXPECT_EQ(dst->Blt(&wide, src, nullptr, 0), DisplayResult::Ok);
  EXPECT_EQ(dst->BltFast(8, 8, src, nullptr, 0), DisplayResult::InvalidRect);  // BltFast never clips
}

TEST_P(Surfaces, ConversionToThisFormatTruncatesEachChannel) {
  const Rgb colours[] = {{255, 255, 255}, {128, 128, 128}, {1, 2, 3}, {0, 0, 0}, {255, 0, 127}, {7, 3, 250}};
  for (PixelFormat from : kRgbFormats) {
    Surface* src = Make(6, 1, 0, from);
    for (int i = 0; i < 6; ++i) src->SetPixelAt(i, 0, PackRgb(from, colours[i]));
    Surface* dst = Make(6, 1);
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, 0), DisplayResult::Ok);
    EXPECT_TRUE(
        PixelsAre(*dst, [&](int x, int) { return PackRgb(Format(), UnpackPixel(from, src->PixelAt(x, 0))); }))
        << "from " << PixelFormatName(from);
  }
}

TEST(SurfaceConversion, TwentyFourBitToFiveSixFive) {
  EXPECT_EQ(PackRgb(PixelFormat::R5G6B5, {255, 255, 255}), 0xFFFFu);
  // 128 cut to five bits is 16 for red (0x8000) and blue (0x10), and to six bits 32 for green
  // (0x400), together 0x8410.
  EXPECT_EQ(PackRgb(PixelFormat::R5G6B5, {128, 128, 128}), 0x8410u);
  // In X1R5G5B5 white leaves the top bit clear.
  EXPECT_EQ(PackRgb(PixelFormat::X1R5G5B5, {255, 255, 255}), 0x7FFFu);
  // Unpacking shifts the bits back without filling the low ones, so 31 becomes 248 and 63 becomes
  // 252.
  EXPECT_EQ(UnpackPixel(PixelFormat::R5G6B5, 0xFFFF), (Rgb{248, 252, 248}));
}

TEST_P(Surfaces, LockedSurfacesAreBusyAndLocksDoNotNest) {
  Surface* s = Make(4, 4);
  Surface* src = Make(4, 4);
  LockedRect locked;
  EXPECT_EQ(s->Unlock(), DisplayResult::NotLocked);
  Rect part{1, 2, 3, 4};
  ASSERT_EQ(s->Lock(&part, kLockWait, locked), DisplayResult::Ok);
  // A lock of part of the surface points at the part's first pixel, here row 2 plus one pixel,
  // while the pitch stays that of the whole surface.
  EXPECT_EQ(locked.bits, s->Row(2) + BytesPerPixel(Format()));
  EXPECT_EQ(locked.pitch, s->Pitch());
  LockedRect again;
  // While locked the surface refuses a second lock and is busy as a fill target, as either side of
  // a blit and for a text context.
  EXPECT_EQ(s->Lock(nullptr, 0, again), DisplayResult::SurfaceBusy);
  EXPECT_EQ(s->Fill(nullptr, 1), DisplayResult::SurfaceBusy);
  EXPECT_EQ(s->Blt(nullptr, src, nullptr, 0), DisplayResult::SurfaceBusy);
  EXPECT_EQ(src->Blt(nullptr, s, nullptr, 0), DisplayResult::SurfaceBusy);
  EXPECT_EQ(s->BeginTextContext(), DisplayResult::SurfaceBusy);
  EXPECT_EQ(s->Unlock(), DisplayResult::Ok);
  EXPECT_EQ(s->Unlock(), DisplayResult::NotLocked);
  // A text context makes the surface busy in the same way until EndTextContext.
  ASSERT_EQ(s->BeginTextContext(), DisplayResult::Ok);
  EXPECT_EQ(s->Fill(nullptr, 1), DisplayResult::SurfaceBusy);
  EXPECT_EQ(s->Lock(nullptr, 0, again), DisplayResult::SurfaceBusy);
  s->EndTextContext();
  EXPECT_EQ(s->Fill(nullptr, 1), DisplayResult::Ok);
}

TEST_P(Surfaces, LostSurfacesRefuseEverythingUntilRestored) {
  // Only the video-memory surface is lost; the system-memory one must survive LoseAllSurfaces.
  Surface* s = Make(4, 4, 0, PixelFormat::Dxt5, kCapsOffscreenPlain | kCapsVideoMemory);
  Surface* system = Make(4, 4, 0, PixelFormat::Dxt5, kCapsOffscreenPlain | kCapsSystemMemory);
  LoseAllSurfaces();
  LockedRect locked;
  EXPECT_FALSE(system->IsLost());
  EXPECT_EQ(s->Lock(nullptr, 0, locked), DisplayResult::SurfaceLost);
  EXPECT_EQ(s->Fill(nullptr, 1), DisplayResult::SurfaceLost);
  EXPECT_EQ(s->Blt(nullptr, system, nullptr, 0), DisplayResult::SurfaceLost);
  EXPECT_EQ(system->Blt(nullptr, s, nullptr, 0), DisplayResult::SurfaceLost);
  EXPECT_EQ(s->BltFast(0, 0, system, nullptr, 0), DisplayResult::SurfaceLost);
  EXPECT_EQ(s->BeginTextContext(), DisplayResult::SurfaceLost);
  // One injected failure makes the first Restore fail and leave the surface lost; the next
  // succeeds.
  InjectSurfaceError(SurfaceOp::Restore, DisplayResult::SurfaceLost, 1);
  EXPECT_EQ(s->Restore(), DisplayResult::SurfaceLost);
  EXPECT_TRUE(s->IsLost());
  EXPECT_EQ(s->Restore(), DisplayResult::Ok);
  EXPECT_FALSE(s->IsLost());
  EXPECT_EQ(s->Fill(nullptr, 1), DisplayResult::Ok);
}

TEST_P(Surfaces, InjectedResultsLastTheirCountAndDrawNothing) {
  Surface* s = Make(2, 2);
  // An injected result for the Blt operation is also what Fill returns; a count of 2 lasts two
  // calls, draws nothing, and the third fill goes through.
  InjectSurfaceError(SurfaceOp::Blt, DisplayResult::WasStillDrawing, 2);
  EXPECT_EQ(s->Fill(nullptr, 1), DisplayResult::WasStillDrawing);
  EXPECT_EQ(s->Fill(nullptr, 1), DisplayResult::WasStillDrawing);
  EXPECT_EQ(s->PixelAt(0, 0), 0u);
  EXPECT_EQ(s->Fill(nullptr, 1), DisplayResult::Ok);
  EXPECT_EQ(s->PixelAt(0, 0), 1u);
  InjectSurfaceError(SurfaceOp::Create, DisplayResult::OutOfMemory, 1);
  Surface* none = nullptr;
  // The failed Create must leave the output pointer null.
  EXPECT_EQ(Surface::Create({4, 4, Format()}, none), DisplayResult::OutOfMemory);
  EXPECT_EQ(none, nullptr);
}

TEST_P(Surfaces, FlipSwapsTheMemoryOfTheTwoBuffers) {
  Surface *front = nullptr, *back = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeFlipChain(front, back));
  // One reference is the chain's, one the reference GetAttachedSurface handed out, which the last
  // line of the test drops.
  EXPECT_EQ(back->References(), 2);
  uint8_t* frontMemory = front->Row(0);
  uint8_t* backMemory = back->Row(0);
  uint32_t red = Pack(255, 0, 0), green = Pack(0, 255, 0);
  back->Fill(nullptr, red);
  ASSERT_EQ(front->Flip(), DisplayResult::Ok);
  // Flip exchanges the two buffers' memory rather than copying pixels, so the row pointers trade
  // places.
  EXPECT_EQ(front->Row(0), backMemory);
  EXPECT_EQ(back->Row(0), frontMemory);
  EXPECT_EQ(front->PixelAt(5, 3), red);
  back->Fill(nullptr, green);
  ASSERT_EQ(front->Flip(), DisplayResult::Ok);
  EXPECT_EQ(front->PixelAt(0, 0), green);
  EXPECT_EQ(back->PixelAt(0, 0), red);  // the frame before last
  // Only the front of the chain may flip.
  EXPECT_EQ(back->Flip(), DisplayResult::InvalidCaps);
  LoseAllSurfaces();
  ASSERT_EQ(front->Restore(), DisplayResult::Ok);  // the back buffer comes back with the chain
  EXPECT_FALSE(back->IsLost());
  EXPECT_EQ(back->Fill(nullptr, red), DisplayResult::Ok);
  // What remains is the chain's reference, released with the front in TearDown.
  EXPECT_EQ(back->Release(), 1);
}

// A fill of the whole surface is kept as a value until its pixels are used; whatever uses them
// next (a smaller fill, a blit from or onto it, a lock, a flip) must see the filled value.
TEST_P(Surfaces, WholeSurfaceFillsShowWhereverThePixelsAreUsed) {
  const uint32_t red = Pack(255, 0, 0), green = Pack(0, 255, 0), blue = Pack(0, 0, 255);
  Surface* s = Make(6, 4, red);
  Rect inner{1, 1, 3, 2};
  ASSERT_EQ(s->Fill(&inner, green), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*s, [&](int x, int y) { return x >= 1 && x < 3 && y == 1 ? green : red; }));

  // Filling again with the value it held before the smaller fill must not be skipped.
  ASSERT_EQ(s->Fill(nullptr, red), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*s, [&](int, int) { return red; }));

  Surface* source = Make(6, 4, blue);
  Rect corner{0, 0, 2, 2};
  ASSERT_EQ(s->Blt(&corner, source, &corner, 0), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*s, [&](int x, int y) { return x < 2 && y < 2 ? blue : red; }));

  ASSERT_EQ(s->Fill(nullptr, green), DisplayResult::Ok);
  LockedRect locked;
  ASSERT_EQ(s->Lock(nullptr, 0, locked), DisplayResult::Ok);
  // Row 3 is the last of the 4; its first pixel is assembled from BytesPerPixel bytes, lowest byte
  // first.
  const uint8_t* last = locked.bits + static_cast<std::ptrdiff_t>(3) * locked.pitch;
  uint32_t lastPixel = 0;
  for (int i = 0; i < BytesPerPixel(Format()); ++i) lastPixel |= static_cast<uint32_t>(last[i]) << (8 * i);
  EXPECT_EQ(lastPixel, green);
  ASSERT_EQ(s->Unlock(), DisplayResult::Ok);

  // A surface lost after a fill comes back with the restore marker, not the filled value.
  ASSERT_EQ(s->Fill(nullptr, blue), DisplayResult::Ok);
  LoseAllSurfaces();
  ASSERT_EQ(s->Restore(), DisplayResult::Ok);
  // The restored surface holds a marker of its own, so a pending blue fill must not survive the
  // loss.
  EXPECT_NE(s->PixelAt(0, 0), blue);
  ASSERT_EQ(source->Restore(), DisplayResult::Ok);
}

// The whole-surface fill is written out a row at a time, as rows are used: a keyed blit into a
// few rows writes those, a plain copy from the surface fills the destination under rows still
// pending without writing them, a copy over whole rows of it overwrites them unwritten, reading a
// pixel writes its row only, and a lock writes every row it reaches. Every read shows the fill.
TEST_P(Surfaces, AWholeFillIsWrittenOutOnlyInTheRowsThatAreUsed) {
  const uint32_t red = Pack(255, 0, 0), green = Pack(0, 255, 0), blue = Pack(0, 0, 255),
                 white = Pack(255, 255, 255);
  const auto pendingRows = [](const Surface& surface) {
    std::string rows;
    // One character per row: 'p' where the fill is still pending, '.' where its row is written.
    for (int y = 0; y < surface.Height(); ++y) rows += surface.RowIsPending(y) ? 'p' : '.';
    return rows;
  };
  Surface* s = Make(8, 6, blue);
  Surface* sprite = Make(3, 2, green);
  sprite->SetPixelAt(1, 0, 0);
  sprite->SetColorKey({0, 0});
  ASSERT_EQ(s->Fill(nullptr, red), DisplayResult::Ok);
  EXPECT_EQ(pendingRows(*s), "pppppp");
  // The 3x2 sprite at (2, 3) writes rows 3 and 4 only, giving "ppp..p".
  ASSERT_EQ(s->BltFast(2, 3, sprite, nullptr, kBltFastSrcColorKey), DisplayResult::Ok);
  EXPECT_EQ(pendingRows(*s), "ppp..p");
  const auto picture = [&](int x, int y) {
    const bool spritePixel = x >= 2 && x < 5 && y >= 3 && y < 5 && !(x == 3 && y == 3);
    return spritePixel ? green : red;
  };

  Surface* screen = Make(10, 6, white);
  const Rect shown{1, 0, 9, 6};
  // A plain copy out of s fills the screen with the pending value but leaves every row of s
  // pending.
  ASSERT_EQ(screen->Blt(&shown, s, nullptr, 0), DisplayResult::Ok);
  EXPECT_EQ(pendingRows(*s), "ppp..p");
  EXPECT_TRUE(PixelsAre(*screen, [&](int x, int y) { return x < 1 || x >= 9 ? white : picture(x - 1, y); }));

  Surface* band = Make(8, 2, white);
  const Rect rows{0, 1, 8, 3};
  // The white band covers rows 1 and 2 across the full width, so they are overwritten without the
  // fill ever being written: "p....p".
  ASSERT_EQ(s->Blt(&rows, band, nullptr, 0), DisplayResult::Ok);
  EXPECT_EQ(pendingRows(*s), "p....p");
  // Reading (7, 5) writes row 5 alone, leaving row 0 the only pending one.
  EXPECT_EQ(s->PixelAt(7, 5), red);
  EXPECT_EQ(pendingRows(*s), "p.....");
  LockedRect locked;
  ASSERT_EQ(s->Lock(nullptr, 0, locked), DisplayResult::Ok);
  EXPECT_EQ(pendingRows(*s), "......");
  // The first byte of the locked memory is the lowest byte of red, so the lock wrote row 0 out.
  EXPECT_EQ(locked.bits[0], static_cast<uint8_t>(red));
  ASSERT_EQ(s->Unlock(), DisplayResult::Ok);
  EXPECT_TRUE(PixelsAre(*s, [&](int x, int y) { return y == 1 || y == 2 ? white : picture(x, y); }));
}

// A flip takes the back buffer's pending rows along to the front.
TEST_P(Surfaces, FlipsKeepThePendingRowsOfEachBuffer) {
  Surface *front = nullptr, *back = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeFlipChain(front, back));
  const uint32_t red = Pack(255, 0, 0), green = Pack(0, 255, 0), blue = Pack(0, 0, 255);
  ASSERT_EQ(front->Fill(nullptr, blue), DisplayResult::Ok);
  front->SetPixelAt(0, 0, green);
  ASSERT_EQ(back->Fill(nullptr, red), DisplayResult::Ok);
  back->SetPixelAt(5, 2, green);
  // Before the flip the front's row 0 was written by SetPixelAt and the back's row 2 likewise;
  // after it the front has the back's rows (row 0 pending, row 2 written) and the back the front's
  // (row 0 written, row 1 pending).
  ASSERT_EQ(front->Flip(), DisplayResult::Ok);
  EXPECT_TRUE(front->RowIsPending(0));
  EXPECT_FALSE(front->RowIsPending(2));
  EXPECT_FALSE(back->RowIsPending(0));
  EXPECT_TRUE(back->RowIsPending(1));
  EXPECT_TRUE(PixelsAre(*front, [&](int x, int y) { return x == 5 && y == 2 ? green : red; }));
  EXPECT_TRUE(PixelsAre(*back, [&](int x, int y) { return x == 0 && y == 0 ? green : blue; }));
  // Drops the reference GetAttachedSurface gave; the chain goes with the front in TearDown.
  back->Release();
}

// A source known to hold one value is drawn as a fill of that value: every way of drawing it
// (stretched, mirrored, keyed, from a surface never written) must give what a copy gives.
TEST_P(Surfaces, ASourceHoldingOneValueDrawsAsItsPixelsWould) {
  const uint32_t white = Pack(255, 255, 255), red = Pack(255, 0, 0);
  struct Case {
    const char* name;
    uint32_t value;  // what the whole source holds (0: fresh memory, never filled)
    uint32_t flags;
    bool keyedOnValue;  // the source's colour key covers its value
    bool drawn;
  };
  const Case cases[] = {
      {"fresh source", 0, 0, false, true},
      {"filled source", red, 0, false, true},
      {"mirrored", red, kBltMirrorLeftRight | kBltMirrorUpDown, false, true},
      {"keyed, value transparent", red, kBltKeySrc, true, false},
      {"keyed, value not transparent", red, kBltKeySrc, false, true},
  };
  for (const Case& c : cases) {
    Surface* src = c.value == 0 ? Make(2, 2) : Make(2, 2, c.value);
    // A key range of exactly the source's value makes every pixel transparent; the range 1 to 1
    // leaves red opaque.
    if (c.flags & kBltKeySrc) src->SetColorKey(c.keyedOnValue ? ColorKey{c.value, c.value} : ColorKey{1, 1});
    Surface* dst = Make(6, 5, white);
    Rect stretched{1, 1, 5, 4};
    ASSERT_EQ(dst->Blt(&stretched, src, nullptr, c.flags), DisplayResult::Ok) << c.name;
    const auto inside = [&](int x, int y) { return x >= 1 && x < 5 && y >= 1 && y < 4; };
    // The 2x2 source is stretched to 4x3 at (1, 1); when drawn every pixel inside takes the one
    // value, and otherwise the white stays.
    EXPECT_TRUE(PixelsAre(*dst, [&](int x, int y) { return inside(x, y) && c.drawn ? c.value : white; }))
        << c.name;
    // Drawing from the source must not change the value it holds.
    EXPECT_TRUE(PixelsAre(*src, [&](int, int) { return c.value; })) << c.name;
  }
}

TEST(SurfaceReferences, ReleasingAFlipChainReleasesItsBackBuffer) {
  std::size_t before = Surface::LiveSurfaces().size();
  Surface* front = nullptr;
  ASSERT_EQ(Surface::Create({8, 8, PixelFormat::R5G6B5, kCapsPrimary | kCapsFlip, 1, 1}, front),
            DisplayResult::Ok);
  // A flip chain with one back buffer adds two live surfaces.
  EXPECT_EQ(Surface::LiveSurfaces().size(), before + 2);
  Surface* back = nullptr;
  ASSERT_EQ(front->GetAttachedSurface(kCapsBackBuffer, back), DisplayResult::Ok);
  // Release of the front returns 0 yet only the front leaves the live list; the back stays live
  // until its own reference goes.
  EXPECT_EQ(front->Release(), 0);
  EXPECT_EQ(Surface::LiveSurfaces().size(), before + 1);  // still held by `back`
  EXPECT_EQ(back->Release(), 0);
  EXPECT_EQ(Surface::LiveSurfaces().size(), before);
}

TEST(SurfaceCreation, DescriptionsAreChecked) {
  struct Case {
    SurfaceDesc desc;
    DisplayResult result;
  };
  const Case cases[] = {
      {{0, 4, PixelFormat::R5G6B5}, DisplayResult::InvalidParams},
      {{4, -1, PixelFormat::R5G6B5}, DisplayResult::InvalidParams},
      {{kMaxSurfaceSide + 1, 4, PixelFormat::R5G6B5}, DisplayResult::InvalidParams},
      {{kMaxSurfaceSide, 1, PixelFormat::X8R8G8B8}, DisplayResult::Ok},
      {{64, 64, PixelFormat::R5G6B5, kCapsTexture | kCapsMipMap, 7}, DisplayResult::Ok},
      {{64, 64, PixelFormat::R5G6B5, kCapsTexture | kCapsMipMap, 8}, DisplayResult::InvalidParams},
      {{64, 64, PixelFormat::R5G6B5, kCapsTexture, 3}, DisplayResult::InvalidParams},
      {{4, 4, static_cast<PixelFormat>(40)}, DisplayResult::InvalidCaps},
      {{4, 4, static_cast<PixelFormat>(static_cast<int>(kLastPixelFormat) + 1), kCapsTexture},
       DisplayResult::InvalidCaps},
      {{4, 4, PixelFormat::R5G6B5, kCapsPrimary, 1, 1}, DisplayResult::InvalidCaps},
      // The texture formats make textures only: no plain surface, render target or Z buffer.
      {{4, 4, PixelFormat::A4R4G4B4, kCapsTexture | kCapsMipMap, 3}, DisplayResult::Ok},
      {{4, 4, PixelFormat::P8, kCapsTexture}, DisplayResult::Ok},
      {{4, 4, PixelFormat::A8R8G8B8}, DisplayResult::InvalidCaps},
      {{4, 4, PixelFormat::A1R5G5B5, kCapsTexture | kCaps3DDevice}, DisplayResult::InvalidCaps},
      {{4, 4, PixelFormat::P8, kCapsTexture | kCapsZBuffer}, DisplayResult::InvalidCaps},
  };
  for (const Case& c : cases) {
    Surface* s = nullptr;
    EXPECT_EQ(Surface::Create(c.desc, s), c.result) << c.desc.width << "x" << c.desc.height;
    // Create leaves the pointer null exactly when it refuses.
    EXPECT_EQ(s != nullptr, c.result == DisplayResult::Ok);
    if (s) s->Release();
  }
}

// Big surfaces may take the memory of big ones released before them: whatever those held, a new
// surface starts all zero, whether it takes the whole of the old memory or a part.
TEST(SurfaceCreation, NewBigSurfacesAreZeroAfterWrittenOnesWereReleased) {
  struct Case {
    int width, height;
    PixelFormat format;
  };
  const Case cases[] = {
      {1024, 768, PixelFormat::X8R8G8B8},                                       // large pages
      {1024, 768, PixelFormat::X8R8G8B8},                                       // the same size again
      {1024, 768, PixelFormat::R5G6B5},                                         // a part of one
      {640, 480, PixelFormat::R5G6B5},    {1024, 1024, PixelFormat::X8R8G8B8},  // more than any released one
  };
  for (const Case& c : cases) {
    Surface* s = nullptr;
    ASSERT_EQ(Surface::Create({c.width, c.height, c.format}, s), DisplayResult::Ok);
    bool zero = true;
    for (int y = 0; y < s->Height(); ++y) {
      const uint8_t* row = s->Row(y);
      // The whole pitch is checked, including the padding bytes after each row.
      zero = zero && std::all_of(row, row + s->Pitch(), [](uint8_t b) { return b == 0; });
    }
    EXPECT_TRUE(zero) << c.width << "x" << c.height;
    // Filling every byte with 0xA5 before release means any reused memory that is not cleared
    // would show up in the next case.
    for (int y = 0; y < s->Height(); ++y) std::fill_n(s->Row(y), s->Pitch(), uint8_t{0xA5});
    s->Release();
  }
}

TEST(SurfaceCreation, MipChainsHalveDownToOnePixel) {
  Surface* s = nullptr;
  ASSERT_EQ(Surface::Create({16, 4, PixelFormat::X8R8G8B8, kCapsTexture | kCapsMipMap, 5}, s),
            DisplayResult::Ok);
  Surface* level = s;
  // The loop releases each level it visits, the top one included, so the top is given an extra
  // reference first; the final line drops the one from Create.
  level->AddRef();
  std::vector<std::pair<int, int>> sizes;
  while (level) {
    sizes.emplace_back(level->Width(), level->Height());
    Surface* next = nullptr;
    // Each level's attached surface is the next smaller one, and the loop stops when none comes
    // back.
    level->GetAttachedSurface(0, next);
    level->Release();
    level = next;
  }
  // Each side halves until it is 1, then stays: 16x4, 8x2, 4x1, 2x1, 1x1.
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}));
  s->Release();
}

TEST(SurfaceCreation, CompressedSurfacesHaveALinearSizeAndRefuseBlitsAndText) {
  struct Case {
    PixelFormat format;
    int w, h;
    std::size_t size;
  };
  const Case cases[] = {
      {PixelFormat::Dxt1, 16, 16, 128}, {PixelFormat::Dxt5, 16, 16, 256}, {PixelFormat::Dxt3, 5, 3, 32}};
  for (const Case& c : cases) {
    Surface* s = nullptr;
    ASSERT_EQ(Surface::Create({c.w, c.h, c.format, kCapsTexture}, s), DisplayResult::Ok);
    LockedRect locked;
    ASSERT_EQ(s->Lock(nullptr, 0, locked), DisplayResult::Ok);
    EXPECT_EQ(locked.linearSize, c.size);
    s->Unlock();
    // Compressed surfaces lock for their bytes but refuse fills and text contexts.
    EXPECT_EQ(s->Fill(nullptr, 0), DisplayResult::Unsupported);
    EXPECT_EQ(s->BeginTextContext(), DisplayResult::Unsupported);
    s->Release();
  }
}

// Texture formats take fills and blits: colours converted with their alpha, opaque from the
// display formats, keys and stretching as in the display formats; palette indices copy only
// between palettised surfaces.
TEST(TextureFormats, FillsAndBlitsConvertThroughAlpha) {
  auto make = [](PixelFormat format, int w, int h) {
    Surface* s = nullptr;
    EXPECT_EQ(Surface::Create({w, h, format, kCapsTexture}, s), DisplayResult::Ok);
    return s;
  };
  Surface* rgb = make(PixelFormat::R5G6B5, 2, 1);
  rgb->SetPixelAt(0, 0, PackRgb(PixelFormat::R5G6B5, {255, 0, 0}));
  rgb->SetPixelAt(1, 0, PackRgb(PixelFormat::R5G6B5, {0, 0, 255}));
  struct Case {
    PixelFormat format;
    uint32_t red, blue;  // the two pixels after the blit
  };
  // The display-format pixels arrive opaque: in A1R5G5B5 red is the alpha bit 0x8000 plus 0x7C00,
  // in A8R8G8B8 red is 248, the 5-6-5 value's bits widened.
  const Case cases[] = {{PixelFormat::A1R5G5B5, 0xFC00, 0x801F},
                        {PixelFormat::A4R4G4B4, 0xFF00, 0xF00F},
                        {PixelFormat::A8R8G8B8, 0xFFF80000, 0xFF0000F8}};
  for (const Case& c : cases) {
    // Stretching 2 to 4 doubles each pixel, so x = 1 is still red and x = 2 already blue.
    Surface* texture = make(c.format, 4, 1);  // stretched two to one
    ASSERT_EQ(texture->Blt(nullptr, rgb, nullptr, 0), DisplayResult::Ok) << PixelFormatName(c.format);
    EXPECT_EQ(texture->PixelAt(1, 0), c.red) << PixelFormatName(c.format);
    EXPECT_EQ(texture->PixelAt(2, 0), c.blue) << PixelFormatName(c.format);
    // Half-transparent blue back to 32 bits keeps its alpha; to 5-6-5 just the colour.
    ASSERT_EQ(texture->Fill(nullptr, ArgbToPixel(c.format, 0x800000FF)), DisplayResult::Ok);
    Surface* wide = make(PixelFormat::A8R8G8B8, 4, 1);
    ASSERT_EQ(wide->Blt(nullptr, texture, nullptr, 0), DisplayResult::Ok);
    EXPECT_EQ(wide->PixelAt(3, 0) & 0xFFFF00, 0u);
    EXPECT_GE(wide->PixelAt(3, 0) & 0xFF, 0xF0u);  // blue, to the format's bits
    // A1R5G5B5 has one alpha bit, so the half-transparent fill comes back fully opaque; the other
    // formats keep about 0x80.
    EXPECT_NEAR(static_cast<int>(wide->PixelAt(3, 0) >> 24), c.format == PixelFormat::A1R5G5B5 ? 255 : 0x80,
                8);
    ASSERT_EQ(rgb->Blt(nullptr, texture, nullptr, 0), DisplayResult::Ok);
    // Back in R5G6B5 only the five blue bits may be set, and at least 0x1E of them.
    EXPECT_EQ(rgb->PixelAt(0, 0) & ~0x1Fu, 0u);
    EXPECT_GE(rgb->PixelAt(0, 0), 0x1Eu);
    // The two source pixels are written again so the next case starts from the same red and blue.
    rgb->SetPixelAt(0, 0, PackRgb(PixelFormat::R5G6B5, {255, 0, 0}));
    rgb->SetPixelAt(1, 0, PackRgb(PixelFormat::R5G6B5, {0, 0, 255}));
    wide->Release();
    texture->Release();
  }
  Surface* indices = make(PixelFormat::P8, 4, 1);
  Surface* others = make(PixelFormat::P8, 4, 1);
  ASSERT_EQ(indices->Fill(nullptr, 0x1234), DisplayResult::Ok);
  // A P8 fill keeps only the low byte of the value, 0x34.
  EXPECT_EQ(indices->PixelAt(3, 0), 0x34u);
  others->SetColorKey({0x34, 0x34});
  others->SetPixelAt(0, 0, 7);
  ASSERT_EQ(indices->Blt(nullptr, others, nullptr, kBltKeySrc), DisplayResult::Ok);
  EXPECT_EQ(indices->PixelAt(0, 0), 7u);
  // The other pixels of `others` are 0, outside the key range 0x34 to 0x34, so they are copied
  // over the filled indices.
  EXPECT_EQ(indices->PixelAt(1, 0), 0u);
  // Palette indices and RGB colours do not convert either way.
  EXPECT_EQ(indices->Blt(nullptr, rgb, nullptr, 0), DisplayResult::Unsupported);
  EXPECT_EQ(rgb->Blt(nullptr, indices, nullptr, 0), DisplayResult::Unsupported);
  for (Surface* s : {indices, others, rgb}) s->Release();
}

// Every change of a surface's pixels or key gives it a stamp no state of any surface had before.
TEST(TextureFormats, EveryChangeGivesANewStamp) {
  Surface* s = nullptr;
  ASSERT_EQ(Surface::Create({4, 4, PixelFormat::R5G6B5, kCapsTexture}, s), DisplayResult::Ok);
  Surface* other = nullptr;
  ASSERT_EQ(Surface::Create({4, 4, PixelFormat::R5G6B5, kCapsTexture}, other), DisplayResult::Ok);
  // Both starting stamps count as seen, so a change of s must not reuse one of other's stamps
  // either.
  std::vector<uint64_t> seen{s->ChangeStamp(), other->ChangeStamp()};
  auto changedOnce = [&](const char* what) {
    const uint64_t stamp = s->ChangeStamp();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), stamp), 0) << what;
    seen.push_back(stamp);
  };
  LockedRect locked;
  ASSERT_EQ(s->Lock(nullptr, 0, locked), DisplayResult::Ok);
  changedOnce("lock");
  ASSERT_EQ(s->Unlock(), DisplayResult::Ok);
  changedOnce("unlock");
  ASSERT_EQ(s->Fill(nullptr, 5), DisplayResult::Ok);
  changedOnce("fill");
  ASSERT_EQ(s->Blt(nullptr, other, nullptr, 0), DisplayResult::Ok);
  changedOnce("blt");
  s->SetColorKey({0, 0});
  changedOnce("colour key");
  s->SetPixelAt(1, 1, 3);
  changedOnce("pixel written");
  const uint64_t before = s->ChangeStamp();
  EXPECT_EQ(s->PixelAt(1, 1), 3u);  // reading changes nothing
  EXPECT_EQ(s->ChangeStamp(), before);
  // Restoring after a loss also gives a new stamp.
  s->MarkLost();
  ASSERT_EQ(s->Restore(), DisplayResult::Ok);
  changedOnce("restore");
  s->Release();
  other->Release();
}

// Runs every parameterised test above in each RGB format, with ordinary and with padded pitch.
QM_ALL_SURFACE_FORMATS(Surfaces);

}  // namespace
}  // namespace qm::platform
