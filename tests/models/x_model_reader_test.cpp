// The .x model reader: frames numbered in pre-order, meshes on the number of the last frame read,
// material meshes "%s_%d", texture names and colour textures, the last animation set bound to
// limbs by frame name; one model from every form of a file; hostile files leave no model.
#include "models/x_model_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "tests/models/model_fixture.h"
#include "tests/models/x_file_fixtures.h"
#include "tests/platform/temp_folder.h"

namespace qm {
namespace {

// Hands out texture indices for the files it "has" and for every colour, and counts the uses
// given back, so that every test can check that no use is lost.
class TextureHost : public RecordingHost {
 public:
  // Records every name asked, in order, including ones it lacks; a name it lacks returns 0 and
  // takes no use, so the texture test can see a .png asked for before its .bmp form.
  int32_t SharedFileTexture(const std::string& name) override {
    asked.push_back(name);
    if (files.count(name) == 0) return 0;
    return Take(name);
  }
  // Colours are keyed by their value, so the same colour on two meshes shares one index and counts
  // two uses.
  int32_t SharedColourTexture(uint32_t colour) override { return Take("colour " + std::to_string(colour)); }
  // A release of an index never handed out makes its count -1 through the map's default entry,
  // which OutstandingUses then reports as nonzero.
  void ReleaseTexture(int32_t texture, bool forced) override {
    RecordingHost::ReleaseTexture(texture, forced);
    --uses[texture];
  }
  int32_t Take(const std::string& key) {
    // indexOf.size() is read before the insert, so indices start at 1 and 0 stays free to mean no
    // texture: the first key gets 1, the second 2, and a repeated key keeps its index while its
    // use count still rises.
    auto [slot, added] = indexOf.try_emplace(key, static_cast<int32_t>(indexOf.size()) + 1);
    ++uses[slot->second];
    return slot->second;
  }
  // Zero when every use handed out has been released.
  int OutstandingUses() const {
    int total = 0;
    for (const auto& [index, count] : uses) total += count;
    return total;
  }

  // Names the host claims to have; each test sets it before loading.
  std::set<std::string> files;
  std::vector<std::string> asked;
  // One index per distinct file name or colour key; an index is never reused.
  std::map<std::string, int32_t> indexOf;
  // Outstanding uses per index: raised by Take, lowered by ReleaseTexture.
  std::map<int32_t, int> uses;
};

class XModelTest : public ::testing::Test {
 protected:
  // Installed before each test, so every load in it takes textures through host_.
  void SetUp() override { SetModelHost(&host_); }
  // Locals of the test body, models included, are destroyed before TearDown runs, so any releases
  // their destruction makes are counted before this check.
  void TearDown() override {
    SetModelHost(nullptr);
    EXPECT_EQ(host_.OutstandingUses(), 0);
  }

  // The model of a text file, then cleared (each test checks what it needs first).
  ModelResult Load(std::string_view text, ObjectModel& model) { return LoadModelFromXBytes(model, text); }

