// The .x reader: one scene read alike in all six forms, the standard templates, references,
// templates a file declares or does not, the text form's leniencies, and broken or hostile files
// refused cleanly.
#include "models/x_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "models/x_file_templates.h"
#include "platform/byte_reader.h"
#include "tests/models/x_file_fixtures.h"
#include "tests/platform/temp_folder.h"

namespace qm {

// Errors by name in failure messages.
void PrintTo(XFileError error, std::ostream* out) { *out << XFileErrorText(error); }

namespace {

// Two nested frames, a mesh of two materials with normals and texture coordinates, a top-level
// material referred to by name, and an animation set with keys of types 0, 1 and 2.
constexpr std::string_view kScene = R"(xof 0302txt 0032
// One scene in every form.
Header { 1; 0; 1; }

Material Red {
 1.000000;0.000000;0.000000;1.000000;;
 8.000000;
 0.500000;0.500000;0.500000;;
 0.000000;0.000000;0.000000;;
 TextureFilename { "skin.png"; }
}

Frame Body {
 FrameTransformMatrix {
  1.000000,0.000000,0.000000,0.000000,
  0.000000,1.000000,0.000000,0.000000,
  0.000000,0.000000,1.000000,0.000000,
  0.000000,2.500000,0.000000,1.000000;;
 }
 Frame Head {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,1.0,0.0,1.0;; }
  Mesh HeadMesh {
   4;
   -1.000000;-1.000000;0.000000;,
   1.000000;-1.000000;0.000000;,
   1.000000;1.000000;0.000000;,
   -1.000000;1.000000;0.000000;;
   2;
   3;0,1,2;,
   3;0,2,3;;
   MeshNormals {
    1;
    0.000000;0.000000;-1.000000;;
    2;
    3;0,0,0;,
    3;0,0,0;;
   }
   MeshTextureCoords {
    4;
    0.000000;1.000000;,
    1.000000;1.000000;,
    1.000000;0.000000;,
    0.000000;0.000000;;
   }
   MeshMaterialList {
    2;
    2;
    0,
    1;;
    { Red }
    Material Blue {
     0.000000;0.000000;1.000000;1.000000;;
     0.000000;
     0.000000;0.000000;0.000000;;
     0.000000;0.000000;0.000000;;
    }
   }
  }
 }
}

AnimationSet Walk {
 Animation {
  { Head }
  AnimationKey {
   0;
   1;
   0;4;1.000000,0.000000,0.000000,0.000000;;;
  }
  AnimationKey { 1; 2; 0;3;1.000000,1.000000,1.000000;;, 10;3;2.000000,2.000000,2.000000;;; }
  AnimationKey { 2; 1; 0;3;0.000000,0.500000,0.000000;;; }
 }
}
)";

std::string WithFloatBits64(std::string_view text) {
  std::string file(text);
  file.replace(12, 4, "0064");
  return file;
}

// The objects of a file as text: template, name, GUID, values, children; references with what
// they resolve to.
class Dump {
 public:
  // The constructor does the whole walk at once: each top-level object at depth 0, each child one
  // level deeper, so Text() only hands back the finished string.
  explicit Dump(const XFile& file) : file_(file) {
    for (const XObject& object : file.Objects()) Object(object, 0);
  }
  const std::string& Text() const { return text_; }

 private:
  // Each object becomes one line indented two spaces per level. A reference prints its name and
  // what Resolve finds for it, or "none", and stops there, because a reference has no data or
  // children of its own. Any other object prints its template, type GUID, name, its own GUID if it
  // has one, then its values, then its children.
  void Object(const XObject& object, int depth) {
    text_ += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    if (object.IsReference()) {
      const XObject* target = file_.Resolve(object);
      text_ +=
          "{ " + object.Name() + " } -> " + (target ? target->TemplateName() + " " + target->Name() : "none");
      text_ += "\n";
      return;
    }
    text_ += object.TemplateName() + " <" + object.Type().Text() + "> " + object.Name();
    if (object.HasGuid()) text_ += " <" + object.Guid().Text() + ">";
    text_ += " :";
    const XDataBlock& block = object.Data();
    for (std::size_t i = 0; i < block.Count(); ++i) {
      uint32_t integer;
      float real;
      std::string_view text;
      // Integer is tried first and floats get an "f" suffix, so an integer 1 and a float 1.0 print
      // differently and a form that stored a value as the other kind fails the comparison.
      if (block.IntegerAt(i, integer)) {
        text_ += " " + std::to_string(integer);
      } else if (block.FloatAt(i, real)) {
        text_ += " " + std::to_string(real) + "f";
      } else if (block.StringAt(i, text)) {
        text_ += " \"" + std::string(text) + "\"";
      }
    }
    text_ += "\n";
    for (const XObject& child : object.Children()) Object(child, depth + 1);
  }

