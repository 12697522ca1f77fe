// From the objects of a .x file to frame nodes, mesh nodes and animation records.
#include "models/x_model_reader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "models/mesh_geometry.h"
#include "models/model_host.h"
#include "models/x_file_templates.h"

namespace qm {
namespace {

using platform::Vertex;

// Past this many vertex copies over all the material meshes of one Mesh (each normally keeps the
// whole vertex array), every material mesh keeps only the vertices its faces use: a file with
// many materials on a large mesh must not take gigabytes.
constexpr uint64_t kMaterialVertexCopyBudget = uint64_t{1} << 22;

// The standard templates the reader recognises, by GUID.
struct XTypes {
  XGuid frame, mesh, frameMatrix, materialList, material, textureFilename, normals, textureCoords,
      animationSet, animation, animationKey;
};

const XTypes& Types() {
  static const XTypes types = [] {
    const XTemplateSet& set = StandardXTemplates();
    auto guid = [&](const char* name) { return set.Find(name)->guid; };
    return XTypes{guid("Frame"),
                  guid("Mesh"),
                  guid("FrameTransformMatrix"),
                  guid("MeshMaterialList"),
                  guid("Material"),
                  guid("TextureFilename"),
                  guid("MeshNormals"),
                  guid("MeshTextureCoords"),
                  guid("AnimationSet"),
                  guid("Animation"),
                  guid("AnimationKey")};
  }();
  return types;
}

bool IsData(const XObject& object, const XGuid& type) {
  return !object.IsReference() && object.Type() == type;
}

std::string CutName(std::string_view name) { return std::string(name.substr(0, kNodeNameLimit)); }

// One material of the list being read: its colours, and the texture it obtained (0: none).
struct XMaterialEntry {
  NodeMaterial material;
  int32_t textureIndex = 0;
  std::string textureName;
};

// The material table of one Mesh. Textures an entry obtained and no node took are given back.
struct XMaterialTable {
  uint32_t materialCount = 0;
  std::vector<uint32_t> faceIndexes;
  std::vector<XMaterialEntry> entries;