  TextureHost host_;
};

// The tree in pre-order, one line per node, and the animations with their limbs and key counts.
std::string Dump(const ObjectModel& model) {
  std::ostringstream out;
  out << "limbs " << model.limbCount << "\n";
  ForEachNode(model.Root(), [&](ModelNode& node) {
    int depth = 0;
    // Depth counts the steps up the parent chain, so the root prints at column 0 and each level
    // below it adds two spaces.
    for (ModelNode* n = &node; n->ChainParent() != nullptr; n = n->ChainParent()) ++depth;
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
    if (node.IsFrame()) {
      out << "frame " << node.Name() << " " << node.limb << "\n";
      return;
    }
    // Every node that is not a frame is printed as a mesh.
    auto& mesh = static_cast<MeshNode&>(node);
    // A mesh line shows its limb, its vertex and index counts, and its texture index and name,
    // which are what the loader's material splitting and texture lookups change.
    out << "mesh " << node.Name() << " " << node.limb << " v" << mesh.Vertices().size() << " i"
        << mesh.Indices().size() << " t" << mesh.textureIndex << ":" << mesh.textureName << "\n";
  });
  if (model.animationSets != nullptr) {
    // Animations are listed in the order of the set's linked list.
    for (AnimationRecord* a = model.animationSets->firstAnimation; a != nullptr; a = a->next) {
      out << "animation " << a->frameName << " limb " << a->limb << " r" << a->rotationKeys.size() << " s"
          << a->scaleKeys.size() << " p" << a->positionKeys.size() << "\n";
    }
  }
  return out.str();
}

// The text header with 32-bit floats; characters 12 to 15 hold the float size.
constexpr std::string_view kHeader = "xof 0302txt 0032\n";

std::string File(std::string_view body) { return std::string(kHeader) + std::string(body); }

// A unit quad (two triangles) of four vertices with a material list giving face 0 to material 0
// and face 1 to material 1.
constexpr std::string_view kScene = R"(xof 0302txt 0032
Material Red { 1.0; 0.0; 0.0; 1.0;; 5.0; 0.0; 0.0; 0.0;; 0.0; 0.0; 0.0;; }
Frame Body {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,2,0,1;; }
  Mesh hull {
    4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
    2; 3;0,1,2;, 3;0,2,3;;
    MeshNormals { 4; 0;0;-1;, 0;0;-1;, 0;0;-1;, 0;0;-1;; 2; 3;0,1,2;, 3;0,2,3;; }
    MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }
    MeshMaterialList { 2; 2; 0, 1;;
      { Red }
      Material { 0.0; 0.0; 1.0; 1.0;; 1.0; 0.0; 0.0; 0.0;; 0.0; 0.0; 0.0;;
        TextureFilename { "skin.png"; } }
    }
  }
  Frame Arm {
    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 3,0,0,1;; }
    Mesh armmesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
  }
}
AnimationSet Walk {
  Animation {
    { Arm }
    AnimationKey { 0; 2; 0; 4; 1.0, 0.0, 0.0, 0.0;;, 40; 4; 0.0, 1.0, 0.0, 0.0;;; }
    AnimationKey { 2; 1; 10; 3; 1.0, 2.0, 3.0;;; }
  }
}
)";

// Traced: root, Body and Arm make 3 limbs; hull's material list splits it into hull_0 and hull_1,
// each keeping all 4 vertices and drawing one triangle; red (1,0,0) gets colour texture 16711680,
// which is 0xFF0000, as index 1; skin.png falls back to skin.bmp as index 2; armmesh has no
// materials; Arm's set has two rotation keys and one position key.
constexpr std::string_view kSceneDump = R"(limbs 3
frame root 0
  frame Body 1
    mesh hull_0 1 v4 i3 t1:16711680
    mesh hull_1 1 v4 i3 t2:skin.bmp
    frame Arm 2
      mesh armmesh 2 v3 i3 t0:
animation Arm limb 2 r2 s0 p1
)";

// Replacing the four characters at 12, the "0032" of "xof 0302txt 0032", gives the same text with
// 64-bit floats.
std::string WithFloatBits64(std::string_view text) {
  std::string out(text);
  out.replace(12, 4, "0064");
  return out;
}