  // Held by reference for Resolve: a Dump must not outlive the XFile it was built from.
  const XFile& file_;
  std::string text_;
};

// The reason goes to stderr only when parsing fails; the error comes back unchanged, so the
// callers' ASSERTs still compare it while the log shows why.
XFileError Parse(std::string_view bytes, XFile& file) {
  std::string why;
  const XFileError error = XFile::Parse(bytes, file, &why);
  if (error != XFileError::None) std::cerr << "  (" << why << ")\n";
  return error;
}

// Any failure dumps as "failed", which can never equal the dump of a file that parsed.
std::string DumpOf(std::string_view bytes) {
  XFile file;
  if (Parse(bytes, file) != XFileError::None) return "failed";
  return Dump(file).Text();
}

// Every form is built from kScene and must report its own format and float size and dump to
// exactly the text form's dump.
TEST(XFile, OneSceneReadsAlikeInEveryForm) {
  // The 64-bit text form differs only in its header; its float values are still written as text.
  const std::string text64 = WithFloatBits64(kScene);
  const std::string binary32 = testing::XTextToBinary::Convert(kScene, 32);
  const std::string binary64 = testing::XTextToBinary::Convert(kScene, 64);
  struct Form {
    const char* name;
    std::string bytes;
    XFileFormat format;
    int floatBits;
  };
  // The compressed forms come from CompressXFile with its default blocks of 100 bytes, one from
  // the text and one from the 64-bit binary.
  const Form forms[] = {{"text 32", std::string(kScene), XFileFormat::Text, 32},
                        {"text 64", text64, XFileFormat::Text, 64},
                        {"binary 32", binary32, XFileFormat::Binary, 32},
                        {"binary 64", binary64, XFileFormat::Binary, 64},
                        {"tzip", testing::CompressXFile(kScene), XFileFormat::CompressedText, 32},
                        {"bzip 64", testing::CompressXFile(binary64), XFileFormat::CompressedBinary, 64}};
  const std::string expected = DumpOf(kScene);
  for (const Form& form : forms) {
    XFile file;
    ASSERT_EQ(Parse(form.bytes, file), XFileError::None) << form.name;
    EXPECT_EQ(file.Format(), form.format) << form.name;
    EXPECT_EQ(file.FloatBits(), form.floatBits) << form.name;
    EXPECT_EQ(Dump(file).Text(), expected) << form.name;
  }
  // A name survives in binary as a name token holding its bytes, but a float must not appear as
  // text, because Flush writes floats as raw bytes.
  EXPECT_NE(binary32.find("HeadMesh"), std::string::npos);  // the binary form is really binary
  EXPECT_EQ(binary32.find("1.000000"), std::string::npos);
}

