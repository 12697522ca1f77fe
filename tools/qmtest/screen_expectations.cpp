// Reading the screen, transcript and typing expectations (see screen_expectations.h).
#include "tools/qmtest/screen_expectations.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "display/draw_request_queue.h"
#include "platform/display/pixel_format.h"
#include "platform/keys.h"
#include "tools/qmtest/directive_words.h"

namespace qm::qmtest {
namespace {

// Parses a decimal integer at the start of text with std::from_chars, which rejects a leading '+'
// and values beyond int32, and then leaves text as the rest after Trim. For example, "12 ,3" gives
// 12 and leaves the text after the digits; no digits at all fails with text unchanged.
bool TakeInteger(std::string_view& text, int32_t& value) {
  const char* begin = text.data();
  const auto [stop, error] = std::from_chars(begin, begin + text.size(), value);
  if (error != std::errc() || stop == begin) return false;
  text = Trim(text.substr(static_cast<std::size_t>(stop - begin)));
  return true;
}

// Only the very first character is tested, so any spaces before c must already be gone, which the
// Trim in each Take step provides.
bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text = Trim(text.substr(1));
  return true;
}

// "<a>,<b>[,<c> ...]": `count` integers separated by commas.
bool TakeIntegers(std::string_view& text, int32_t* values, int count) {
  // On failure the earlier values stay written and text is left partly consumed; callers only
  // report failure then. For example, "3, 4" with count 2 reads 3, the comma, then 4.
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !TakeChar(text, ',')) return false;
    if (!TakeInteger(text, values[i])) return false;
  }
  return true;
}

// A text in double quotes that ends the line.
bool TakeQuoted(std::string_view text, std::string& out) {
  // Both quotes must be the outer characters, so nothing may follow the closing quote; inner
  // quotes are kept as they are, so "a"b" yields a"b.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  out.assign(text.substr(1, text.size() - 2));
  return true;
}

// The named keys of REM INPUT, written \{NAME}.
struct NamedKey {
  std::string_view name;
  int virtualKey;
};
// Names are matched exactly and with case, so \{esc} is not a key.
constexpr NamedKey kNamedKeys[] = {
    {"ESC", platform::kVkEscape},    {"ENTER", platform::kVkReturn}, {"BACKSPACE", platform::kVkBack},
    {"TAB", platform::kVkTab},       {"UP", platform::kVkUp},        {"DOWN", platform::kVkDown},
    {"LEFT", platform::kVkLeft},     {"RIGHT", platform::kVkRight},  {"DELETE", platform::kVkDelete},
    {"INSERT", platform::kVkInsert}, {"HOME", platform::kVkHome},    {"END", platform::kVkEnd},
    {"PGUP", platform::kVkPrior},    {"PGDN", platform::kVkNext},    {"SPACE", platform::kVkSpace},
};
constexpr std::string_view kWaitName = "WAIT";
// The upper bound for the FRAMES part of NAME:FRAMES.
constexpr int32_t kMostHeldFrames = 100000;

// The virtual key of a name (F1-F12 and the table above), 0 for none.
int NamedVirtualKey(std::string_view name) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) return key.virtualKey;
  }
  // The letter F followed by one or two digits naming 1 to 12: "F12" gives FunctionKey(12), "F01"
  // gives F1, while "F0", "F13" and "F1x" give 0.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return platform::FunctionKey(n);
  }
  return 0;
}

// A named key, alone (pressed for one frame) or as NAME:FRAMES (held that many frames, 1-100000).
bool ReadHeldKey(std::string_view name, TypedInput& key) {
  // The frame count must be the whole rest after the colon, so "UP:10" holds UP for 10 frames,
  // while "UP:", "UP:0" and "UP:10x" fail. Without a colon, heldFrames keeps what the caller set.
  const std::size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    std::string_view frames = name.substr(colon + 1);
    int32_t count = 0;
    if (!TakeInteger(frames, count) || !frames.empty() || count < 1 || count > kMostHeldFrames) return false;
    key.heldFrames = count;
    name = name.substr(0, colon);
  }
  key.virtualKey = NamedVirtualKey(name);
  return key.virtualKey != 0;
}

