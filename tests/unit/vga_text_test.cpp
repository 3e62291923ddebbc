// The text screen as the VGA draws it: glyphs of the 8x16 font in 9-pixel cells, the text
// colours through the attribute registers and the DAC, blinking text and cursor.
#include <array>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "machine/bios.h"
#include "machine/ports.h"
#include "machine/vga_text.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
using Cell = std::vector<std::string>;  // 16 rows of 9 pixels: '#' foreground, '.' background

class VgaText : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Screen.cursorShape = 0x2000;  // hidden unless a test wants it
  }
  void Render(VgaBlink blink = {}) {
    rgb_.assign(size_t(kVgaTextWidth) * kVgaTextHeight * 3, 0);
    RenderVgaText(rgb_.data(), blink);
  }
  Rgb Pixel(int x, int y) const {
    const uint8_t* p = &rgb_[3 * (size_t(y) * kVgaTextWidth + x)];
    return {p[0], p[1], p[2]};
  }
  Cell CellAt(int row, int col, Rgb fg, Rgb bg) const {
    Cell cell;
    for (int y = 0; y < kVgaCellHeight; ++y) {
      std::string line;
      for (int x = 0; x < kVgaCellWidth; ++x) {
        Rgb p = Pixel(col * kVgaCellWidth + x, row * kVgaCellHeight + y);
        line += p == fg ? '#' : p == bg ? '.' : '?';
      }
      cell.push_back(line);
    }
    return cell;
  }
  static void Put(int row, int col, uint8_t ch, uint8_t attr) {
    ScreenChar(row, col) = ch;
    ScreenAttr(row, col) = attr;
  }
  static Rgb Dac(uint8_t entry) {
    PortOut(0x3C7, entry);
    Rgb levels;
    for (auto& l : levels) l = PortIn(0x3C9);
    return levels;
  }
  std::vector<uint8_t> rgb_;
};

constexpr Rgb kBlack{0, 0, 0}, kGrey{170, 170, 170};

Cell Blank() { return Cell(16, "........."); }

// The glyphs as the VGA ROM font draws them, checked by hand; the ninth column is the
// background but for the line-drawing bytes C0h-DFh, where it repeats the eighth.
TEST_F(VgaText, GlyphsInNinePixelCells) {
  Cell latinA = Blank(), cyrillicZhe = Blank(), doubleCorner = Blank(), doubleLine = Blank(), shade;
  const char* a[] = {"...#.....", "..###....", ".##.##...", "##...##..", "##...##..",
                     "#######..", "##...##..", "##...##..", "##...##..", "##...##.."};
  for (int i = 0; i < 10; ++i) latinA[2 + i] = a[i];
  const char* zhe[] = {"##.#.##..", "##.#.##..", "##.#.##..", ".#####...", "..###....",
                       ".#####...", "##.#.##..", "##.#.##..", "##.#.##..", "##.#.##.."};
  for (int i = 0; i < 10; ++i) cyrillicZhe[2 + i] = zhe[i];
  doubleCorner[6] = "..#######";
  doubleCorner[7] = "..##.....";
  doubleCorner[8] = "..##.####";
  for (int i = 9; i < 16; ++i) doubleCorner[i] = "..##.##..";
  doubleLine[6] = doubleLine[8] = "#########";
  for (int i = 0; i < 16; ++i) shade.push_back(i % 2 ? ".#...#..." : "...#...#.");

  Put(0, 0, 'A', 0x07);
  Put(0, 1, 0x86, 0x07);  // Ж
  Put(1, 0, 0xC9, 0x07);  // ╔
  Put(1, 1, 0xCD, 0x07);  // ═
  Put(2, 0, 0xB0, 0x07);  // ░: its eighth column is set, but it is no line-drawing byte
  Render();
  EXPECT_EQ(CellAt(0, 0, kGrey, kBlack), latinA);
  EXPECT_EQ(CellAt(0, 1, kGrey, kBlack), cyrillicZhe);
  EXPECT_EQ(CellAt(1, 0, kGrey, kBlack), doubleCorner);
  EXPECT_EQ(CellAt(1, 1, kGrey, kBlack), doubleLine);
  EXPECT_EQ(CellAt(2, 0, kGrey, kBlack), shade);
  EXPECT_EQ(CellAt(3, 0, kGrey, kBlack), Blank());

  // Register 10h without bit 2: no byte repeats its eighth column.
  PortIn(0x3DA);
  PortOut(0x3C0, 0x10);
  PortOut(0x3C0, 0x08);
  Render();
  doubleLine[6] = doubleLine[8] = "########.";
  EXPECT_EQ(CellAt(1, 1, kGrey, kBlack), doubleLine);
}

