/*
 * Feeds a table of addresses to engine::OpenAddress and checks that the return value, the world's
 * openedAddresses list and the captured log agree on whether the address was taken. The capture is
 * set up before the call, so the one line the call writes is the one examined. A second test mixes
 * taken and refused addresses in one world and compares the whole list, so a refusal may neither
 * add an entry nor disturb the order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/engine.h"

namespace {

struct AddressCase {
  std::string_view address;
  bool opens;
};

// Swaps a control byte below 0x20 for '?', so a newline or NUL in a case can't break up the
// printed test value. Without the cast, bytes from 0x80 up would compare as negative where char is
// signed and be swapped too.
std::string Show(std::string_view s) {
  std::string out;
  for (const char c : s) {
    out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  }
  return out;
}

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << '"' << Show(c.address) << '"';
}

class OpenAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(OpenAddressTest, OnlyWebAndStoreAddressesAreTaken) {
  engine::World world;
  ASSERT_TRUE(world.app().headless);  // a test never starts a browser
  engine::LogCapture log;
  const auto& c = GetParam();

  EXPECT_EQ(engine::OpenAddress(world, c.address), c.opens);

  if (c.opens) {
    // Asserted before indexing, so an empty list ends the test here instead of being read at [0].
    ASSERT_EQ(world.app().openedAddresses.size(), 1u);
    EXPECT_EQ(world.app().openedAddresses[0], c.address);
    // One line says what was opened, so a headless run shows it.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].severity, engine::Severity::Info);
    EXPECT_EQ(log.lines()[0].message, "opening " + std::string(c.address));
  } else {
    EXPECT_TRUE(world.app().openedAddresses.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].severity, engine::Severity::Error);
    EXPECT_EQ(log.lines()[0].component, "App");
    // The refused text goes into the log, but never as more than one line.
    EXPECT_EQ(log.lines()[0].message.find_first_of("\r\n"), std::string::npos);
  }
}

// The case with a NUL gives its length, 8 + 3 + 1 + 8 = 20, since a view made from the bare
// literal would stop after 11 characters and lose the byte under test.
INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenAddressTest,
    ::testing::Values(
        AddressCase{"https://example.com/privacy", true}, AddressCase{"http://example.com", true},
        AddressCase{"market://details?id=com.curbside.game", true},
        AddressCase{"HTTPS://EXAMPLE.COM", true}, AddressCase{"Market://search?q=pub:x", true},
        AddressCase{"https://example.com/a%20b?q=1&r=2#top", true}, AddressCase{"", false},
        AddressCase{"https://", false}, AddressCase{"market://", false},
        AddressCase{"javascript:alert(1)", false}, AddressCase{"file:///etc/passwd", false},
        AddressCase{"intent://scan/#Intent;scheme=zxing;end", false},
        AddressCase{"ftp://example.com", false}, AddressCase{"example.com", false},
        AddressCase{"https:example.com", false}, AddressCase{" https://example.com", false},
        AddressCase{"https://example.com/a b", false},
        AddressCase{"https://example.com/\n--flag", false},
        AddressCase{"https://example.com\t", false},
        AddressCase{std::string_view("https://exa\0mple.com", 20), false},
        AddressCase{"https://example.com/\x7f", false}, AddressCase{"httpss://example.com", false},
        AddressCase{"market:/details", false}));

TEST(OpenAddress, EveryTakenAddressIsRecordedInOrder) {
  engine::World world;
  EXPECT_TRUE(engine::OpenAddress(world, "https://a.example"));
  engine::LogCapture log;
  EXPECT_FALSE(engine::OpenAddress(world, "file:///x"));
  EXPECT_TRUE(engine::OpenAddress(world, "market://details?id=b"));
  EXPECT_EQ(world.app().openedAddresses,
            (std::vector<std::string>{"https://a.example", "market://details?id=b"}));
}

}  // namespace