TEST(XFile, TheSceneHoldsItsObjectsValuesAndReferences) {
  XFile file;
  ASSERT_EQ(Parse(kScene, file), XFileError::None);
  const std::vector<XObject>& top = file.Objects();
  // The text's comment line makes no object, which leaves Header, Material, Frame and
  // AnimationSet.
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0].TemplateName(), "Header");
  EXPECT_EQ(top[1].TemplateName(), "Material");
  EXPECT_EQ(top[2].TemplateName(), "Frame");
  // The Frame object's type is the standard template's GUID even though the file declares no
  // template.
  EXPECT_EQ(top[2].Type().Text(), "3D82AB46-62DA-11CF-AB39-0020AF71E433");
  EXPECT_EQ(top[3].Name(), "Walk");

  // The material: faceColor, power, specular, emissive flattened; its texture name a string.
  XBlockReader material(top[1].Data());
  // The Material's data is flattened to 11 floats: faceColor 4, power 1, specular 3, emissive 3.
  // One is read, 3 are skipped, power is read, which leaves 11 − 5 = 6.
  EXPECT_EQ(material.Float(), 1.0f);
  ASSERT_TRUE(material.Skip(3));
  EXPECT_EQ(material.Float(), 8.0f);
  EXPECT_EQ(material.Left(), 6u);
  // TextureFilename is the Material's only child; its single value is a string.
  XBlockReader texture(top[1].Children()[0].Data());
  EXPECT_EQ(texture.String(), "skin.png");

  // Body's children are its FrameTransformMatrix and then Head; Head's children are likewise its
  // matrix and then the Mesh.
  const XObject& head = top[2].Children()[1];
  ASSERT_EQ(head.Name(), "Head");
  const XObject& mesh = head.Children()[1];
  ASSERT_EQ(mesh.TemplateName(), "Mesh");
  EXPECT_EQ(mesh.Type().Text(), "3D82AB44-62DA-11CF-AB39-0020AF71E433");
  // nVertices, 4 vectors, nFaces, 2 faces of 1 + 3 values.
  EXPECT_EQ(mesh.Data().Count(), 1u + 12 + 1 + 8);
  XBlockReader vertices(mesh.Data());
  EXPECT_EQ(vertices.Integer(), 4u);
  EXPECT_EQ(vertices.Float(), -1.0f);
  EXPECT_EQ(vertices.Integer(), 0u);  // a float read as an integer fails, and stays failed
  EXPECT_TRUE(vertices.Failed());
  EXPECT_EQ(vertices.Float(), 0.0f);

  // The Mesh's children are MeshNormals, MeshTextureCoords and MeshMaterialList, in that order.
  const XObject& materials = mesh.Children()[2];
  ASSERT_EQ(materials.Children().size(), 2u);
  ASSERT_TRUE(materials.Children()[0].IsReference());
  // Resolve returns the address of the top-level Material itself, which is why a pointer
  // comparison with &top[1] works.
  const XObject* red = file.Resolve(materials.Children()[0]);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red, &top[1]);
  const XObject& animation = top[3].Children()[0];
  // { Head } names a frame nested inside Body, so resolution must search below the top level too.
  const XObject* animated = file.Resolve(animation.Children()[0]);
  ASSERT_NE(animated, nullptr);
  EXPECT_EQ(animated, &head);
  // The key of type 1: two keys of a time, a count and three floats.
  XBlockReader scale(animation.Children()[2].Data());
  // After type 1 and count 2, the first key takes five values (time 0, count 3, three floats), so
  // Skip(5) lands on the second key's time 10.
  EXPECT_EQ(scale.Integer(), 1u);
  EXPECT_EQ(scale.Integer(), 2u);
  EXPECT_TRUE(scale.Skip(5));
  EXPECT_EQ(scale.Integer(), 10u);
  EXPECT_EQ(scale.Integer(), 3u);
  EXPECT_EQ(scale.Float(), 2.0f);
}

// StandardXTemplates holds the built-in templates. Member counts are per declared member, so an
// array counts once; for example, Mesh has nVertices, vertices, nFaces and faces.
TEST(XFile, TheStandardTemplatesAreAllThere) {
  const XTemplateSet& standard = StandardXTemplates();
  EXPECT_EQ(standard.Count(), 35u);
  struct Known {
    const char* name;
    const char* guid;
    std::size_t members;
  };
  const Known known[] = {{"Mesh", "3D82AB44-62DA-11CF-AB39-0020AF71E433", 4},
                         {"Frame", "3D82AB46-62DA-11CF-AB39-0020AF71E433", 0},
                         {"FrameTransformMatrix", "F6F23F41-7686-11CF-8F52-0040333594A3", 1},
                         {"MeshMaterialList", "F6F23F42-7686-11CF-8F52-0040333594A3", 3},
                         {"AnimationKey", "10DD46A8-775B-11CF-8F52-0040333594A3", 3},
                         {"TextureFilename", "A42790E1-7810-11CF-8F52-0040333594A3", 1}};
  for (const Known& k : known) {
    const XTemplate* found = standard.Find(k.name);
    ASSERT_NE(found, nullptr) << k.name;
    EXPECT_EQ(found->guid.Text(), k.guid) << k.name;
    EXPECT_EQ(found->members.size(), k.members) << k.name;
  }
  // Frame is open to any child and Vector to none; the refused-file case that puts a Frame inside
  // a Vector depends on this.
  EXPECT_EQ(standard.Find("Frame")->children, XTemplateChildren::Any);
  EXPECT_EQ(standard.Find("Vector")->children, XTemplateChildren::None);
}

