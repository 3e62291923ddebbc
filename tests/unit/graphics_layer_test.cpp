// The drawing layer: pixels, lines, circles, fills, palette and text on the framebuffer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "host/png_writer.h"
#include "machine/font8x8.h"

namespace {

class GraphicsLayer : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Open();
  }
  static PixelSet Shift(const PixelSet& s, int dx, int dy) {
    PixelSet out;
    for (auto [x, y] : s) out.insert({x + dx, y + dy});
    return out;
  }
  // The outline of a square in the current colour.
  static void Square(int left, int top, int right, int bottom) {
    Line(left, top, right, top);
    Line(right, top, right, bottom);
    Line(right, bottom, left, bottom);
    Line(left, bottom, left, top);
  }
};

TEST_F(GraphicsLayer, PixelsKeepTheLowByteAndClipAtTheEdges) {
  PutPixel(100, 50, 263);
  EXPECT_EQ(GetPixel(100, 50), 7);
  PutPixel(639, 479, -1);
  EXPECT_EQ(GetPixel(639, 479), 255);
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {-32768, 32767}}) {
    PutPixel(x, y, 9);
    EXPECT_EQ(GetPixel(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(Drawn(), (PixelSet{{100, 50}, {639, 479}}));
}

TEST_F(GraphicsLayer, OpeningSetsTheDefaultStateAndPalette) {
  Line(0, 0, 0, 0);
  EXPECT_EQ(GetPixel(0, 0), 255);  // drawing colour: the highest
  struct Entry {
    int index;
    uint8_t r, g, b;
  };
  for (Entry e :
       {Entry{0, 0, 0, 0}, {1, 0, 0, 42},    {4, 42, 0, 0},    {6, 42, 21, 0},   {7, 42, 42, 42},  {8, 21, 21, 21},
        {12, 63, 21, 21},  {15, 63, 63, 63}, {16, 0, 0, 0},    {23, 24, 24, 24}, {31, 63, 63, 63}, {32, 0, 0, 63},
        {34, 31, 0, 63},   {36, 63, 0, 63},  {40, 63, 0, 0},   {44, 63, 63, 0},  {48, 0, 63, 0},   {52, 0, 63, 63},
        {55, 0, 16, 63},   {56, 31, 31, 63}, {80, 45, 45, 63}, {104, 0, 0, 28},  {176, 0, 0, 16},  {247, 11, 12, 16},
        {248, 0, 0, 0},    {255, 0, 0, 0}}) {
    EXPECT_EQ(Palette[e.index][0], e.r) << e.index;
    EXPECT_EQ(Palette[e.index][1], e.g) << e.index;
    EXPECT_EQ(Palette[e.index][2], e.b) << e.index;
  }

  // Opening again starts afresh: screen, palette and drawing colour.
  SetColor(3);
  Line(5, 5, 9, 5);
  SetRGBPalette(1, 1, 2, 3);
  Open();
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(Palette[1][2], 42);
  PutPixel(1, 1, 1);
  Line(2, 2, 2, 2);
  EXPECT_EQ(GetPixel(2, 2), 255);
}

TEST_F(GraphicsLayer, LinesCoverExactlyTheirPixelsEitherWayRound) {
  struct Case {
    int x1, y1, x2, y2;
    PixelSet want;
  };
  PixelSet diagonal;
  for (int i = 0; i <= 100; ++i) diagonal.insert({i, i});
  const Case cases[] = {
      {3, 7, 3, 7, {{3, 7}}},
      {10, 5, 14, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}}},
      {8, 2, 8, 5, {{8, 2}, {8, 3}, {8, 4}, {8, 5}}},
      {0, 0, 100, 100, diagonal},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {20, 10, 22, 15, {{20, 10}, {20, 11}, {21, 12}, {21, 13}, {22, 14}, {22, 15}}},
      {30, 10, 26, 12, {{26, 12}, {27, 11}, {28, 11}, {29, 10}, {30, 10}}},
  };
  for (const Case& c : cases) {
    for (bool reverse : {false, true}) {
      ClearDevice();
      SetColor(4);
      if (reverse)
        Line(c.x2, c.y2, c.x1, c.y1);
      else
        Line(c.x1, c.y1, c.x2, c.y2);
      EXPECT_EQ(Drawn(), c.want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2
                                 << (reverse ? " reversed" : "");
    }
  }
}

TEST_F(GraphicsLayer, LinesClipWithoutWrappingRows) {
  Line(-50, 10, 700, 10);
  PixelSet row;
  for (int x = 0; x < kGfxWidth; ++x) row.insert({x, 10});
  EXPECT_EQ(Drawn(), row);
  ClearDevice();
  Line(-32768, -32768, 32767, 32767);  // the whole 16-bit range; only the diagonal shows
  PixelSet diagonal;
  for (int i = 0; i < kGfxHeight; ++i) diagonal.insert({i, i});
  EXPECT_EQ(Drawn(), diagonal);
}

TEST_F(GraphicsLayer, CirclesAreMidpointCirclesOfTheGivenRadius) {
  SetColor(2);
  Circle(50, 50, 0);
  EXPECT_EQ(Drawn(), (PixelSet{{50, 50}}));
  ClearDevice();
  Circle(50, 50, 1);
  EXPECT_EQ(Drawn(), Shift({{1, 0}, {-1, 0}, {0, 1}, {0, -1}}, 50, 50));
  ClearDevice();
  Circle(50, 50, 2);
  EXPECT_EQ(
      Drawn(),
      Shift({{2, 0}, {-2, 0}, {0, 2}, {0, -2}, {2, 1}, {2, -1}, {-2, 1}, {-2, -1}, {1, 2}, {-1, 2}, {1, -2}, {-1, -2}},
            50, 50));

  ClearDevice();
  Circle(200, 200, 20);
  PixelSet s = Drawn();
  EXPECT_TRUE(s.count({220, 200}) && s.count({180, 200}) && s.count({200, 220}) && s.count({200, 180}));
  for (auto [x, y] : s) {
    int dx = x - 200, dy = y - 200;
    double r = std::sqrt(double(dx * dx + dy * dy));
    EXPECT_NEAR(r, 20.0, 0.75) << x << "," << y;
    // Square pixels: symmetric under swapping the axes as well as mirroring them.
    EXPECT_TRUE(s.count({200 + dy, 200 + dx}) && s.count({200 - dx, 200 + dy}) && s.count({200 + dx, 200 - dy}));
    // No gaps: every pixel has a neighbour on the outline.
    int neighbours = 0;
    for (int ny = -1; ny <= 1; ++ny)
      for (int nx = -1; nx <= 1; ++nx) neighbours += (nx || ny) && s.count({x + nx, y + ny});
    EXPECT_GE(neighbours, 2);
  }
  EXPECT_EQ(GetPixel(220, 200), 2);
}

TEST_F(GraphicsLayer, CirclesClipAtTheEdgesAndTakeUnsignedRadii) {
  SetColor(5);
  Circle(0, 0, 10);
  for (auto [x, y] : Drawn()) EXPECT_TRUE(x <= 10 && y <= 10) << x << "," << y;
  EXPECT_EQ(GetPixel(10, 0), 5);
  EXPECT_EQ(GetPixel(0, 10), 5);
  ClearDevice();
  Circle(320, 240, 65535);  // far outside the screen: nothing shows, nothing breaks
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(GraphicsLayer, FloodFillStopsAtTheBorderWhateverTheColours) {
  // A square border of colour 15 around (30, 30), with stray pixels inside.
  auto drawBox = [] {
    ClearDevice();
    SetColor(15);
    Square(10, 10, 50, 50);
    PutPixel(20, 20, 4);
    PutPixel(40, 41, 15);  // border colour inside: an island the fill goes round
    Line(12, 30, 48, 30);
    SetColor(4);
    Line(30, 12, 30, 48);  // the fill colour, already inside
  };
  struct Case {
    int pattern, fill;
    uint8_t want;
  };
  for (Case c : {Case{1, 4, 4}, Case{1, 15, 15}, Case{1, 0, 0}, Case{0, 9, 0}}) {
    drawBox();
    SetFillStyle(c.pattern, c.fill);
    FloodFill(30, 20, 15);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        bool onBox = ((x == 10 || x == 50) && y >= 10 && y <= 50) || ((y == 10 || y == 50) && x >= 10 && x <= 50);
        bool inside = x > 10 && x < 50 && y > 10 && y < 50;
        bool island = (x == 40 && y == 41) || (y == 30 && x >= 12 && x <= 48 && x != 30);
        int want = onBox || island ? 15 : inside ? c.want : 0;
        ASSERT_EQ(GetPixel(x, y), want) << "fill " << c.fill << " pattern " << c.pattern << " at " << x << "," << y;
      }
  }
}

TEST_F(GraphicsLayer, FloodFillIsFourConnectedAndBoundedByTheScreen) {
  // A diamond of diagonal lines holds a 4-connected fill.
  SetColor(15);
  Line(100, 50, 150, 100);
  Line(150, 100, 100, 150);
  Line(100, 150, 50, 100);
  Line(50, 100, 100, 50);
  SetFillStyle(1, 6);
  FloodFill(100, 100, 15);
  EXPECT_EQ(GetPixel(100, 100), 6);
  EXPECT_EQ(GetPixel(100, 51), 6);
  EXPECT_EQ(GetPixel(75, 75), 15);
  EXPECT_EQ(GetPixel(74, 74), 0);
  EXPECT_EQ(GetPixel(200, 100), 0);

  // A seed on the border fills nothing; a seed off the screen fills nothing.
  FloodFill(100, 50, 15);
  FloodFill(-1, 5, 15);
  EXPECT_EQ(GetPixel(0, 0), 0);

  // Without a border the whole screen fills, through a comb of many narrow spans.
  for (int x = 0; x < kGfxWidth; x += 2) Line(x, 0, x, kGfxHeight - 2);
  SetFillStyle(1, 9);
  FloodFill(1, 0, 3);
  for (int y = 0; y < kGfxHeight; ++y)
    for (int x = 0; x < kGfxWidth; ++x) ASSERT_EQ(GetPixel(x, y), 9) << x << "," << y;
}

TEST_F(GraphicsLayer, FloodFillGoesThroughWhatAnEarlierFillPainted) {
  // A box filled in colour 4, then split by a wall with a gap the fill painted, its right
  // half repainted in 5: a second fill in 4 from the left goes through the gap.
  SetColor(15);
  Square(10, 10, 50, 50);
  SetFillStyle(1, 4);
  FloodFill(30, 30, 15);
  Line(30, 11, 30, 29);
  Line(30, 31, 30, 49);
  SetColor(5);
  for (int y = 11; y < 50; ++y) Line(31, y, 49, y);
  FloodFill(20, 30, 15);
  EXPECT_EQ(GetPixel(30, 30), 4);
  EXPECT_EQ(GetPixel(40, 30), 4);
  EXPECT_EQ(GetPixel(49, 49), 4);
}

std::vector<uint8_t> Screen() {
  std::vector<uint8_t> screen(size_t(kGfxWidth) * kGfxHeight);
  for (int y = 0; y < kGfxHeight; ++y)
    for (int x = 0; x < kGfxWidth; ++x) screen[size_t(y) * kGfxWidth + x] = uint8_t(GetPixel(x, y));
  return screen;
}

// The fill as plainly as it can be put: every pixel joined to the seed by steps left, right,
// up or down through pixels not of the border colour, on the screen as it was before.
std::vector<uint8_t> PlainFill(std::vector<uint8_t> screen, int x, int y, uint8_t border, uint8_t colour) {
  auto inside = [](int px, int py) { return px >= 0 && px < kGfxWidth && py >= 0 && py < kGfxHeight; };
  if (!inside(x, y) || screen[size_t(y) * kGfxWidth + x] == border) return screen;
  std::vector<bool> reached(screen.size());
  std::vector<std::pair<int, int>> todo{{x, y}};
  reached[size_t(y) * kGfxWidth + x] = true;
  while (!todo.empty()) {
    auto [px, py] = todo.back();
    todo.pop_back();
    for (auto [nx, ny] : {std::pair(px - 1, py), std::pair(px + 1, py), std::pair(px, py - 1), std::pair(px, py + 1)}) {
      size_t at = size_t(ny) * kGfxWidth + nx;
      if (inside(nx, ny) && !reached[at] && screen[at] != border) {
        reached[at] = true;
        todo.push_back({nx, ny});
      }
    }
  }
  for (size_t i = 0; i < screen.size(); ++i)
    if (reached[i]) screen[i] = colour;
  return screen;
}

// Where two screens first differ, and in how many pixels; empty when they are the same.
std::string Difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  size_t first = got.size(), count = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i] && count++ == 0) first = i;
  if (count == 0) return "";
  return std::to_string(count) + " pixels differ, the first at " + std::to_string(first % kGfxWidth) + "," +
         std::to_string(first / kGfxWidth) + ": " + std::to_string(got[first]) + " where " +
         std::to_string(want[first]);
}