// REM INPUT's escapes: \r Enter, \b Backspace, \e Escape, \\ a backslash, \{NAME} a named key.
bool ResolveEscapes(std::string_view text, ScreenExpectations& screen) {
  std::vector<TypedInput>& out = screen.typed;
  // Clearing means a later REM INPUT replaces an earlier one; namedKeys is not reset.
  out.clear();
  auto character = [&out](char c) { out.push_back(TypedInput{static_cast<uint8_t>(c), 0}); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      character(text[i]);
      continue;
    }
    // A backslash at the end of the text has nothing to escape and fails.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'r':
        character('\r');
        break;
      case 'b':
        character('\b');
        break;
      case 'e':
        character('\x1b');
        break;
      case '\\':
        character('\\');
        break;
      case '{': {
        // The name runs from after '{' to the first '}', so braces cannot nest; setting i to the
        // '}' lets the loop continue after it. "\{}" gives an empty name, which has no key and
        // fails.
        const std::size_t end = text.find('}', i);
        if (end == std::string_view::npos) return false;
        const std::string_view name = text.substr(i + 1, end - i - 1);
        i = end;
        // This is set as soon as a brace name is seen, even for WAIT and for a name that then
        // fails.
        screen.namedKeys = true;
        if (name == kWaitName) {
          // An empty TypedInput has character and virtualKey 0, which Nothing() reports as a frame
          // with no typing.
          out.push_back(TypedInput{});
          break;
        }
        // A named key held for one frame unless ReadHeldKey reads a :FRAMES count.
        TypedInput held{0, 0, 1};
        if (!ReadHeldKey(name, held)) return false;
        out.push_back(held);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Reads "x,y [BITMAP n] = or <> RGB(r,g,b) [WITHIN n]". Coordinates are not range checked here but
// against the frame or bitmap in Check.
bool ReadPixel(std::string_view text, int32_t line, ScreenExpectations& screen) {
  PixelExpectation pixel;
  pixel.line = line;
  int32_t at[2];
  if (!TakeIntegers(text, at, 2)) return false;
  pixel.x = at[0];
  pixel.y = at[1];
  // A bitmap number must be 0 or above, since -1 marks the presented frame.
  if (TakeWord(text, "BITMAP") && (!TakeInteger(text, pixel.bitmap) || pixel.bitmap < 0)) return false;
  int32_t rgb[3];
  if (text.substr(0, 2) == "<>") {
    pixel.different = true;
    text = Trim(text.substr(2));
  } else if (!TakeChar(text, '=')) {
    return false;
  }
  // Spaces may follow RGB because of the Trim before '('.
  if (text.substr(0, 3) != "RGB") return false;
  text = Trim(text.substr(3));
  if (!TakeChar(text, '(') || !TakeIntegers(text, rgb, 3) || !TakeChar(text, ')')) return false;
  if (TakeWord(text, "WITHIN") &&
      (!TakeInteger(text, pixel.within) || pixel.within < 0 || pixel.within > 255))
    return false;
  // Any word left over, such as a misspelt WITHIN, makes the line unreadable.
  if (!text.empty()) return false;
  for (int32_t c : rgb) {
    if (c < 0 || c > 255) return false;
  }
  // Packs the channels as 0xRRGGBB; for example, RGB(255,128,0) becomes 0xFF8000.
  pixel.colour = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
  screen.pixels.push_back(pixel);
  return true;
}

bool ReadPrinted(std::string_view text, ScreenExpectations& screen) {
  // LINES is tried first, so "LINES = 3" sets the count, and repeating it overwrites the count; 0
  // is allowed.
  if (TakeWord(text, "LINES")) {
    int32_t count = 0;
    if (!TakeChar(text, '=') || !TakeInteger(text, count) || !text.empty() || count < 0) return false;
    screen.printedLines = count;
    return true;
  }
  PrintedExpectation printed;
  // Line numbers start at 1, and Check relies on this to form a zero-based index.
  if (!TakeInteger(text, printed.number) || printed.number < 1 || !TakeChar(text, '=')) return false;
  if (!TakeQuoted(text, printed.text)) return false;
  screen.printed.push_back(printed);
  return true;
}

}  // namespace

bool PixelMatches(const PixelExpectation& expected, uint8_t format, uint32_t actual) {
  const auto pixelFormat = static_cast<platform::PixelFormat>(format);
  bool same;
  // Without WITHIN, the raw value must equal the colour packed for this format. With WITHIN, each
  // unpacked channel is compared: for 5-6-5 white (248,252,248) against RGB(255,255,255) WITHIN 7,
  // the differences are 7, 3 and 7, so it matches.
  if (expected.within < 0) {
    same = actual == PackColour(PackingOf(pixelFormat), expected.colour);
  } else {
    const platform::Rgb held = platform::UnpackPixel(pixelFormat, actual);
    auto near = [&](int32_t channel, int32_t wanted) {
      return std::abs(channel - wanted) <= expected.within;
    };
    same = near(held.r, expected.colour >> 16 & 0xFF) && near(held.g, expected.colour >> 8 & 0xFF) &&
           near(held.b, expected.colour & 0xFF);
  }
  // <> inverts the test, so with WITHIN it passes once any channel lies beyond n.
  return expected.different ? !same : same;
}

std::string DescribeExpectedColour(const PixelExpectation& expected) {
  std::string text = "RGB(" + std::to_string(expected.colour >> 16 & 0xFF) + "," +
                     std::to_string(expected.colour >> 8 & 0xFF) + "," +
                     std::to_string(expected.colour & 0xFF) + ")";
  if (expected.within >= 0) text += " within " + std::to_string(expected.within);
  // For example, colour 0x010203 with within 4 and different set gives "not RGB(1,2,3) within 4".
  return expected.different ? "not " + text : text;
}

// Returns true whenever the keyword matched, even when its arguments are bad; understood alone
// says whether they were read. The screen is changed only when the line is understood, except for
// WINDOWED and a partly read INPUT.
bool ReadScreenDirective(std::string_view text, ScreenExpectations& screen, bool& understood) {
  if (TakeWord(text, "DISPLAY")) {
    int32_t mode[3];
    // Width and height must be positive and the depth 16, 24 or 32; otherwise the defaults of 640,
    // 480 and 16 stay.
    understood = TakeIntegers(text, mode, 3) && text.empty() && mode[0] > 0 && mode[1] > 0 &&
                 (mode[2] == 16 || mode[2] == 24 || mode[2] == 32);
    if (understood) {
      screen.width = mode[0];
      screen.height = mode[1];
      screen.depth = mode[2];
    }
    return true;
  }
  if (TakeWord(text, "WINDOWED")) {
    understood = text.empty();
    // windowed is set even when trailing words make the line not understood.
    screen.windowed = true;
    return true;
  }
  if (TakeWord(text, "INPUT")) {
    std::string quoted;
    understood = TakeQuoted(text, quoted) && ResolveEscapes(quoted, screen);
    return true;
  }
  if (TakeWord(text, "FRAMES")) {
    int32_t frames = 0;
    understood = TakeInteger(text, frames) && text.empty() && frames > 0;
    if (understood) screen.frames = frames;
    return true;
  }
  // Not a screen directive, and understood is left untouched.
  return false;
}

bool ReadScreenExpectation(std::string_view text, int32_t line, ScreenExpectations& screen,
                           bool& understood) {
  // Only PIXEL uses the REM line's number, so a failing pixel can be traced to its line.
  if (TakeWord(text, "PIXEL")) {
    understood = ReadPixel(text, line, screen);
    return true;
  }
  if (TakeWord(text, "PRINTED")) {
    understood = ReadPrinted(text, screen);
    return true;
  }
  return false;
}

}  // namespace qm::qmtest
