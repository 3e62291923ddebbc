// The driver file format.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "machine/graphics_driver.h"

namespace {

// Checks the driver file format in both directions: the file on disk equals the image the code
// builds, a full set of modes survives building and parsing, and damaged or senseless input is
// refused with its own reason. Damaged inputs are DriverFileImage with bytes changed, cut or
// added. Senseless ones go through BuildDriverFile, so their form is right and the refusal has to
// come from the checks on their contents.
TEST(GraphicsDriverFile, TheShippedFileIsTheBuiltImage) {
  std::ifstream in(std::string(ZIRKO_SOURCE_DATADIR) + "/SVGA256.BGI", std::ios::binary);
  ASSERT_TRUE(in);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, DriverFileImage());

  DriverInfo info;
  ASSERT_TRUE(ParseDriverFile(bytes, info));
  EXPECT_EQ(info.name, "SVGA256");
  const DriverMode* m = FindDriverMode(info, 2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 640);
  EXPECT_EQ(m->height, 480);
  EXPECT_EQ(m->colours, 256);
  EXPECT_EQ(m->aspectX, m->aspectY);
  EXPECT_EQ(FindDriverMode(info, 1), nullptr);
}

TEST(GraphicsDriverFile, ManyModesRoundTrip) {
  DriverInfo info;
  info.name = "ABCDEFGH";  // the full eight bytes, no terminator
  info.modeCount = kDriverModesMax;
  // Each field gets its own run of values, so one read from the wrong place shows up. Mode 0 is
  // 100 by 200 with 2 colours and aspect 1 to 7.
  for (int i = 0; i < kDriverModesMax; ++i) info.modes[i] = DriverMode{i, 100 + i, 200 + i, 2 + i, 1 + i, 7};
  DriverInfo back;
  ASSERT_TRUE(ParseDriverFile(BuildDriverFile(info), back));
  EXPECT_EQ(back.name, info.name);
  ASSERT_EQ(back.modeCount, kDriverModesMax);
  for (int i = 0; i < kDriverModesMax; ++i) {
    EXPECT_EQ(back.modes[i].number, i);
    EXPECT_EQ(back.modes[i].width, 100 + i);
    EXPECT_EQ(back.modes[i].height, 200 + i);
    EXPECT_EQ(back.modes[i].colours, 2 + i);
    EXPECT_EQ(back.modes[i].aspectX, 1 + i);
    EXPECT_EQ(back.modes[i].aspectY, 7);
  }
}

TEST(GraphicsDriverFile, AnyDamageIsRefused) {
  const std::string good = DriverFileImage();
  DriverInfo info;
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // One bit is changed at every offset in turn, so no byte of the file may go unchecked.
    bad[i] = char(bad[i] ^ 0x01);
    EXPECT_FALSE(ParseDriverFile(bad, info)) << "byte " << i;
  }
  EXPECT_FALSE(ParseDriverFile(good.substr(0, good.size() - 1), info));
  EXPECT_FALSE(ParseDriverFile(good + '\0', info));
  EXPECT_FALSE(ParseDriverFile("", info));

  // Well-formed files whose contents make no sense.
  DriverInfo odd;
  odd.name = "SVGA256";
  odd.modeCount = 1;
  // One field is wrong in each: width 0, colours 1, colours 257, then aspectX 0.
  for (DriverMode m : {DriverMode{2, 0, 480, 256, 1, 1}, DriverMode{2, 640, 480, 1, 1, 1},
                       DriverMode{2, 640, 480, 257, 1, 1}, DriverMode{2, 640, 480, 256, 0, 1}}) {
    odd.modes[0] = m;
    EXPECT_FALSE(ParseDriverFile(BuildDriverFile(odd), info));
  }
  odd.modeCount = 0;
  EXPECT_FALSE(ParseDriverFile(BuildDriverFile(odd), info));
  odd.modeCount = 1;
  // A valid mode goes back in, because the loop left one with aspectX 0 there; the empty name is
  // then the only ground for refusal.
  odd.modes[0] = DriverMode{2, 640, 480, 256, 1, 1};
  odd.name = "";
  EXPECT_FALSE(ParseDriverFile(BuildDriverFile(odd), info));
}

TEST(GraphicsDriverFile, EachRefusalSaysWhy) {
  const std::string good = DriverFileImage();
  std::string version = good, damaged = good;
  // Byte 8 is the first after the eight letters of ZIRKOBGI. Flipping its low bit turns version 1
  // into 0, and the reason given must be the version, not the checksum.
  version[8] = char(version[8] ^ 0x01);
  damaged[good.size() - 6] = char(damaged[good.size() - 6] ^ 0x01);  // in the mode's fields
  DriverInfo none;
  none.name = "SVGA256";
  DriverInfo nameless = none;
  nameless.name = "";
  nameless.modeCount = 1;
  nameless.modes[0] = DriverMode{2, 640, 480, 256, 1, 1};
  DriverInfo impossible = nameless;
  impossible.name = "SVGA256";
  impossible.modes[0].colours = 300;
  const std::pair<std::string, const char*> files[] = {
      {"MZ\x90\x00 a program", "not a driver file of this interpreter (it does not start with ZIRKOBGI)"},
      {good.substr(0, 12), "12 bytes, too few for a driver file (cut short)"},
      {version, "driver format version 0, where 1 is known"},
      {good.substr(0, good.size() - 1), "35 bytes, where a driver file of 1 mode has 36 (cut short or damaged)"},
      {damaged, "its checksum does not match (damaged)"},
      {BuildDriverFile(none), "0 modes, where 1 to 16 can be"},
      {BuildDriverFile(nameless), "it names no driver"},
      {BuildDriverFile(impossible), "its mode 2 has a size, colour count or aspect that cannot be"},
  };
  for (const auto& [bytes, reason] : files) {
    DriverInfo info;
    std::string why;
    EXPECT_FALSE(ParseDriverFile(bytes, info, &why)) << reason;
    EXPECT_EQ(why, reason);
  }
}

}  // namespace