  XMaterialTable() = default;
  XMaterialTable(const XMaterialTable&) = delete;
  XMaterialTable& operator=(const XMaterialTable&) = delete;
  ~XMaterialTable() { Reset(); }
  // Empty again, giving back the textures no node took.
  void Reset() {
    for (const XMaterialEntry& entry : entries)
      if (entry.textureIndex > 0) Host().ReleaseTexture(entry.textureIndex, false);
    entries.clear();
    faceIndexes.clear();
    materialCount = 0;
  }
  // The entry's texture passes to a node (the table no longer gives it back).
  XMaterialEntry TakeEntry(uint32_t i) {
    if (i >= entries.size()) return {};
    XMaterialEntry entry = entries[i];
    entries[i].textureIndex = 0;
    return entry;
  }
};

std::string DecimalText(uint32_t value) { return std::to_string(value); }

// The texture of a material: the file it names (as written, then its ".bmp" form), else the
// shared texture of its colour unless it is white.
void LoadMaterialTexture(const XObject& material, const float faceColour[4], XMaterialEntry& entry) {
  const auto& children = material.Children();
  if (!children.empty() && IsData(children.front(), Types().textureFilename)) {
    XBlockReader reader(children.front().Data());
    const std::string name = reader.String();
    if (reader.Failed()) return;
    std::vector<std::string> tries{name};
    if (std::string bitmap = BitmapFormOfTextureName(name); !bitmap.empty() && bitmap != name)
      tries.push_back(bitmap);
    for (const std::string& attempt : tries) {
      if (attempt.empty()) continue;
      const int32_t texture = Host().SharedFileTexture(attempt);
      if (texture > 0) {
        entry.textureIndex = texture;
        entry.textureName = CutName(attempt);
        return;
      }
    }
  }
  const uint32_t colour = MaterialColourValue(faceColour[0], faceColour[1], faceColour[2]);
  if (colour == 0xFFFFFF) return;
  const int32_t texture = Host().SharedColourTexture(colour);
  if (texture > 0) {
    entry.textureIndex = texture;
    entry.textureName = DecimalText(colour);
  }
}

void LoadMaterial(const XObject& material, XMaterialEntry& entry) {
  XBlockReader reader(material.Data());
  float face[4], specular[3], emissive[3];
  for (float& value : face) value = reader.Float();
  const float power = reader.Float();
  for (float& value : specular) value = reader.Float();
  for (float& value : emissive) value = reader.Float();
  if (reader.Failed()) return;  // the entry stays unfilled
  NodeMaterial& m = entry.material;
  for (int k = 0; k < 4; ++k) m.diffuse[k] = m.ambient[k] = face[k];
  for (int k = 0; k < 3; ++k) m.specular[k] = specular[k], m.emissive[k] = emissive[k];
  m.specular[3] = m.emissive[3] = 0;
  m.power = power;
  LoadMaterialTexture(material, face, entry);
}

void LoadMaterialList(const XFile& file, const XObject& list, XMaterialTable& table) {
  XBlockReader reader(list.Data());
  const uint32_t materials = reader.Integer();
  const uint32_t count = reader.Integer();
  if (reader.Failed() || !reader.Holds(count)) return;
  table.materialCount = materials;
  table.faceIndexes.resize(count);
  for (uint32_t& index : table.faceIndexes) index = reader.Integer();
  // Materials are numbered by position: the i-th child is material i, whatever it is.
  const uint32_t used = std::min(materials, kMaxXMaterials);
  table.entries.assign(used, XMaterialEntry{});
  uint32_t current = 0;
  for (const XObject& child : list.Children()) {
    if (current >= used) break;
    const XObject* material = &child;
    if (child.IsReference()) material = file.Resolve(child);
    if (material != nullptr && IsData(*material, Types().material))
      LoadMaterial(*material, table.entries[current]);
    ++current;
  }
}

// The Mesh's own arrays, read from its block.
struct XMeshData {
  std::string name;
  uint32_t vertexCount = 0;
  std::vector<float> positions;
  uint32_t faceCount = 0;
  std::vector<int32_t> faceWords;  // per face its corner count, then the vertex indices
  std::vector<uint32_t> faceStarts;
  std::vector<float> normals, textureCoordinates;
};

// False when the block has no room for the faces (the mesh is left out).
bool ReadMeshBlock(const XObject& object, XMeshData& mesh) {
  XBlockReader reader(object.Data());
  mesh.name = object.Name();
  mesh.vertexCount = reader.Integer();
  if (reader.Failed() || !reader.Holds(uint64_t{mesh.vertexCount} * 3 + 1)) return false;
  mesh.positions.resize(std::size_t{mesh.vertexCount} * 3);
  for (float& value : mesh.positions) value = reader.Float();
  mesh.faceCount = reader.Integer();
  if (reader.Failed()) return false;
  for (uint32_t face = 0; face < mesh.faceCount; ++face) {
    const uint32_t corners = reader.Integer();
    if (!reader.Holds(corners)) return false;
    mesh.faceStarts.push_back(static_cast<uint32_t>(mesh.faceWords.size()));
    mesh.faceWords.push_back(static_cast<int32_t>(corners));
    for (uint32_t k = 0; k < corners; ++k) mesh.faceWords.push_back(static_cast<int32_t>(reader.Integer()));
  }
  return !reader.Failed();
}

// Values of `width` floats per entry when the child gives exactly one per vertex; else empty.
std::vector<float> ReadPerVertex(const XObject& child, uint32_t vertexCount, int width) {
  XBlockReader reader(child.Data());
  const uint32_t count = reader.Integer();
  if (reader.Failed() || count != vertexCount || !reader.Holds(uint64_t{count} * width)) return {};
  std::vector<float> values(std::size_t{count} * width);
  for (float& value : values) value = reader.Float();
  return reader.Failed() ? std::vector<float>{} : values;
}

// Normal of every vertex: the normalised sum of the unit normals of its triangles (zero for a
// vertex of no triangle), over the whole mesh.
std::vector<float> ComputeNormals(const XMeshData& mesh) {
  MeshGeometry g;
  g.vertexCount = static_cast<int32_t>(mesh.vertexCount);
  g.positions = mesh.positions.data();
  g.faceCount = static_cast<int32_t>(mesh.faceCount);
  g.faceWordCount = static_cast<int32_t>(mesh.faceWords.size());
  g.faces = mesh.faceWords.data();
  g.interleaved = false;
  const std::vector<uint32_t> triangles = FanTriangles(g);
  std::vector<Vector3> sums(mesh.vertexCount);
  auto at = [&](uint32_t i) {
    return Vector3{mesh.positions[std::size_t{i} * 3], mesh.positions[std::size_t{i} * 3 + 1],
                   mesh.positions[std::size_t{i} * 3 + 2]};
  };
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const Vector3 a = at(triangles[t]), b = at(triangles[t + 1]), c = at(triangles[t + 2]);
    Vector3 n;
    maths::VectorCross(n, Vector3{b.x - a.x, b.y - a.y, b.z - a.z}, Vector3{c.x - a.x, c.y - a.y, c.z - a.z});
    const float length = maths::VectorLength(n);
    if (!(length > 0)) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      Vector3& sum = sums[triangles[t + k]];
      sum = {sum.x + n.x / length, sum.y + n.y / length, sum.z + n.z / length};
    }
  }
  std::vector<float> normals(std::size_t{mesh.vertexCount} * 3, 0.0f);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const float length = maths::VectorLength(sums[i]);
    const float scale = length > 0 ? 1.0f / length : 0.0f;
    normals[i * 3] = sums[i].x * scale, normals[i * 3 + 1] = sums[i].y * scale,
                normals[i * 3 + 2] = sums[i].z * scale;
  }
  return normals;
}

