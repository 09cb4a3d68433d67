// The tray's StatusNotifierItem content that needs no bus: the menu as a
// DBusMenu tree and the image as ARGB32 pixmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/dbus_menu_model.h"
#include "platform/gtk/icon_pixmap.h"
#include "shell/tray/menus.h"

namespace corvella::platform {
namespace {

// Checks the tray's menu and image as plain data. The menu tests build a DBusMenuModel from a list
// of items, then look entries up by number and compare their children and properties; label_of
// reduces an entry to one word, its label or, for a separator, its type between dashes. The image
// tests pass RGBA bytes to icon_pixmaps and read single ARGB pixels back through pixel_at.
std::string label_of(const DBusMenuEntry& entry) {
  for (const auto& [name, value] : entry.properties) {
    if (name == "label") return std::get<std::string>(value);
    if (name == "type") return "--" + std::get<std::string>(value) + "--";
  }
  return "";
}

TEST(DBusMenuModel, TheTrayMenuUnderTheRootInOrder) {
  const DBusMenuModel model(tray_menu());
  const DBusMenuEntry* root = model.find(DBusMenuModel::kRootId);
  ASSERT_TRUE(root);
  // Entries are numbered from 1 in menu order and the separator takes a number too, so Quit is 4,
  // not 3.
  EXPECT_EQ(root->children, (std::vector<std::int32_t>{1, 2, 3, 4}));
  // In the DBusMenu protocol this property tells the tray host that an entry has children to show.
  EXPECT_EQ(DBusMenuModel::properties(*root, {"children-display"}).size(), 1u);
  std::vector<std::string> labels;
  for (auto id : root->children) {
    ASSERT_TRUE(model.find(id)) << id;
    EXPECT_TRUE(model.find(id)->children.empty()) << id;
    labels.push_back(label_of(*model.find(id)));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Open Corvella", "Settings...", "--separator--", "Quit"}));
}

TEST(DBusMenuModel, EntriesLeadBackToTheirItems) {
  const DBusMenuModel model(tray_menu());
  // The root (0) and the separator (3) exist but stand for no item; 5 and -1 do not exist. item_id
  // answers nothing for both kinds, and only find tells them apart.
  const struct {
    std::int32_t id;
    std::optional<std::string> item;
  } cases[] = {{0, std::nullopt},           {1, "tray-open"}, {2, "tray-settings"}, {3, std::nullopt},
               {4, "tray-quit"},            {5, std::nullopt}, {-1, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(model.item_id(c.id), c.item) << c.id;
  EXPECT_EQ(model.find(5), nullptr);
  EXPECT_EQ(model.find(-1), nullptr);
}

TEST(DBusMenuModel, PropertiesFilteredByName) {
  const DBusMenuModel model(std::vector<TrayMenuItem>{{"a", "Item"}});
  const DBusMenuEntry& entry = *model.find(1);
  // An empty list of names asks for all properties, not for none.
  EXPECT_EQ(DBusMenuModel::properties(entry, {}).size(), entry.properties.size());
  // The answer follows the entry's own order, label before visible, not the order asked, and a
  // name the entry lacks is left out without an error.
  const auto chosen = DBusMenuModel::properties(entry, {"visible", "label", "icon-name"});
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0], (DBusMenuProperty{"label", std::string("Item")}));
  EXPECT_EQ(chosen[1], (DBusMenuProperty{"visible", true}));
  EXPECT_TRUE(DBusMenuModel::properties(entry, {"icon-name"}).empty());
}

TEST(DBusMenuModel, UnderscoresAreNotMnemonics) {
  // In a DBusMenu label a single underscore marks the access key and a doubled one shows as an
  // underscore, so each is doubled: two become four.
  EXPECT_EQ(dbus_menu_label("Open_Corvella"), "Open__Corvella");
  EXPECT_EQ(dbus_menu_label("__"), "____");
  EXPECT_EQ(dbus_menu_label("Settings..."), "Settings...");
}

std::vector<std::uint8_t> pixel_at(const IconPixmap& p, int x, int y) {
  // Rows lie one after another, four bytes a pixel: in a 2 wide image, x 1 and y 1 start at byte
  // (1 * 2 + 1) * 4 = 12. The position is not checked against the image.
  const auto* at = &p.argb[(static_cast<std::size_t>(y) * p.width + x) * 4];
  return {at[0], at[1], at[2], at[3]};
}

TEST(IconPixmaps, ImageItselfReorderedToArgb) {
  // Opaque red, half-transparent green, clear blue, opaque white.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
  // 16 is larger than the image, which is not scaled up.
  const int sizes[] = {2, 16};
  const auto pixmaps = icon_pixmaps(2, 2, rgba, sizes);
  ASSERT_EQ(pixmaps.size(), 1u);  // both sizes are the image itself: given once
  EXPECT_EQ(std::make_pair(pixmaps[0].width, pixmaps[0].height), std::make_pair(2, 2));
  // Only the byte order changes. Green stays 255 beside its alpha of 128, so colours are not
  // multiplied by alpha.
  EXPECT_EQ(pixmaps[0].argb,
            (std::vector<std::uint8_t>{255, 255, 0, 0, 128, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(IconPixmaps, AreaAverageWeighsColourByAlpha) {
  // 2x2 to one pixel: red and white opaque, two clear pixels whose colour must not show.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 255, 255};
  const int sizes[] = {1};
  const auto pixmaps = icon_pixmaps(2, 2, rgba, sizes);
  ASSERT_EQ(pixmaps.size(), 1u);
  // Alpha is (255 + 0 + 0 + 255) / 4 = 127.5, rounded to 128. Colours are averaged over the two
  // opaque pixels only: red 255, green and blue (0 + 255) / 2, again 128.
  EXPECT_EQ(pixel_at(pixmaps[0], 0, 0), (std::vector<std::uint8_t>{128, 255, 128, 128}));
}

TEST(IconPixmaps, LongerSideFitsEachSizeAndShapeIsKept) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(426) * 417 * 4, 255);
  const auto pixmaps = icon_pixmaps(426, 417, rgba);
  std::vector<std::pair<int, int>> dims;
  for (const auto& p : pixmaps) {
    dims.emplace_back(p.width, p.height);
    EXPECT_EQ(p.argb.size(), static_cast<std::size_t>(p.width) * p.height * 4);
    EXPECT_EQ(pixel_at(p, p.width - 1, p.height - 1), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  }
  // The shorter side is rounded to the nearest pixel: for 24 it is 24 * 417 / 426 = 23.49, so 23,
  // and for 48 it is 46.99, so 47.
  EXPECT_EQ(dims, (std::vector<std::pair<int, int>>{
                      {16, 16}, {22, 22}, {24, 23}, {32, 31}, {48, 47}, {64, 63}, {128, 125}}));
  // A tall image keeps its height as the longer side.
  const std::vector<std::uint8_t> tall(static_cast<std::size_t>(10) * 40 * 4, 255);
  const int sizes[] = {20};
  const auto tall_pixmaps = icon_pixmaps(10, 40, tall, sizes);
  ASSERT_EQ(tall_pixmaps.size(), 1u);
  EXPECT_EQ(std::make_pair(tall_pixmaps[0].width, tall_pixmaps[0].height), std::make_pair(5, 20));
}

TEST(IconPixmaps, MalformedImageGivesNone) {
  EXPECT_TRUE(icon_pixmaps(2, 2, std::vector<std::uint8_t>(15)).empty());
  // Zero width needs 0 bytes, so the length matches here and the size itself must be refused.
  // Above, 2x2 needs 16 bytes and gets 15.
  EXPECT_TRUE(icon_pixmaps(0, 2, {}).empty());
}

TEST(IconPixmaps, TheTrayImageShowsAtEverySize) {
  // Drawn, not blank: each size keeps opaque and clear pixels.
  const auto pixmaps = icon_pixmaps(426, 417, [] {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(426) * 417 * 4, 0);
    // Only the alpha byte, the fourth in RGBA, is set in a square around the middle; in the ARGB
    // results it is byte 0.
    for (int y = 100; y < 300; ++y)
      for (int x = 100; x < 300; ++x) rgba[(static_cast<std::size_t>(y) * 426 + x) * 4 + 3] = 255;
    return rgba;
  }());
  for (const auto& p : pixmaps) {
    EXPECT_EQ(pixel_at(p, p.width / 2, p.height / 2)[0], 255) << p.width;
    EXPECT_EQ(pixel_at(p, 0, 0)[0], 0) << p.width;
  }
}

}  // namespace
}  // namespace corvella::platform
