// Shared textures: one texture per file name (keyed by the current folder followed by the name),
// per colour (keyed by the colour as decimal text) and per image (never found by key), each with
// a count of its users, freed when the last one lets it go. Every texture record handed out here
// has exactly one node in the list; the list is emptied at the start and the end of every run.
//
// Keys are strings of any length. A texture that cannot be made is never handed out: the record
// goes back and 0 is answered.
#pragma once
#include <cstdint>
#include <string>

namespace qm {

// Where a shared texture came from: enough to find it again, or to make it again in its record.
enum class TextureOrigin : uint8_t { Colour, File, Image };

struct TextureListNode {
  TextureListNode* prev = nullptr;
  TextureListNode* next = nullptr;
  int32_t textureIndex = 0;
  std::string key;       // folder + file name, the colour as decimal text, or empty (images)
  int32_t useCount = 1;  // users holding the texture
  TextureOrigin origin = TextureOrigin::Colour;
  uint32_t colour = 0;        // Colour: 0x00RRGGBB
  std::string fileName;       // File: the name as the caller gave it
  int32_t resolveMode = 0;    // File: 1 packed media by the whole name, 0 by the bare name
  uint8_t imageHoldsUse = 0;  // Image: the image itself holds one use (LOAD IMAGE, GET IMAGE)
};

// Set when image textures were refreshed or released; whoever shows image textures (the mouse
// pointer) clears it and fetches them again.
extern int32_t ImageTexturesChanged;

// ---- Requests (each adds one use) ----

// The texture of a file (`name` not null) or of a colour: the one in the list with that key, or a
// new one (0 when it cannot be made).
int32_t GetSharedTexture(const std::string* name, uint32_t colour, int32_t resolveMode);
// COLOR OBJECT and LIMB, the backdrop colour, materials without a texture file.
int32_t GetSharedColourTexture(uint32_t colour);
// Resolve mode 1 looks the name up whole in the packed media, 0 by its bare file name.
int32_t GetSharedFileTexture(const std::string& name, int32_t resolveMode);
// The texture of image record `image`: a new one when the image has none or `force` is set (the
// image's texture index then names it; a texture it had before keeps its users), else one more
// use of the one it has. 0 when the image has no picture or the texture cannot be made.
int32_t GetImageTexture(int32_t image, bool colourKey, bool force);
// TEXTURE OBJECT, MAKE OBJECT, matrices, the backdrop, the mouse pointer.
int32_t GetImageTextureCached(int32_t image, bool colourKey);
// LOAD IMAGE and GET IMAGE with a texture flag: a texture that the image itself holds (its use is
// dropped when the image goes or the display is reset), with the transparency flag recorded.
int32_t GetImageTextureForced(int32_t image, bool colourKey, int32_t transparency);

// ---- Changes ----

// The image's pixels changed: copied over its texture when the sizes and the compressed flag still
// match, else the texture is rebuilt from the image in its own record (its users keep it).
void UpdateTextureFromImage(int32_t image, bool colourKey, bool compress);
// RefreshImageTexture: the update above when the image serves as a texture; marks the change.
void RefreshImageTexture(int32_t image, int32_t transparency);
// The texture converted through the image loader: unchanged here (our surfaces keep their
// format). Always 0.
int32_t ConvertTexture(int32_t index, int32_t mode);
// The texture rebuilt from itself (ReloadTexture). 1.
int32_t ReloadTextureRecord(int32_t index);

// ---- Releases ----

// One use less (all of them when `force`): the remaining count, 1 when the texture was freed
// (surface, node and record), 0 when the index has no node in the list (nothing changes).
int32_t ReleaseTexture(int32_t index, bool force);
// Every image lets go of its texture: the use it held (if any) is dropped, other users keep theirs.
void ReleaseImageTextures();
// The same before a display reset, and the images' sizes and surfaces forgotten (the reset frees
// the surfaces). Textures still used (by objects) keep their surfaces and go on drawing.
void ReleaseImageTexturesForReset();
// Image record `image` is going away: it lets go of its texture as above.
void DetachImageTexture(int32_t image);

// ---- The list ----

// Loads a texture file into record `index` (the name as given, then with "dds" for its last three
// characters; packed media first, then the model's folder). 1 when loaded.
int32_t LoadTextureFile(int32_t index, const std::string& name, int32_t resolveMode);
// Makes the node (one use), appends it and stores it in the record.
TextureListNode* RegisterTextureName(int32_t index, const std::string& key);
// Unlinks the node and destroys it alone.
void RemoveTextureListNode(TextureListNode* node);
// Destroys every node and empties the list.
void ClearTextureList();
TextureListNode* FirstTextureListNode();
// The node of record `index` found in the list, or null.
TextureListNode* FindTextureListNode(int32_t index);
// The users of record `index` (0 when it has no node).
int32_t TextureUseCount(int32_t index);
// The key of a colour texture: the colour as decimal text.
std::string ColourTextureKey(uint32_t colour);

}  // namespace qm