// Mesh nodes of the geometry (several when it does not fit one vertex buffer), with the entry's
// material and texture, added to `parent`. The first node owns the texture.
void AddMeshNodes(FrameNode& parent, const std::string& name, int32_t limb, const MeshGeometry& g,
                  const XMaterialEntry& entry) {
  bool first = true;
  for (MeshPiece& piece : CutMeshPieces(g)) {
    auto* node = new MeshNode(name);
    node->limb = limb;
    node->extraPiece = !first;
    node->material = entry.material;
    if (entry.textureIndex > 0) {
      node->textureIndex = entry.textureIndex;
      node->textureName = entry.textureName;
      node->ownsTexture = first ? 1 : 0;
    }
    node->SetPiece(std::move(piece));
    node->BuildVertexBuffer(true);
    parent.AddChild(node);
    first = false;
  }
}

// The geometry of the whole mesh, or of the faces of one material.
struct MaterialFaces {
  std::vector<int32_t> words;
  int32_t count = 0;
};

// The faces of material `material`: face k belongs to faceIndexes[k]; faces beyond the list take
// its last index (the format's rule for short lists). Indexes name no face beyond the mesh's.
MaterialFaces FacesOfMaterial(const XMeshData& mesh, const XMaterialTable& table, uint32_t material) {
  MaterialFaces out;
  if (table.faceIndexes.empty()) return out;
  for (uint32_t face = 0; face < mesh.faceCount; ++face) {
    const uint32_t index =
        face < table.faceIndexes.size() ? table.faceIndexes[face] : table.faceIndexes.back();
    if (index != material) continue;
    const uint32_t start = mesh.faceStarts[face];
    const auto corners = static_cast<uint32_t>(mesh.faceWords[start]);
    out.words.insert(out.words.end(), mesh.faceWords.begin() + start,
                     mesh.faceWords.begin() + start + 1 + corners);
    ++out.count;
  }
  return out;
}