TEST_F(GraphicsLayer, FloodFillPaintsWhatAPlainFillPaintsOnRandomScreens) {
  std::mt19937 random(20240611);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  // Walls of one colour scattered at a density from none to past the point where the open
  // pixels stop holding together (about 41%: long winding regions of many spans), on a ground
  // of another colour with pixels of the other three; then lines and circles of any of the four.
  const int kWallPercent[] = {0, 3, 20, 35, 39, 41, 43, 50};
  for (int scene = 0; scene < 16; ++scene) {
    const uint8_t wall = uint8_t(pick(4)), ground = uint8_t((wall + 1) % 4);
    const int density = kWallPercent[scene % 8];
    for (int y = 0; y < kGfxHeight; ++y)
      for (int x = 0; x < kGfxWidth; ++x) {
        int roll = pick(100);
        PutPixel(x, y, roll < density ? wall : roll < density + 15 ? (wall + 1 + pick(3)) % 4 : ground);
      }
    for (int i = 0; i < 6; ++i) {
      SetColor(pick(4));
      Line(pick(kGfxWidth), pick(kGfxHeight), pick(kGfxWidth), pick(kGfxHeight));
      Circle(pick(kGfxWidth), pick(kGfxHeight), uint16_t(pick(300)));
    }
    // Fills one after another on the same screen, so that what one leaves behind meets the
    // next: in any colour, in the colour under the seed, in the empty style (colour 0, which
    // may be the border), then in the border colour (which turns the region into wall) and
    // last with a border that may be rare enough to flood the whole screen. Seeds lie off
    // the border colour, in a corner, on an edge, or on the border colour.
    for (int step = 0; step < 10; ++step) {
      const uint8_t border = step < 9 ? wall : uint8_t(pick(4));
      int x = pick(kGfxWidth), y = pick(kGfxHeight);
      const int place = (step + scene) % 4;  // off the border colour, a corner, an edge, on it
      if (place == 0 || place == 3) {
        for (int tries = 0; tries < 1000 && (GetPixel(x, y) == border) != (place == 3); ++tries) {
          x = pick(kGfxWidth);
          y = pick(kGfxHeight);
        }
      } else if (place == 1 || pick(2)) {
        x = pick(2) * (kGfxWidth - 1);
        if (place == 1) y = pick(2) * (kGfxHeight - 1);
      } else {
        y = pick(2) * (kGfxHeight - 1);
      }
      int pattern = 1, colour = pick(4);
      if (step == 8)
        colour = border;
      else if (step % 3 == 1)
        colour = GetPixel(x, y);
      else if (step % 3 == 2)
        pattern = 0;
      std::vector<uint8_t> want = PlainFill(Screen(), x, y, border, pattern ? uint8_t(colour) : 0);
      SetFillStyle(pattern, colour);
      FloodFill(x, y, border);
      ASSERT_EQ(Difference(Screen(), want), "")
          << "scene " << scene << " step " << step << ": seed " << x << "," << y << " border " << int(border)
          << " style " << pattern << " colour " << colour;
    }
  }
}