// What the reader takes that a strict one might not: names that begin with digits, GUIDs in either
// case, ',' and ';' alike, comments of both kinds, empty arrays, integers in FLOAT members, templates
// a file declares, objects of templates it does not declare skipped, references nobody resolves.
TEST(XFile, TextLeniencies) {
  // Pair is declared with a GUID in lower case and used with the same GUID in upper case. Its
  // [...] leaves it open, which lets 0a hold a child object and a reference. Mystery has no
  // template, so it and everything inside it are skipped.
  constexpr std::string_view kText = R"(xof 0303txt 0032
# a comment
template Pair { <a0b1c2d3-0000-1111-2222-333344445555> DWORD count; array FLOAT values[count]; [...] }
template Unused { <A0B1C2D3-0000-1111-2222-333344445556> WORD w; }
Pair 0a <A0B1C2D3-0000-1111-2222-333344445555> { 2, 1, 2.5, Pair x12 { 0;; } { nowhere } }
Pair _ { 0; }
Mystery thing { 1; 2; Frame inside { } { Red } }
Mesh Empty { 0;;0;; }
Vector v { 1, 2, 3 }  // integers where floats belong
)";
  XFile file;
  ASSERT_EQ(Parse(kText, file), XFileError::None);
  const std::vector<XObject>& top = file.Objects();
  ASSERT_EQ(top.size(), 4u);  // the Mystery object is skipped, with what is inside it
  EXPECT_EQ(top[0].Name(), "0a");
  EXPECT_TRUE(top[0].HasGuid());
  EXPECT_EQ(top[0].Type().Text(), "A0B1C2D3-0000-1111-2222-333344445555");
  // count 2, then the two FLOAT array elements: the integer 1 is read back as a float, and 2.5 as
  // itself.
  XBlockReader pair(top[0].Data());
  EXPECT_EQ(pair.Integer(), 2u);
  EXPECT_EQ(pair.Float(), 1.0f);
  EXPECT_EQ(pair.Float(), 2.5f);
  ASSERT_EQ(top[0].Children().size(), 2u);
  // Pair x12 { 0;; } has a count of 0 and an empty array, and is still kept as a child.
  EXPECT_EQ(top[0].Children()[0].Name(), "x12");
  EXPECT_EQ(file.Resolve(top[0].Children()[1]), nullptr);  // unresolved: only its resolution fails
  EXPECT_EQ(top[1].Name(), "_");
  // Mesh Empty holds only its two zero counts; its vertex and face arrays add no values.
  EXPECT_EQ(top[2].Data().Count(), 2u);
  XBlockReader vector(top[3].Data());
  EXPECT_EQ(vector.Float(), 1.0f);
  EXPECT_EQ(vector.Float(), 2.0f);
  EXPECT_EQ(vector.Float(), 3.0f);
  // A reference by GUID alone finds the object with that GUID.
  XFile byGuid;
  // The GUID in the appended reference is in lower case and matches Pair 0a, which has a GUID of
  // its own; Pair x12 and Pair _ have none.
  ASSERT_EQ(Parse(std::string(kText) + "Frame f { { <a0b1c2d3-0000-1111-2222-333344445555> } }\n", byGuid),
            XFileError::None);
  EXPECT_EQ(byGuid.Resolve(byGuid.Objects().back().Children()[0]), &byGuid.Objects()[0]);
}