// The colours of mode 03h: a text colour's palette register names a DAC entry (6 is 20,
// 8-15 are 56-63), and the DAC holds the text table until the graphics mode opens, and
// again once it closes.
TEST_F(VgaText, ColoursThroughThePaletteRegistersAndTheDac) {
  const std::pair<int, Rgb> colours[] = {
      {0, {0, 0, 0}},    {1, {0, 0, 170}},   {4, {170, 0, 0}},     {6, {170, 85, 0}},     {7, {170, 170, 170}},
      {8, {85, 85, 85}}, {9, {85, 85, 255}}, {14, {255, 255, 85}}, {15, {255, 255, 255}},
  };
  for (const auto& [colour, want] : colours) Put(0, colour, 0xDB, uint8_t(colour));  // █
  Put(1, 0, ' ', 0x60);                                                              // background 6
  Render();
  for (const auto& [colour, want] : colours) EXPECT_EQ(Pixel(colour * 9 + 4, 8), want) << colour;
  EXPECT_EQ(Pixel(4, 24), (Rgb{170, 85, 0}));
  EXPECT_EQ(Dac(20), (Rgb{42, 21, 0}));
  EXPECT_EQ(Dac(64), (Rgb{0, 0, 0}));

  // The DAC ports recolour the text: entry 20 is colour 6, entry 63 colour 15.
  PortOut(0x3C8, 20);
  for (uint8_t level : {63, 0, 63}) PortOut(0x3C9, level);
  PortOut(0x3C8, 63);
  for (uint8_t level : {0, 63, 0}) PortOut(0x3C9, level);
  // Palette register 1 sent to entry 4, the red of colour 4.
  PortIn(0x3DA);
  PortOut(0x3C0, 0x01);
  PortOut(0x3C0, 0x04);
  Render();
  EXPECT_EQ(Pixel(6 * 9 + 4, 8), (Rgb{255, 0, 255}));
  EXPECT_EQ(Pixel(4, 24), (Rgb{255, 0, 255}));
  EXPECT_EQ(Pixel(15 * 9 + 4, 8), (Rgb{0, 255, 0}));
  EXPECT_EQ(Pixel(1 * 9 + 4, 8), (Rgb{170, 0, 0}));

  StartGraphics();
  EXPECT_EQ(Dac(20), (Rgb{14, 14, 14}));  // the grey ramp of the 256-colour table
  CloseGraph();
  EXPECT_EQ(Dac(20), (Rgb{42, 21, 0}));
  EXPECT_EQ(Dac(63), (Rgb{63, 63, 63}));
}

TEST_F(VgaText, BlinkPhasesAtTheVgaRates) {
  const std::pair<uint64_t, VgaBlink> frames[] = {
      {0, {true, true}},   {7, {true, true}},    {8, {true, false}},   {15, {true, false}},
      {16, {false, true}}, {24, {false, false}}, {31, {false, false}}, {32, {true, true}},
  };
  for (const auto& [frame, want] : frames) {
    VgaBlink got = VgaBlinkAt(frame);
    EXPECT_EQ(got.text, want.text) << frame;
    EXPECT_EQ(got.cursor, want.cursor) << frame;
  }
}

// Attribute bit 7 blinks the foreground (the background keeps 3 bits) unless register 10h
// takes it for bright backgrounds.
TEST_F(VgaText, BlinkingText) {
  Put(0, 0, 0xDB, 0x9E);  // yellow on blue, blinking
  Render({.text = true});
  EXPECT_EQ(Pixel(4, 8), (Rgb{255, 255, 85}));
  Render({.text = false});
  EXPECT_EQ(Pixel(4, 8), (Rgb{0, 0, 170}));
  Put(0, 1, ' ', 0x9E);
  PortIn(0x3DA);
  PortOut(0x3C0, 0x10);
  PortOut(0x3C0, 0x04);
  Render({.text = false});
  EXPECT_EQ(Pixel(4, 8), (Rgb{255, 255, 85}));
  EXPECT_EQ(Pixel(9 + 4, 8), (Rgb{85, 85, 255}));
}

// The cursor: the console's position, the shape INT 10h 01h sets (scaled from the 8-line
// cell the BIOS speaks of), in the foreground of its cell, blinking.
TEST_F(VgaText, CursorShapeAndBlink) {
  ConsoleGotoXY(4, 3);  // row 2, column 3
  Put(2, 3, ' ', 0x1E);
  const Rgb yellow{255, 255, 85}, blue{0, 0, 170};
  Cell underline = Blank(), block = Blank();
  underline[14] = underline[15] = "#########";
  for (int i = 1; i < 16; ++i) block[i] = "#########";
  const struct {
    uint16_t cx;
    Cell want;
  } shapes[] = {
      {0x0607, underline},  // the BIOS's underline
      {0x0007, block},
      {0x2607, Blank()},  // bit 5: no cursor
      {0x0706, Blank()},  // start past the end: no cursor
  };
  for (const auto& [cx, want] : shapes) {
    Registers r{};
    r.ax = 0x0100;
    r.cx = cx;
    VideoBios(r);
    r.ax = 0x0300;
    VideoBios(r);
    EXPECT_EQ(r.cx, cx);
    Render({.cursor = true});
    EXPECT_EQ(CellAt(2, 3, yellow, blue), want) << std::hex << cx;
    Render({.cursor = false});
    EXPECT_EQ(CellAt(2, 3, yellow, blue), Blank()) << std::hex << cx;
  }
  EXPECT_EQ(CellAt(2, 4, kGrey, kBlack), Blank());
}

// A text mode set programs the cursor anew: whatever shape INT 10h 01h gave, the mode's
// underline (lines 6-7 of the BIOS's 8-line cell, 14-15 of the 16 drawn) comes back, also
// when bit 7 keeps the screen.
TEST_F(VgaText, TextModeSetBringsBackTheUnderlineCursor) {
  Cell underline = Blank();
  underline[14] = underline[15] = "#########";
  for (uint16_t mode : {0x0003, 0x0083, 0x0002}) {
    Registers r{};
    r.ax = 0x0100;
    r.cx = 0x0007;  // a block
    VideoBios(r);
    r.ax = mode;
    VideoBios(r);
    r.ax = 0x0300;
    VideoBios(r);
    EXPECT_EQ(r.cx, 0x0607) << std::hex << mode;
    ConsoleGotoXY(1, 1);
    Put(0, 0, ' ', 0x07);
    Render({.cursor = true});
    EXPECT_EQ(CellAt(0, 0, kGrey, kBlack), underline) << std::hex << mode;
  }
}

}  // namespace