TEST_F(GraphicsLayer, FillStylesOtherThanEmptyAndSolidAreRefused) {
  SetFillStyle(1, 3);
  GraphResult();
  SetFillStyle(5, 7);
  EXPECT_EQ(GraphResult(), kGrError);
  FloodFill(0, 0, 15);
  EXPECT_EQ(GetPixel(0, 0), 3);  // the earlier style stays
}

TEST_F(GraphicsLayer, PaletteChangesRecolourWhatIsDrawn) {
  std::vector<uint8_t> rgb(kGfxWidth * kGfxHeight * 3);
  auto at = [&](int x, int y) {
    RenderGraphicsRgb(rgb.data());
    const uint8_t* p = &rgb[3 * (y * kGfxWidth + x)];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  PutPixel(5, 5, 4);
  EXPECT_EQ(at(5, 5), (std::vector<int>{170, 0, 0}));
  SetRGBPalette(4, 63, 32, 1);
  EXPECT_EQ(at(5, 5), (std::vector<int>{255, 130, 4}));
  EXPECT_EQ(GetPixel(5, 5), 4);
  SetRGBPalette(260, 64 + 10, -1, 0);  // colour and levels as the DAC takes them
  EXPECT_EQ((std::vector<int>{Palette[4][0], Palette[4][1], Palette[4][2]}), (std::vector<int>{10, 63, 0}));
  // The DAC ports write the table and say so.
  Palette[4][1] = 0;
  PaletteChanged();
  EXPECT_EQ(at(5, 5), (std::vector<int>{40, 0, 0}));
}

TEST_F(GraphicsLayer, TextFillsCellsOfEightTimesTheSize) {
  // Cells 8n x 8n, each font pixel an n x n block, the text's top-left corner at (x, y).
  for (int size : {1, 2, 3}) {
    ClearDevice();
    SetTextStyle(0, 0, size);
    SetColor(15);
    OutTextXY(40, 20, "Hi");
    int cell = 8 * size;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) {
        int cx = x - 40, cy = y - 20;
        bool on = false;
        if (cx >= 0 && cy >= 0 && cx < 2 * cell && cy < cell) {
          uint8_t ch = cx < cell ? 'H' : 'i';
          on = Font8x8[ch][cy / size] & (0x80 >> ((cx % cell) / size));
        }
        ASSERT_EQ(GetPixel(x, y), on ? 15 : 0) << "size " << size << " at " << x << "," << y;
      }
  }
  // The letters of size 2 reach both cells' far edges: H spans its 16x16 cell.
  ClearDevice();
  SetTextStyle(0, 0, 2);
  OutTextXY(0, 0, "Hi");
  PixelSet s = Drawn();
  int maxX = 0, maxY = 0;
  for (auto [x, y] : s) maxX = std::max(maxX, x), maxY = std::max(maxY, y);
  EXPECT_LT(maxX, 32);
  EXPECT_LT(maxY, 16);
  EXPECT_GE(maxX, 16);
  Line(0, 100, 0, 100);
  EXPECT_EQ(GetPixel(0, 100), 15);  // the drawing colour stays the text's
}