TEST_F(XModelTest, EveryFormOfAFileGivesOneModel) {
  // Only the .bmp form of the material's skin.png exists, so every form must fall back to it.
  host_.files = {"skin.bmp"};
  // Built once, so the compressed binary form wraps exactly the bytes of the plain binary one.
  const std::string binary64 = testing::XTextToBinary::Convert(kScene, 64, false);
  const std::pair<const char*, std::string> forms[] = {
      {"text 32", std::string(kScene)},
      {"text 64", WithFloatBits64(kScene)},
      {"binary 32", testing::XTextToBinary::Convert(kScene, 32)},
      {"binary 64", binary64},
      {"tzip", testing::CompressXFile(kScene)},
      {"bzip 64", testing::CompressXFile(binary64)}};
  for (const auto& [name, bytes] : forms) {
    ObjectModel model;
    // ASSERT ends the test at the first form that fails to load, naming it.
    ASSERT_EQ(LoadModelFromXBytes(model, bytes), kModelOk) << name;
    EXPECT_EQ(Dump(model), kSceneDump) << name;
    // The frame's matrix, the keys' values and the material colours arrive in every form.
    Matrix4 arm;
    // Element 12 is the thirteenth value written in Arm's FrameTransformMatrix, the 3 that opens
    // its last row.
    model.GetLimbMatrix(2, arm);
    EXPECT_FLOAT_EQ(arm[12], 3.0f) << name;
    const AnimationRecord& a = *model.animationSets->firstAnimation;
    // The second rotation key is written 40; 4; 0,1,0,0, so its time is 40 and x is its second
    // value.
    EXPECT_FLOAT_EQ(a.rotationKeys[1].time, 40.0f) << name;
    EXPECT_FLOAT_EQ(a.rotationKeys[1].x, 1.0f) << name;
    // The position key's values are 1, 2, 3, and z takes the third.
    EXPECT_FLOAT_EQ(a.positionKeys[0].z, 3.0f) << name;
    // Meshes come in pre-order as hull_0, hull_1, armmesh: hull_0 holds red, and hull_1 holds the
    // blue material with power 1, coordinates 1;1 on its third vertex and normal z -1.
    const auto meshes = AllMeshes(model.Root());
    EXPECT_FLOAT_EQ(meshes[0]->material.diffuse[0], 1.0f) << name;
    EXPECT_FLOAT_EQ(meshes[1]->material.power, 1.0f) << name;
    EXPECT_FLOAT_EQ(meshes[1]->Vertices()[2].u, 1.0f) << name;
    EXPECT_FLOAT_EQ(meshes[1]->Vertices()[2].nz, -1.0f) << name;
    // Cleared inside the loop, so each form's textures are given back before the next load.
    model.Clear();
  }
}

TEST_F(XModelTest, LimbNumbersMeshesMaterialsAndAnimations) {
  struct Case {
    const char* what;
    std::string_view body;
    std::string_view dump;
  };
  // Two traced cases: in the three-material quad, the four-index face becomes two triangles, so
  // hull_1 has i6 and the unused hull_2 has i0; with three faces but indexes 0,1, the third face
  // keeps material 1, so q_1 has six indices.
  const Case cases[] = {
      {"two top-level frames, the first with a child: pre-order numbers",
       "Frame A { Frame B { } } Frame C { }",
       "limbs 4\nframe root 0\n  frame A 1\n    frame B 2\n  frame C 3\n"},
      {"a mesh after a child frame takes the number of the child's subtree",
       "Frame A { Frame B { Frame C { } } Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }",
       "limbs 4\nframe root 0\n  frame A 1\n    frame B 2\n      frame C 3\n    mesh m 3 v3 i3 t0:\n"},
      {"a mesh before any frame hangs under the root on limb 0",
       "Mesh top { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } Frame A { }",
       "limbs 2\nframe root 0\n  mesh top 0 v3 i3 t0:\n  frame A 1\n"},
      {"three materials: three meshes with every vertex, each drawing its faces, one unused",
       "Frame F { Mesh hull { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 4;0,1,2,3;;"
       " MeshMaterialList { 3; 2; 0, 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }"
       " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } } }",
       "limbs 2\nframe root 0\n  frame F 1\n    mesh hull_0 1 v4 i3 t0:\n    mesh hull_1 1 v4 i6 t0:\n"
       "    mesh hull_2 1 v4 i0 t0:\n"},
      {"fewer face indexes than faces: the last one goes on",
       "Mesh q { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 3; 3;0,1,2;, 3;0,2,3;, 3;1,2,3;;"
       " MeshMaterialList { 2; 2; 0, 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }"
       " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
       "limbs 1\nframe root 0\n  mesh q_0 0 v4 i3 t0:\n  mesh q_1 0 v4 i6 t0:\n"},
      {"a white material has no texture; blue gets the colour texture 255",
       "Mesh w { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;;"
       " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }"
       "Mesh b { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;;"
       " Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
       "limbs 1\nframe root 0\n  mesh w 0 v3 i3 t0:\n  mesh b 0 v3 i3 t1:255\n"},
      {"two animation sets keep the second; a frame not in the file binds to limb 0",
       "Frame A { } Frame B { }"
       " AnimationSet One { Animation { { A } AnimationKey { 2; 1; 0; 3; 0,0,0;;; } } }"
       " AnimationSet Two { Animation { { B } AnimationKey { 1; 1; 5; 3; 1,1,1;;; } }"
       " Animation { { Nowhere } AnimationKey { 2; 1; 5; 3; 1,1,1;;; } } }",
       "limbs 3\nframe root 0\n  frame A 1\n  frame B 2\nanimation B limb 2 r0 s1 p0\n"
       "animation  limb 0 r0 s0 p1\n"},
      {"keys with too few values are left out; extra values are passed over",
       "Frame A { } AnimationSet S { Animation { { A } AnimationKey { 0; 1; 0; 3; 1,0,0;;; }"
       " AnimationKey { 2; 2; 0; 4; 1,2,3,9;;, 8; 3; 4,5,6;;; } } }",
       "limbs 2\nframe root 0\n  frame A 1\nanimation A limb 1 r0 s0 p2\n"},
      {"a mesh without room for faces is left out; a frame matrix of another size is ignored",
       "Frame A { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } Mesh m { 0;; 0;; } }",
       "limbs 2\nframe root 0\n  frame A 1\n    mesh m 1 v0 i0 t0:\n"},
      {"faces naming missing vertices are dropped",
       "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,7;, 3;0,1,2;; }",
       "limbs 1\nframe root 0\n  mesh m 0 v3 i3 t0:\n"},
  };
  for (const Case& c : cases) {
    ObjectModel model;
    // File prepends the header, so each body is written without it.
    ASSERT_EQ(Load(File(c.body), model), kModelOk) << c.what;
    EXPECT_EQ(Dump(model), c.dump) << c.what;
  }
}