// Keeps only the vertices the faces use (in first use), renumbering the faces.
struct CompactVertices {
  std::vector<float> positions, normals, textureCoordinates;
};
CompactVertices Compact(const XMeshData& mesh, const std::vector<float>& normals, MaterialFaces& faces) {
  CompactVertices out;
  std::unordered_map<uint32_t, int32_t> slots;
  std::size_t at = 0;
  while (at < faces.words.size()) {
    const auto corners = static_cast<std::size_t>(faces.words[at]);
    for (std::size_t k = 1; k <= corners; ++k) {
      const auto vertex = static_cast<uint32_t>(faces.words[at + k]);
      if (vertex >= mesh.vertexCount) continue;  // dropped with its face later
      auto [slot, added] = slots.try_emplace(vertex, static_cast<int32_t>(slots.size()));
      if (added) {
        for (int c = 0; c < 3; ++c) out.positions.push_back(mesh.positions[std::size_t{vertex} * 3 + c]);
        for (int c = 0; c < 3; ++c) out.normals.push_back(normals[std::size_t{vertex} * 3 + c]);
        if (!mesh.textureCoordinates.empty())
          for (int c = 0; c < 2; ++c)
            out.textureCoordinates.push_back(mesh.textureCoordinates[std::size_t{vertex} * 2 + c]);
      }
      faces.words[at + k] = slot->second;
    }
    at += 1 + corners;
  }
  return out;
}

MeshGeometry GeometryOf(const XMeshData& mesh, const std::vector<float>& normals,
                        const MaterialFaces& faces) {
  MeshGeometry g;
  g.vertexCount = static_cast<int32_t>(mesh.vertexCount);
  g.positions = mesh.positions.data();
  g.normalCount = g.vertexCount;
  g.normals = normals.data();
  g.faceCount = faces.count;
  g.faceWordCount = static_cast<int32_t>(faces.words.size());
  g.faces = faces.words.data();
  g.textureCoordinates = mesh.textureCoordinates.empty() ? nullptr : mesh.textureCoordinates.data();
  g.interleaved = false;
  return g;
}

// "%s_%d", the mesh name cut so that the number always fits the node's name.
std::string MaterialMeshName(const std::string& name, uint32_t material) {
  const std::string suffix = "_" + std::to_string(material);
  return name.substr(0, kNodeNameLimit - std::min(kNodeNameLimit, suffix.size())) + suffix;
}

void LoadMesh(const XFile& file, const XObject& object, FrameNode& parent, int32_t limb) {
  XMeshData mesh;
  if (!ReadMeshBlock(object, mesh)) return;
  if (mesh.vertexCount > static_cast<uint32_t>(INT32_MAX / 3) ||
      mesh.faceWords.size() > static_cast<std::size_t>(INT32_MAX))
    return;
  XMaterialTable table;
  std::vector<float> normals;
  for (const XObject& child : object.Children()) {
    if (IsData(child, Types().materialList)) {
      table.Reset();
      LoadMaterialList(file, child, table);
    } else if (IsData(child, Types().normals)) {
      if (auto read = ReadPerVertex(child, mesh.vertexCount, 3); !read.empty() || mesh.vertexCount == 0)
        normals = std::move(read);
    } else if (IsData(child, Types().textureCoords)) {
      if (auto read = ReadPerVertex(child, mesh.vertexCount, 2); !read.empty())
        mesh.textureCoordinates = std::move(read);
    }
  }
  if (normals.size() != std::size_t{mesh.vertexCount} * 3) normals = ComputeNormals(mesh);

  if (table.materialCount < 2) {
    MaterialFaces all{mesh.faceWords, static_cast<int32_t>(mesh.faceCount)};
    AddMeshNodes(parent, mesh.name, limb, GeometryOf(mesh, normals, all), table.TakeEntry(0));
    return;
  }
  const uint32_t materials = std::min(table.materialCount, kMaxXMaterials);
  const bool compact = uint64_t{materials} * mesh.vertexCount > kMaterialVertexCopyBudget;
  for (uint32_t i = 0; i < materials; ++i) {
    MaterialFaces faces = FacesOfMaterial(mesh, table, i);
    const std::string name = MaterialMeshName(mesh.name, i);
    if (!compact) {
      AddMeshNodes(parent, name, limb, GeometryOf(mesh, normals, faces), table.TakeEntry(i));
      continue;
    }
    CompactVertices kept = Compact(mesh, normals, faces);
    MeshGeometry g;
    g.vertexCount = static_cast<int32_t>(kept.positions.size() / 3);
    g.positions = kept.positions.data();
    g.normalCount = g.vertexCount;
    g.normals = kept.normals.data();
    g.faceCount = faces.count;
    g.faceWordCount = static_cast<int32_t>(faces.words.size());
    g.faces = faces.words.data();
    g.textureCoordinates = kept.textureCoordinates.empty() ? nullptr : kept.textureCoordinates.data();
    g.interleaved = false;
    AddMeshNodes(parent, name, limb, g, table.TakeEntry(i));
  }
}