TEST_F(GraphicsLayer, TextSizeIsTheLowByteAndZeroCountsAsOne) {
  SetColor(1);
  SetTextStyle(0, 0, 0);
  OutTextXY(0, 0, "\xDB");  // the full block fills its cell
  SetTextStyle(0, 0, 258);
  OutTextXY(0, 100, "\xDB");
  PixelSet want;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) want.insert({x, y});
  for (int y = 100; y < 116; ++y)
    for (int x = 0; x < 16; ++x) want.insert({x, y});
  EXPECT_EQ(Drawn(), want);
}

TEST_F(GraphicsLayer, TextClipsAtTheEdges) {
  SetColor(7);
  SetTextStyle(0, 0, 255);
  OutTextXY(600, 440, "\xDB\xDB");  // cells of 2040 pixels, nearly all off the screen
  EXPECT_EQ(Drawn().size(), size_t(40 * 40));
  ClearDevice();
  SetTextStyle(0, 0, 1);
  OutTextXY(-4, -4, "\xDB");
  EXPECT_EQ(Drawn().size(), size_t(16));
}

TEST(GraphicsFont, EveryCp866ByteHasItsGlyph) {
  auto blank = [](int b) {
    for (int r = 0; r < 8; ++r)
      if (Font8x8[b][r]) return false;
    return true;
  };
  for (int b = 0; b < 256; ++b) {
    bool space = b == 0 || b == 32 || b == 255;  // 255 is the no-break space
    EXPECT_EQ(blank(b), space) << b;
  }
  for (int r = 0; r < 8; ++r) EXPECT_EQ(Font8x8[0xDB][r], 0xFF);  // full block
  EXPECT_NE(std::memcmp(Font8x8[0x80], Font8x8[0x81], 8), 0);     // А and Б differ
  // Some console fonts draw Г as ├ and the double box lines as single ones.
  EXPECT_NE(std::memcmp(Font8x8[0x83], Font8x8[0xC3], 8), 0);  // Г, ├
  EXPECT_NE(std::memcmp(Font8x8[0xCD], Font8x8[0xC4], 8), 0);  // ═, ─
  EXPECT_NE(std::memcmp(Font8x8[16], Font8x8[17], 8), 0);      // the two pointers
}

