/* The 2D frames of two_d_side_by_side drawn with SDL2's own software surfaces: the yardstick the
 * display's drawing is measured against. Each frame is drawn into a 640 x 480 surface of the
 * chosen depth and then copied whole into a second surface of that depth, as presenting a
 * software surface copies it into the window's. */
#include "sdl2_frames.h"

#include <SDL.h>

static SDL_Surface* frame;
static SDL_Surface* shown;
static SDL_Surface* background;
static SDL_Surface* sprite;
static SDL_Renderer* lines;
static int frameNumber;

static SDL_Surface* MakeSurface(int width, int height, int depth) {
  return SDL_CreateRGBSurfaceWithFormat(0, width, height, depth,
                                        depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888);
}

/* The same pictures the Quillmoor side draws: a background of bands, and a 32 x 32 sprite with
 * a two-pixel black (transparent) border around a pattern of two colours. */
static void PaintPictures(void) {
  for (int y = 0; y < 480; ++y) {
    SDL_Rect band = {0, y, 640, 1};
    SDL_FillRect(background, &band, SDL_MapRGB(background->format, (Uint8)y, 64, (Uint8)(255 - y / 2)));
  }
  SDL_LockSurface(sprite);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int border = x < 2 || y < 2 || x >= 30 || y >= 30;
      const Uint32 pixel = border             ? 0
                           : (x + y) % 3 == 0 ? SDL_MapRGB(sprite->format, 0xC0, 0x80, 0x40)
                                              : SDL_MapRGB(sprite->format, 0x60, 0x40, 0x20);
      Uint8* at = (Uint8*)sprite->pixels + y * sprite->pitch + x * sprite->format->BytesPerPixel;
      if (sprite->format->BytesPerPixel == 2) {
        *(Uint16*)at = (Uint16)pixel;
      } else {
        *(Uint32*)at = pixel;
      }
    }
  }
  SDL_UnlockSurface(sprite);
}

int SdlFramesOpen(int depth, int runLengthKey) {
  SdlFramesClose();
  frame = MakeSurface(640, 480, depth);
  shown = MakeSurface(640, 480, depth);
  background = MakeSurface(640, 480, depth);
  sprite = MakeSurface(32, 32, depth);
  if (!frame || !shown || !background || !sprite) return 0;
  PaintPictures();
  SDL_SetColorKey(sprite, SDL_TRUE, 0);
  if (runLengthKey) SDL_SetSurfaceRLE(sprite, 1);
  lines = SDL_CreateSoftwareRenderer(frame);
  if (!lines) return 0;
  SDL_SetRenderDrawColor(lines, 255, 255, 255, 255);
  frameNumber = 0;
  return 1;
}

void SdlFramesClose(void) {
  if (lines) SDL_DestroyRenderer(lines);
  SDL_FreeSurface(frame);
  SDL_FreeSurface(shown);
  SDL_FreeSurface(background);
  SDL_FreeSurface(sprite);
  lines = NULL;
  frame = shown = background = sprite = NULL;
}

static void Show(void) { SDL_BlitSurface(frame, NULL, shown, NULL); }

void SdlFrameOfSprites(int count) {
  SDL_BlitSurface(background, NULL, frame, NULL);
  for (int n = 1; n <= count; ++n) {
    SDL_Rect at = {(n * 37 + frameNumber * 3) % (640 - 32), (n * 53 + frameNumber * 2) % (480 - 32), 32, 32};
    SDL_BlitSurface(sprite, NULL, frame, &at);
  }
  ++frameNumber;
  Show();
}

void SdlFrameOfBoxes(int count) {
  const Uint32 ink = SDL_MapRGB(frame->format, 255, 255, 255);
  for (int i = 0; i < count; ++i) {
    SDL_Rect box = {(i * 37) % 608, (i * 23) % 448, 32, 32};
    SDL_FillRect(frame, &box, ink);
  }
  Show();
}

void SdlFrameOfLines(int count) {
  for (int i = 0; i < count; ++i) SDL_RenderDrawLine(lines, 0, i % 480, 639, (i * 7) % 480);
  SDL_RenderFlush(lines);
  Show();
}