// Broken and hostile files are refused whole, with the reason; none reads outside its bytes
// (the sanitiser builds check that).
TEST(XFile, BrokenFilesAreRefused) {
  const std::string scene(kScene);
  const std::string binary = testing::XTextToBinary::Convert(kScene, 32);
  std::string badBlock = testing::CompressXFile(kScene);
  // Compressed layout: 16 header bytes, a 4-byte total size, then per block 2 bytes of unpacked
  // size and 2 of packed size + 2, so "CK" sits at offset 24 and the deflate data starts at 26.
  badBlock[16 + 4 + 4] = 'X';  // the first block's "CK"
  std::string corrupt = testing::CompressXFile(kScene);
  corrupt[16 + 4 + 6] ^= 0x55;  // its first deflate byte
  // These frames are never closed, so TooLarge rather than Truncated is expected: the depth limit
  // has to stop the read before the end of the file.
  std::string nested = "xof 0302txt 0032\n";
  for (int i = 0; i < 10000; ++i) nested += "Frame {";
  std::string nestedBinary = "xof 0302bin 0032";
  // Each level is a name token (1) of length 5, the bytes "Frame", then the '{' token (10).
  for (int i = 0; i < 10000; ++i) {
    testing::PutU16(nestedBinary, 1);
    testing::PutU32(nestedBinary, 5);
    nestedBinary += "Frame";
    testing::PutU16(nestedBinary, 10);
  }
  // nVertices 0x40000000 with 40 bytes of values after it.
  std::string hugeBinary = "xof 0302bin 0032";
  testing::PutU16(hugeBinary, 1);
  testing::PutU32(hugeBinary, 4);
  hugeBinary += "Mesh";
  testing::PutU16(hugeBinary, 10);
  testing::PutU16(hugeBinary, 6);
  testing::PutU32(hugeBinary, 1);
  testing::PutU32(hugeBinary, 0x40000000);
  testing::PutU16(hugeBinary, 7);
  testing::PutU32(hugeBinary, 10);
  hugeBinary += std::string(40, '\0');
  testing::PutU16(hugeBinary, 11);
  // An integer list claiming 0xFFFFFFFF entries with no bytes after its count.
  std::string longList = "xof 0302bin 0032";
  testing::PutU16(longList, 6);
  testing::PutU32(longList, 0xFFFFFFFF);

  struct Case {
    const char* name;
    std::string bytes;
    XFileError error;
  };
  // Expected errors per case. "unclosed brace" cuts the last three characters, which leaves
  // AnimationSet open. "a name longer than the file" claims 65535 bytes. "compressed, no blocks"
  // states a size of 32 and has no blocks. The nested templates reach 900³ empty elements, and T
  // containing T never ends.
  const Case cases[] = {
      {"empty", "", XFileError::BadHeader},
      {"not xof", "xoF 0302txt 0032", XFileError::BadHeader},
      {"unknown format", "xof 0302zip 0032", XFileError::BadHeader},
      {"unknown float size", "xof 0302txt 0016", XFileError::BadHeader},
      {"unclosed brace", scene.substr(0, scene.size() - 3), XFileError::Truncated},
      {"truncated binary", binary.substr(0, binary.size() / 2 + 1), XFileError::Truncated},
      {"unknown binary token", std::string("xof 0302bin 0032\x63\x00", 18), XFileError::Syntax},
      {"a name longer than the file", std::string("xof 0302bin 0032\x01\x00\xFF\xFF\x00\x00", 22),
       XFileError::Truncated},
      {"a list longer than the file", longList, XFileError::Truncated},
      {"bad CK", badBlock, XFileError::BadCompression},
      {"corrupt deflate", corrupt, XFileError::BadCompression},
      {"compressed, no blocks", std::string("xof 0302tzip0032\x20\x00\x00\x00", 20),
       XFileError::BadCompression},
      {"vertices beyond the file", "xof 0302txt 0032 Mesh { 1073741824; 1.0; 2.0; 3.0; }",
       XFileError::TooLarge},
      {"vertices beyond a binary file", hugeBinary, XFileError::TooLarge},
      {"10,000 nested frames", nested, XFileError::TooLarge},
      {"10,000 nested binary frames", nestedBinary, XFileError::TooLarge},
      {"a float for a DWORD", "xof 0302txt 0032 Header { 1.5; 0; 1; }", XFileError::Mismatch},
      {"too many values", "xof 0302txt 0032 Vector { 1.0; 2.0; 3.0; 4.0; }", XFileError::Mismatch},
      {"a child in a closed template", "xof 0302txt 0032 Vector { 1.0; 2.0; 3.0; Frame { } }",
       XFileError::Mismatch},
      {"a child the template does not list", "xof 0302txt 0032 AnimationSet { Frame { } }",
       XFileError::Mismatch},
      {"a string for a number", "xof 0302txt 0032 Vector { \"x\"; 2.0; 3.0; }", XFileError::Mismatch},
      {"an unclosed string", "xof 0302txt 0032 TextureFilename { \"x; }", XFileError::Truncated},
      {"a bad GUID", "xof 0302txt 0032 Frame f <1234> { }", XFileError::Syntax},
      {"a stray character", "xof 0302txt 0032 Frame f { } @", XFileError::Syntax},
      {"an empty reference", "xof 0302txt 0032 Frame f { { } }", XFileError::Syntax},
      {"a dimension naming nothing",
       "xof 0302txt 0032 template T { <00000000-0000-0000-0000-000000000001> "
       "array DWORD v[n]; } T { 1; }",
       XFileError::Syntax},
      {"arrays of arrays of empty templates",
       std::string("xof 0302txt 0032 template E { <00000000-0000-0000-0000-000000000001> } "
                   "template A { <00000000-0000-0000-0000-000000000002> array E e[900]; } "
                   "template B { <00000000-0000-0000-0000-000000000003> array A a[900]; } "
                   "template C { <00000000-0000-0000-0000-000000000004> array B b[900]; } C { }") +
           std::string(4000, ' '),
       XFileError::TooLarge},
      {"a self-nesting template",
       "xof 0302txt 0032 template T { <00000000-0000-0000-0000-000000000001> T t; } T { }",
       XFileError::TooLarge},
  };
  // Each refusal must give the listed error, keep no objects from a partial read, and fill in a
  // reason.
  for (const Case& c : cases) {
    XFile file;
    std::string why;
    EXPECT_EQ(XFile::Parse(c.bytes, file, &why), c.error) << c.name << ": " << why;
    EXPECT_TRUE(file.Objects().empty()) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

// An outside exporter's .x files (assimp, from an .obj with two materials written here) read
// whole: its frame hierarchy with the mesh and both materials.
TEST(XFile, ReadsFilesAnOutsideExporterWrote) {
  // The test runs the assimp command-line tool through the shell, so it needs assimp on the PATH.
  // The .obj holds two faces under two usemtl groups, which yields two materials.
  platform::testing::TempFolder folder;
  folder.Write("two.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nmap_Kd tex.png\n");
  folder.Write("two.obj",
               "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
               "vn 0 0 1\nusemtl red\nf 1/1/1 2/2/1 3/3/1\nusemtl blue\nf 1/1/1 3/3/1 4/4/1\n");
  const std::string command = "cd '" + folder.Path() + "' && assimp export two.obj two.x > export.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("export.log");
  XFile file;
  ASSERT_EQ(Parse(folder.Read("two.x"), file), XFileError::None);
  int meshes = 0, materials = 0, frames = 0;
  // A lambda cannot name itself, so it receives itself as self in order to recurse into children.
  auto count = [&](const auto& self, const XObject& object) -> void {
    meshes += object.TemplateName() == "Mesh";
    materials += object.TemplateName() == "Material";
    frames += object.TemplateName() == "Frame";
    for (const XObject& child : object.Children()) self(self, child);
  };
  for (const XObject& object : file.Objects()) count(count, object);
  EXPECT_GE(frames, 1);
  EXPECT_GE(meshes, 1);
  // Exactly two materials: one per usemtl group, wherever the exporter places them in the
  // hierarchy.
  EXPECT_EQ(materials, 2);
}

}  // namespace
}  // namespace qm
