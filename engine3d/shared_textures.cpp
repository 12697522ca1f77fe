// The shared texture list, its requests and releases.
#include "engine3d/shared_textures.h"

#include "display/engine_tables.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/texture_surfaces.h"
#include "platform/files.h"

namespace qm {

// RefreshImageTexture and ReleaseImageTextures set this to 1; nothing in this file clears it.
int32_t ImageTexturesChanged = 0;

namespace {

// The list's first node; the list holds its nodes (made and destroyed only here).
TextureListNode* gFirstNode = nullptr;

// A usable image must have a positive, taken table slot whose record exists and has a surface;
// anything else gives null.
ImageRecord* ImageWithPicture(int32_t image) {
  if (!ImageTable.Exists() || image <= 0 || !ImageTable.IsTaken(image)) return nullptr;
  ImageRecord& record = ImageTable[image];
  return record.exists == 1 && record.surface != nullptr ? &record : nullptr;
}

TextureListNode* FindNodeByKey(const std::string& key) {
  for (TextureListNode* node = gFirstNode; node != nullptr; node = node->next) {
    // Image textures are registered with an empty key, so they never match here and are never
    // shared by key.
    if (!node->key.empty() && node->key == key) return node;
  }
  return nullptr;
}

// The image a texture was made from lets go of it when the texture is freed.
void ForgetTextureOfImage(const Texture& texture, int32_t index) {
  const int32_t image = texture.imageNumber;
  if (image <= 0 || !ImageTable.Exists() || !ImageTable.IsTaken(image)) return;
  // The link is cleared only while the image still points at this texture, so a newer texture the
  // image was given later is kept.
  if (ImageTable[image].textureIndex == index) ImageTable[image].textureIndex = 0;
}

// Makes a texture for an image record in a new texture record; 0 when it cannot be made (the
// record goes back).
int32_t NewImageTexture(int32_t image, bool colourKey) {
  const ImageRecord* record = ImageWithPicture(image);
  if (record == nullptr) return 0;
  const int32_t index = NewTexture();
  if (index == kNoRecord) return 0;
  // On failure the surface and record both go back, so a failed request leaves no slot taken.
  if (CreateTextureFromSurface(TextureTable[index].texture, image, record->surface, colourKey, false,
                               false) == 0) {
    ReleaseTextureSurface(index);
    DeleteTexture(index);
    return 0;
  }
  // The empty key keeps this texture out of key lookups; it is reached again only through the
  // image's textureIndex.
  TextureListNode* node = RegisterTextureName(index, std::string());
  node->origin = TextureOrigin::Image;
  ImageTable[image].textureIndex = index;
  return index;
}

}  // namespace

// ---- Requests ----

std::string ColourTextureKey(uint32_t colour) { return std::to_string(static_cast<int32_t>(colour)); }

int32_t GetSharedTexture(const std::string* name, uint32_t colour, int32_t resolveMode) {
  // File keys include the current folder, so the same name in two folders gives two textures;
  // colour keys are the colour as a signed decimal, e.g. 0xFFFFFFFF gives "-1".
  const std::string key = name != nullptr ? platform::CurrentFolder() + *name : ColourTextureKey(colour);
  if (TextureListNode* node = FindNodeByKey(key)) {
    // A hit only adds a use; the resolve mode of this request is not applied to the existing
    // texture.
    ++node->useCount;
    return node->textureIndex;
  }
  const int32_t index = NewTexture();
  if (index == kNoRecord) return 0;
  const bool made = name != nullptr ? LoadTextureFile(index, *name, resolveMode) == 1
                                    : CreateSolidColourTexture(TextureTable[index].texture, colour) == 1;
  if (!made) {
    ReleaseTextureSurface(index);
    DeleteTexture(index);
    return 0;
  }
  TextureListNode* node = RegisterTextureName(index, key);
  if (name != nullptr) {
    node->origin = TextureOrigin::File;
    node->fileName = *name;
    node->resolveMode = resolveMode;
  } else {
    node->origin = TextureOrigin::Colour;
    node->colour = colour;
  }
  return index;
}

int32_t GetSharedColourTexture(uint32_t colour) { return GetSharedTexture(nullptr, colour, 0); }

int32_t GetSharedFileTexture(const std::string& name, int32_t resolveMode) {
  return GetSharedTexture(&name, 0, resolveMode);
}

int32_t GetImageTexture(int32_t image, bool colourKey, bool force) {
  if (ImageWithPicture(image) == nullptr) return 0;
  const int32_t current = ImageTable[image].textureIndex;
  // The cached texture is reused only while it is still in the list; otherwise, or when forced, a
  // new texture is made and the image's link is overwritten.
  if (current > 0 && !force) {
    if (TextureListNode* node = FindTextureListNode(current)) {
      ++node->useCount;
      return current;
    }
  }
  return NewImageTexture(image, colourKey);
}

int32_t GetImageTextureCached(int32_t image, bool colourKey) {
  return GetImageTexture(image, colourKey, false);
}

int32_t GetImageTextureForced(int32_t image, bool colourKey, int32_t transparency) {
  if (ImageWithPicture(image) == nullptr) return 0;
  // The image lets go of a texture it held before; other users keep theirs.
  DetachImageTexture(image);
  const int32_t index = GetImageTexture(image, colourKey, true);
  if (index == 0) return 0;
  // The node exists because NewImageTexture just registered it; the flag marks this use as the
  // image's own, given back by DetachImageTexture.
  FindTextureListNode(index)->imageHoldsUse = 1;
  TextureTable[index].texture.transparent = transparency != 0 ? 1 : 0;
  return index;
}

// ---- Changes ----

void UpdateTextureFromImage(int32_t image, bool colourKey, bool compress) {
  const ImageRecord* record = ImageWithPicture(image);
  if (record == nullptr) return;
  Texture* texture = TextureOfRecord(record->textureIndex);
  if (texture == nullptr) return;
  // Same size and compression lets the new pixels be copied into the existing texture; otherwise
  // its objects are released and it is built again from the surface.
  if (record->width == texture->sourceWidth && record->height == texture->sourceHeight &&
      texture->compressed == (compress ? 1 : 0)) {
    BlitSurfaceIntoTexture(*texture, record->surface, record->width, record->height);
    return;
  }
  ReleaseTextureObjects(*texture);
  CreateTextureFromSurface(*texture, image, record->surface, colourKey, compress, false);
}

void RefreshImageTexture(int32_t image, int32_t transparency) {
  if (ImageWithPicture(image) != nullptr && ImageTable[image].textureIndex > 0) {
    UpdateTextureFromImage(image, true, false);
    if (Texture* texture = TextureOfRecord(ImageTable[image].textureIndex))
      texture->transparent = transparency != 0 ? 1 : 0;
  }
  // The flag is raised even when the image has no texture.
  ImageTexturesChanged = 1;
}

int32_t ConvertTexture(int32_t, int32_t) { return 0; }

int32_t ReloadTextureRecord(int32_t index) {
  // The result is 1 whether or not the index had a texture.
  if (Texture* texture = TextureOfRecord(index)) ReloadTexture(*texture);
  return 1;
}

// ---- Releases ----

int32_t ReleaseTexture(int32_t index, bool force) {
  TextureListNode* node = FindTextureListNode(index);
  if (node == nullptr) return 0;
  --node->useCount;
  // With uses left and no force the remaining count is returned, e.g. 3 uses become 2 and 2 is
  // returned; at 0 uses, or when forced, the texture is freed and 1 is returned.
  if (node->useCount != 0 && !force) return node->useCount;
  ReleaseTextureSurface(index);
  RemoveTextureListNode(node);
  TextureRecord& record = TextureTable[index];
  // Clearing the record's node pointer keeps FindTextureListNode from matching the deleted node.
  record.listNode = nullptr;
  ForgetTextureOfImage(record.texture, index);
  ClearTextureInfo(record.texture);
  DeleteTexture(index);
  return 1;
}

void DetachImageTexture(int32_t image) {
  if (!ImageTable.Exists() || image <= 0 || !ImageTable.IsTaken(image)) return;
  const int32_t index = ImageTable[image].textureIndex;
  // The image's link is cut first; the texture itself stays for its other users unless the image
  // held a use of its own.
  ImageTable[image].textureIndex = 0;
  TextureListNode* node = index > 0 ? FindTextureListNode(index) : nullptr;
  if (node == nullptr) return;
  Texture& texture = TextureTable[index].texture;
  // The texture forgets its image only if it still names this image.
  if (texture.imageNumber == image) texture.imageNumber = 0;
  if (node->imageHoldsUse == 1) {
    node->imageHoldsUse = 0;
    ReleaseTexture(index, false);
  }
}

void ReleaseImageTextures() {
  if (ImageTable.Exists()) {
    ImageTable.ForEachUsed([](int32_t image) {
      if (ImageTable[image].textureIndex > 0) DetachImageTexture(image);
    });
  }
  ImageTexturesChanged = 1;
}

void ReleaseImageTexturesForReset() {
  // The display reset frees the images' surfaces and records itself.
  ReleaseImageTextures();
}

// ---- The list ----

TextureListNode* RegisterTextureName(int32_t index, const std::string& key) {
  // Nodes are appended at the tail, found by walking the whole list on each registration.
  auto* node = new TextureListNode;
  node->textureIndex = index;
  node->key = key;
  if (gFirstNode == nullptr) {
    gFirstNode = node;
  } else {
    TextureListNode* last = gFirstNode;
    while (last->next != nullptr) last = last->next;
    last->next = node;
    node->prev = last;
  }
  // Record and node point at each other; FindTextureListNode needs both links to agree.
  TextureTable[index].listNode = node;
  return node;
}

void RemoveTextureListNode(TextureListNode* node) {
  if (node == nullptr) return;
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  if (gFirstNode == node) gFirstNode = node->next;
  delete node;
}

void ClearTextureList() {
  while (gFirstNode != nullptr) {
    TextureListNode* node = gFirstNode;
    gFirstNode = node->next;
    // The surfaces go with the list: the table is emptied with it.
    const int32_t index = node->textureIndex;
    // The index and the record's back-pointer are checked first because the table may already be
    // gone or the slot reused by another texture.
    if (TextureTable.Exists() && index >= 0 && index < TextureTable.Capacity() &&
        TextureTable[index].listNode == node) {
      ReleaseTextureSurface(index);
      ForgetTextureOfImage(TextureTable[index].texture, index);
      TextureTable[index].listNode = nullptr;
    }
    delete node;
  }
}

TextureListNode* FirstTextureListNode() { return gFirstNode; }

TextureListNode* FindTextureListNode(int32_t index) {
  // Index 0 and out-of-range indices give null; the walk confirms the record's node is still in
  // the list before returning it.
  if (!TextureTable.Exists() || index <= 0 || index >= TextureTable.Capacity()) return nullptr;
  const TextureListNode* wanted = TextureTable[index].listNode;
  if (wanted == nullptr) return nullptr;
  for (TextureListNode* node = gFirstNode; node != nullptr; node = node->next) {
    if (node == wanted) return node;
  }
  return nullptr;
}

int32_t TextureUseCount(int32_t index) {
  const TextureListNode* node = FindTextureListNode(index);
  // An unknown or freed index counts as 0 uses.
  return node != nullptr ? node->useCount : 0;
}

}  // namespace qm