// Frames are numbered in pre-order; a Mesh takes the number of the last frame read so far.
int32_t LoadFrame(const XFile& file, const XObject& object, FrameNode& parent, int32_t counter) {
  auto* frame = new FrameNode(object.Name());
  frame->limb = counter;
  for (const XObject& child : object.Children()) {
    if (IsData(child, Types().frame)) {
      counter = LoadFrame(file, child, *frame, counter + 1);
    } else if (IsData(child, Types().mesh)) {
      LoadMesh(file, child, *frame, counter);
    } else if (IsData(child, Types().frameMatrix)) {
      const XDataBlock& block = child.Data();
      if (block.Count() != 16) continue;
      XBlockReader reader(block);
      Matrix4 matrix;
      for (float& value : matrix) value = reader.Float();
      if (!reader.Failed()) frame->local = matrix;
    }
  }
  // Attached after its children, so that siblings keep file order.
  parent.AddChild(frame);
  return counter;
}

template <typename Key>
bool ReadKeys(XBlockReader& reader, uint32_t count, std::size_t width, std::vector<Key>& out) {
  std::vector<Key> keys;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t time = reader.Integer();
    const uint32_t values = reader.Integer();
    if (reader.Failed() || values < width || !reader.Holds(values)) return false;
    float read[4] = {0, 0, 0, 0};
    for (std::size_t v = 0; v < width; ++v) read[v] = reader.Float();
    reader.Skip(values - width);
    Key key;
    key.time = static_cast<float>(time);
    if constexpr (std::is_same_v<Key, RotationKey>) {
      key.w = read[0], key.x = read[1], key.y = read[2], key.z = read[3];
    } else {
      key.x = read[0], key.y = read[1], key.z = read[2];
    }
    keys.push_back(key);
  }
  if (reader.Failed()) return false;
  out = std::move(keys);
  return true;
}

// Keys of type 0 (rotation, w x y z), 1 (scale) or 2 (position); each key gives its own count of
// values, of which the first four or three are used. A list read whole replaces the array
// already read for its type; a list with a key of fewer values is left out.
void LoadAnimationKey(const XObject& object, AnimationRecord& record) {
  XBlockReader reader(object.Data());
  const uint32_t type = reader.Integer();
  const uint32_t count = reader.Integer();
  if (reader.Failed() || !reader.Holds(uint64_t{count} * 2)) return;
  switch (type) {
    case 0:
      ReadKeys(reader, count, 4, record.rotationKeys);
      break;
    case 1:
      ReadKeys(reader, count, 3, record.scaleKeys);
      break;
    case 2:
      ReadKeys(reader, count, 3, record.positionKeys);
      break;
    default:
      break;
  }
}

// A reference resolved through the files of one scope in order: the first file holding the
// object it names gives it.
const XObject* ResolveInScope(std::span<const XFile* const> scope, const XObject& reference) {
  for (const XFile* file : scope)
    if (const XObject* target = file->Resolve(reference)) return target;
  return nullptr;
}

void LoadAnimation(std::span<const XFile* const> scope, const XObject& object, AnimationSetRecord& set) {
  auto* record = new AnimationRecord();
  AddAnimationToSet(set, record);
  for (const XObject& child : object.Children()) {
    if (IsData(child, Types().animationKey)) {
      LoadAnimationKey(child, *record);
    } else if (child.IsReference()) {
      const XObject* target = ResolveInScope(scope, child);
      if (target != nullptr && IsData(*target, Types().frame)) record->frameName = CutName(target->Name());
    }
  }
}

