/* The SDL2 side of two_d_side_by_side (sdl2_frames.c). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the 640 x 480 surfaces at 16 or 32 bits; with runLengthKey the sprite's colour key uses
 * SDL's run-length encoding. 0 when SDL could not make them. */
int SdlFramesOpen(int depth, int runLengthKey);
void SdlFramesClose(void);

/* One frame each, presented: the background and `count` keyed 32 x 32 sprites; `count` 32 x 32
 * boxes; `count` full-width lines. */
void SdlFrameOfSprites(int count);
void SdlFrameOfBoxes(int count);
void SdlFrameOfLines(int count);

#ifdef __cplusplus
}
#endif