TEST_F(XModelTest, TextureFilesAreTriedAsWrittenThenAsBitmaps) {
  struct Case {
    std::set<std::string> files;
    const char* named;
    std::vector<std::string> asked;
    std::string texture;  // the node's texture name ("" none, a number: the colour texture)
  };
  // Traced: a.b.png swaps only its last extension; .png and skin have no bitmap form, so one name
  // is asked; gone.tga fails both ways, and the green material (0,1,0) falls back to colour
  // texture 65280, which is 0x00FF00.
  const Case cases[] = {
      {{"skin.bmp"}, "skin.png", {"skin.png", "skin.bmp"}, "skin.bmp"},
      {{"skin.png", "skin.bmp"}, "skin.png", {"skin.png"}, "skin.png"},
      {{"a.b.bmp"}, "a.b.png", {"a.b.png", "a.b.bmp"}, "a.b.bmp"},
      {{".png"}, ".png", {".png"}, ".png"},
      {{"skin"}, "skin", {"skin"}, "skin"},
      {{}, "gone.tga", {"gone.tga", "gone.bmp"}, "65280"},
  };
  for (const Case& c : cases) {
    // asked is cleared per case but indexOf is not, so indices keep growing across cases; only
    // names are compared.
    host_.files = c.files;
    host_.asked.clear();
    ObjectModel model;
    const std::string body =
        std::string(
            "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;;"
            " Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"") +
        c.named + "\"; } } } }";
    ASSERT_EQ(Load(File(body), model), kModelOk) << c.named;
    EXPECT_EQ(host_.asked, c.asked) << c.named;
    EXPECT_EQ(AllMeshes(model.Root()).front()->textureName, c.texture) << c.named;
    // The mesh is marked as owning its texture in every case, the colour fallback included.
    EXPECT_EQ(AllMeshes(model.Root()).front()->ownsTexture, 1) << c.named;
  }
}

TEST_F(XModelTest, ColourValuesOfMaterials) {
  // Each channel is scaled by 255 and cut, not rounded: 0.5 gives 127 and 0.25 gives 63, making
  // 0xFF7F3F.
  EXPECT_EQ(MaterialColourValue(1.0f, 0.5f, 0.25f), 0xFF7F3Fu);
  EXPECT_EQ(MaterialColourValue(0, 0, 1), 255u);
  EXPECT_EQ(MaterialColourValue(2.0f, 0, 0), 0xFE0000u);  // 510 keeps its low 8 bits
  EXPECT_EQ(MaterialColourValue(1e30f, -0.0f, 0), 0u);
  // Only the text after the last dot is replaced; a name with no dot, or with nothing before its
  // dot, gives an empty string.
  EXPECT_EQ(BitmapFormOfTextureName("wood.tga"), "wood.bmp");
  EXPECT_EQ(BitmapFormOfTextureName("wood"), "");
  EXPECT_EQ(BitmapFormOfTextureName(".tga"), "");
}

TEST_F(XModelTest, NormalsAreComputedWhenTheFileGivesNoneForEveryVertex) {
  ObjectModel model;
  // MeshNormals gives two normals for three vertices, so the loader computes them; the triangle
  // lies in z = 0, so each normal points along z, with either sign.
  ASSERT_EQ(Load(File("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;"
                      " MeshNormals { 2; 1;0;0;, 1;0;0;; 1; 3;0,1,1;; } }"),
                 model),
            kModelOk);
  const auto& vertices = AllMeshes(model.Root()).front()->Vertices();
  for (const platform::Vertex& v : vertices) {
    EXPECT_FLOAT_EQ(v.nx, 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(v.nz), 1.0f);
  }
}

TEST_F(XModelTest, LongNamesAreKeptCutAndMaterialNumbersStay) {
  // 120 characters, longer than kNodeNameLimit, as the cuts below expect.
  const std::string longName(120, 'n');
  ObjectModel model;
  // Two materials and one face, which uses material 1; both material meshes are still made.
  ASSERT_EQ(
      Load(File("Frame " + longName + " { Mesh " + longName +
                " { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 2; 1; 1;;"
                " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } } }"),
           model),
      kModelOk);
  std::string name;
  EXPECT_EQ(model.GetLimbName(1, name), kModelOk);
  EXPECT_EQ(name, longName.substr(0, kNodeNameLimit));
  const auto meshes = AllMeshes(model.Root());
  ASSERT_EQ(meshes.size(), 2u);
  // Two characters are cut from the base so that "_1" fits within kNodeNameLimit and the material
  // number stays whole.
  EXPECT_EQ(meshes[1]->Name(), longName.substr(0, kNodeNameLimit - 2) + "_1");
}

TEST_F(XModelTest, AFilledModelIsRefusedAndAnEmptyOneHasNoLimbNames) {
  ObjectModel model;
  std::string name = "old";
  // An empty model refuses the limb name and clears the string it was given.
  EXPECT_EQ(model.GetLimbName(0, name), kModelFailed);
  EXPECT_EQ(name, "");
  ASSERT_EQ(Load(File("Frame A { }"), model), kModelOk);
  FrameNode* root = model.Root();
  // A second load into a filled model fails and leaves the first tree as it was: the same root and
  // the 2 limbs of root and A.
  EXPECT_EQ(Load(File("Frame B { } Frame C { }"), model), kModelFailed);
  EXPECT_EQ(model.Root(), root);
  EXPECT_EQ(model.limbCount, 2);
  ClearObjectModel(model);
  EXPECT_TRUE(model.Empty());
  EXPECT_EQ(model.limbCount, 2);  // the count stays as it was
}

TEST_F(XModelTest, HostileFilesLeaveNoModel) {
  std::string nested = std::string(kHeader);
  // 10,000 opened frames and no closing brace.
  for (int i = 0; i < 10000; ++i) nested += "Frame f {";
  // A vertex count of 2^30 followed by only three vertices.
  std::string huge = std::string(kHeader) + "Mesh m { 1073741824; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
  const std::pair<const char*, std::string> cases[] = {
      {"bad header", "xof 0302abc 0032 Frame A { }"},
      {"unclosed brace", File("Frame A { Frame B { }")},
      {"10,000 nested frames", nested},
      {"nVertices 0x40000000 with a few values", huge},
      {"truncated binary", testing::XTextToBinary::Convert(kScene, 32).substr(0, 200)},
  };
  for (const auto& [what, bytes] : cases) {
    ObjectModel model;
    EXPECT_EQ(LoadModelFromXBytes(model, bytes), kModelFailed) << what;
    // Each failure leaves neither a node tree nor an animation set behind.
    EXPECT_TRUE(model.Empty()) << what;
    EXPECT_EQ(model.animationSets, nullptr) << what;
  }
  ObjectModel model;
  EXPECT_EQ(LoadModelFromXFile(model, "/nonexistent/model.x"), kModelFailed);
}

TEST_F(XModelTest, ManyMaterialsOnALargeMeshKeepOnlyTheirVertices) {
  // 300 materials (only 256 are used) over 20,000 vertices: too many copies of every vertex, so
  // each material mesh keeps the vertices of its own faces.
  std::string body = "Mesh big { 20000;";
  // Vertex v sits at x = v, so a kept vertex shows which one it was.
  for (int v = 0; v < 20000; ++v) body += std::to_string(v) + ";0;0;" + (v + 1 < 20000 ? "," : ";");
  body += " 300;";
  // Face f uses vertices f, f+1 and f+2, so neighbouring faces share vertices.
  for (int f = 0; f < 300; ++f)
    body += "3;" + std::to_string(f) + "," + std::to_string(f + 1) + "," + std::to_string(f + 2) + ";" +
            (f + 1 < 300 ? "," : ";");
  body += " MeshMaterialList { 300; 300;";
  // Face f takes material f, so each material has exactly one face.
  for (int f = 0; f < 300; ++f) body += std::to_string(f) + (f + 1 < 300 ? "," : ";;");
  for (int m = 0; m < 300; ++m) body += " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }";
  body += " } }";
  ObjectModel model;
  ASSERT_EQ(Load(File(body), model), kModelOk);
  const auto meshes = AllMeshes(model.Root());
  // Only the first 256 materials become meshes.
  ASSERT_EQ(meshes.size(), 256u);
  EXPECT_EQ(meshes[255]->Name(), "big_255");
  // big_255 keeps only its face's three vertices, the first of them vertex 255.
  EXPECT_EQ(meshes[255]->Vertices().size(), 3u);
  EXPECT_FLOAT_EQ(meshes[255]->Vertices()[0].x, 255.0f);
}

// An outside exporter's file (assimp, from an .obj with two materials, the second naming
// tex.png; assimp writes both white, the first with an empty texture name): both materials'
// triangles arrive, the texture named .png loads as written, and the empty name asks for nothing.
TEST_F(XModelTest, ModelsAnOutsideExporterWrote) {
  platform::testing::TempFolder folder;
  // Two materials, the second with a texture map.
  folder.Write("two.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nmap_Kd tex.png\n");
  folder.Write("two.obj",
               "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
               "vn 0 0 1\nusemtl red\nf 1/1/1 2/2/1 3/3/1\nusemtl blue\nf 1/1/1 3/3/1 4/4/1\n");
  // Runs the assimp command-line tool in the folder, keeping its output in export.log for the
  // failure message.
  const std::string command = "cd '" + folder.Path() + "' && assimp export two.obj two.x > export.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("export.log");
  // tex.png exists, so it loads as written and no .bmp form is asked for.
  host_.files = {"tex.png"};
  ObjectModel model;
  ASSERT_EQ(LoadModelFromXFile(model, folder.Path() + "/two.x"), kModelOk);
  EXPECT_GE(model.limbCount, 2);
  std::size_t indices = 0;
  std::set<std::string> textures;
  for (MeshNode* mesh : AllMeshes(model.Root())) {
    indices += mesh->Indices().size();
    textures.insert(mesh->textureName);
  }
  // Two triangles of three indices each, whichever meshes they land in.
  EXPECT_EQ(indices, 6u);
  EXPECT_EQ(textures.count("tex.png"), 1u);
  // The white material's empty texture name makes no request.
  EXPECT_EQ(host_.asked, std::vector<std::string>{"tex.png"});
}

}  // namespace
}  // namespace qm