AnimationSetRecord* LoadAnimationSet(std::span<const XFile* const> scope, const XObject& object) {
  auto* set = new AnimationSetRecord();
  for (const XObject& child : object.Children())
    if (IsData(child, Types().animation)) LoadAnimation(scope, child, *set);
  return set;
}

void DeleteSets(AnimationSetRecord* set) {
  if (set == nullptr) return;
  FreeAnimationSets(*set);
  delete set;
}

// Each animation takes the limb of the frame its name matches (found as GetLimbName finds it);
// an animation without a matching frame stays on `unmatched`.
void BindAnimations(FrameNode& root, AnimationSetRecord& set, int32_t unmatched) {
  for (AnimationRecord* record = set.firstAnimation; record != nullptr; record = record->next) {
    record->limb = unmatched;
    if (record->frameName.empty()) continue;
    WalkNodes(&root, [&](ModelNode& node) {
      if (!node.IsFrame() || node.Name() != record->frameName) return WalkOn::Everything;
      record->limb = node.limb;
      return WalkOn::Elsewhere;
    });
  }
}

}  // namespace

std::string BitmapFormOfTextureName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < 1) return {};
  return std::string(name.substr(0, dot)) + ".bmp";
}

uint32_t MaterialColourValue(float red, float green, float blue) {
  // Truncated toward zero and kept to the low 8 bits; values no integer holds count as 0.
  auto channel = [](float value) -> uint32_t {
    const double scaled = static_cast<double>(value) * 255.0;
    if (!(std::fabs(scaled) < 2147483648.0)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(scaled)) & 0xFF;
  };
  return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

XModelTree ReadXModel(const XFile& file) {
  XModelTree tree;
  auto* root = new FrameNode("root");
  root->limb = 0;
  int32_t counter = 0;
  AnimationSetRecord* sets = nullptr;
  for (const XObject& object : file.Objects()) {
    if (IsData(object, Types().frame)) {
      counter = LoadFrame(file, object, *root, counter + 1);
    } else if (IsData(object, Types().mesh)) {
      LoadMesh(file, object, *root, counter);
    } else if (IsData(object, Types().animationSet)) {
      DeleteSets(sets);  // only the file's last set is kept
      const XFile* scope[] = {&file};
      sets = LoadAnimationSet(scope, object);
    }
  }
  if (sets != nullptr) BindAnimations(*root, *sets, 0);
  tree.root = root;
  tree.limbCount = counter + 1;
  tree.animationSets = sets;
  return tree;
}

AnimationSetRecord* ReadBoundAnimationSet(std::span<const XFile* const> files, FrameNode& root) {
  AnimationSetRecord* sets = nullptr;
  for (const XFile* file : files) {
    for (const XObject& object : file->Objects()) {
      if (!IsData(object, Types().animationSet)) continue;
      DeleteSets(sets);
      sets = LoadAnimationSet(files, object);
    }
  }
  if (sets != nullptr) BindAnimations(root, *sets, -1);
  return sets;
}

namespace {

ModelResult TakeTree(ObjectModel& model, const XFile& file) {
  const XModelTree tree = ReadXModel(file);
  model.Clear();
  model.TakeRoot(tree.root);
  model.limbCount = tree.limbCount;
  model.animationSets = tree.animationSets;
  return kModelOk;
}

}  // namespace

ModelResult LoadModelFromXFile(ObjectModel& model, const std::string& path, std::string* why) {
  if (!model.Empty()) return kModelFailed;
  XFile file;
  if (XFile::Load(path, file, why) != XFileError::None) return kModelFailed;
  return TakeTree(model, file);
}

ModelResult LoadModelFromXBytes(ObjectModel& model, std::string_view bytes, std::string* why) {
  if (!model.Empty()) return kModelFailed;
  XFile file;
  if (XFile::Parse(bytes, file, why) != XFileError::None) return kModelFailed;
  return TakeTree(model, file);
}

}  // namespace qm
