// The drawing services as the service statement reaches them: GraphOn decides between the
// graphics screen and the console.
#include <vector>

#include "graphics_fixture.h"
#include "interp/services.h"
#include "interp/stacks.h"

namespace {

void Service(Value number, const std::vector<Value>& args) {
  int i = 1;
  for (Value v : args) Stack[i++] = v;
  CarryOutService(number);
}

class ServicesGraphics : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    GraphOn = 0;
  }
  void TearDown() override {
    GraphOn = 0;
    GraphicsTest::TearDown();
  }
};

TEST_F(ServicesGraphics, OpenDrawReadAndClose) {
  Service(1, {2});  // neither open nor close
  EXPECT_EQ(GraphOn, 0);
  Service(1, {1});
  EXPECT_EQ(GraphOn, 1);
  Service(16, {});
  Service(2, {100, 50, 263});
  WriteCell(30, -1);
  Service(5, {100, 50, 30});
  EXPECT_EQ(ReadCell(30), 7);
  Service(3, {0, 0, 9, 0, 4});
  EXPECT_EQ(GetPixel(9, 0), 4);
  Service(1, {0});
  EXPECT_EQ(GraphOn, 0);
  EXPECT_FALSE(GraphicsModeOpen());
}

TEST_F(ServicesGraphics, TextGoesToTheGraphicsScreenWhileTheModeIsOpen) {
  Service(1, {1});
  Service(16, {});
  ConsoleClear();
  WriteCell(10, 'H');
  WriteCell(11, 'i');
  WriteCell(12, 0);
  Service(18, {15, 2, 0, 0, 10});
  PixelSet drawn = Drawn();
  ASSERT_FALSE(drawn.empty());
  for (auto [x, y] : drawn) {
    EXPECT_LT(x, 32);  // two characters of 16 by 16 pixels
    EXPECT_LT(y, 16);
    EXPECT_EQ(GetPixel(x, y), 15);
  }
  EXPECT_EQ(ConsoleText(), std::string(kScreenRows, '\n'));
  Line(0, 400, 5, 400);  // the drawing colour stays the text's
  EXPECT_EQ(GetPixel(0, 400), 15);
  Service(16, {});
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(ServicesGraphics, FloodFillDoesNotLookAtGraphOn) {
  EXPECT_EQ(ExitCodeOf([] { Service(17, {10, 10, 4, 15}); }), 1);
  Service(2, {1, 1, 7});  // the others do nothing while the mode is closed
  Service(14, {4, 63, 0, 0});
}

}  // namespace