TEST_F(GraphicsLayer, ClearDeviceUsesTheBackgroundColour) {
  SetColor(3);
  Line(0, 0, 639, 479);
  ClearDevice();
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(GraphicsLayer, ScreenshotHoldsTheScreenWithThePaletteApplied) {
  SetColor(4);
  Line(0, 0, 100, 100);
  SetColor(2);
  Circle(50, 50, 20);
  SetFillStyle(1, 14);
  FloodFill(50, 45, 2);
  SetRGBPalette(2, 0, 63, 32);
  SetTextStyle(0, 0, 2);
  SetColor(15);
  OutTextXY(200, 200, "Hi");
  std::string error;
  ASSERT_TRUE(WriteGraphicsScreenshot("shot.png", error)) << error;

  int w = 0, h = 0;
  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadPng("shot.png", w, h, got));
  ASSERT_EQ(w, kGfxWidth);
  ASSERT_EQ(h, kGfxHeight);
  std::vector<uint8_t> want(kGfxWidth * kGfxHeight * 3);
  RenderGraphicsRgb(want.data());
  EXPECT_TRUE(got == want);
  auto px = [&](int x, int y) {
    const uint8_t* p = &got[3 * (y * kGfxWidth + x)];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(0, 0), (std::vector<int>{170, 0, 0}));       // colour 4
  EXPECT_EQ(px(70, 50), (std::vector<int>{0, 255, 130}));   // colour 2, changed
  EXPECT_EQ(px(50, 45), (std::vector<int>{255, 255, 85}));  // colour 14
  EXPECT_EQ(px(639, 479), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(px(200, 200), (std::vector<int>{255, 255, 255}));  // H's top-left corner

  EXPECT_FALSE(WriteGraphicsScreenshot("no/such/dir/shot.png", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
