/*
 * Checks how settings are validated, stored and combined into store addresses. Settings::Fault
 * judges a value without an instance, Set refuses what Fault finds wrong and logs that same text,
 * and Get reads back either the value held or an address formed from other settings. A LogCapture
 * stands before the Settings in each test, so errors logged while the object is built are seen
 * too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/engine.h"
#include "platform/settings.h"

namespace {

using engine::Settings;

// Every default is a value its own setting takes, and names no host but the store's.
TEST(Settings, EveryDefaultIsTakenAndNamesNoHostButTheStores) {
  engine::LogCapture log;
  const Settings settings;
  for (const auto& s : engine::SettingTable()) {
    const std::string value = settings.Get(s.name);
    EXPECT_EQ(Settings::Fault(s.name, value), std::nullopt) << s.name;
    // Values without a scheme, such as names, numbers and an empty default, skip the host check.
    // The slash that ends the prefix matters: without it a longer host that merely begins the same
    // way would pass.
    if (value.find("://") != std::string::npos) {
      EXPECT_TRUE(value.starts_with("https://play.google.com/")) << s.name << " " << value;
    }
  }
  // Get logs an error for a name it does not know, so a count of zero also shows that the names in
  // the table can be read.
  EXPECT_EQ(log.ErrorCount(), 0);
}

struct FaultCase {
  const char* setting;
  std::string value;
  const char* fault;  // a part of the message; null when the value is taken
};
// Printed in test names.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.setting << "=" << c.value;
}

class SettingFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SettingFaultTest, AValueIsTakenOnlyWhenItSuitsItsSetting) {
  const auto& c = GetParam();
  engine::LogCapture log;
  Settings settings;
  // Read before Set, to compare with after a refusal. A taken value overwrites it, so the empty
  // string given for that case is not looked at.
  const std::string before = c.fault != nullptr ? settings.Get(c.setting) : "";
  const auto fault = Settings::Fault(c.setting, c.value);
  EXPECT_EQ(settings.Set(c.setting, c.value), c.fault == nullptr);
  if (c.fault == nullptr) {
    EXPECT_EQ(fault, std::nullopt);
    // The text comes back as it was written: "0.25" stays "0.25" and is not reformatted as a
    // number.
    EXPECT_EQ(settings.Get(c.setting), c.value);
    return;
  }
  // Fatal on failure, because the lines below dereference the message.
  ASSERT_TRUE(fault.has_value());
  EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
  // Holds even when the value has a line break of its own, as "Kerb\nCo" does.
  EXPECT_EQ(fault->find('\n'), std::string::npos) << *fault;
  EXPECT_TRUE(log.Contains(engine::Severity::Error, *fault));
  EXPECT_EQ(settings.Get(c.setting), before);  // a refused value changes nothing
}

// Limits are probed one step outside: 101 letters against 100, 3601 against 3600, 1001 against
// 1000 and 1073741825 against 2 to the 30th. "1e3" is refused although it would mean 1000, so
// exponents are not read as numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingFaultTest,
    ::testing::Values(
        FaultCase{"app_id", "com.example.kerb_side2", nullptr},
        FaultCase{"app_id", "curbside", "package name"},
        FaultCase{"app_id", "com..curbside", "package name"},
        FaultCase{"app_id", "com.1curbside", "package name"},
        FaultCase{"app_id", "com.curbside&id=x", "package name"},
        FaultCase{"app_id", "", "package name"}, FaultCase{"maker_name", "Kerb & Co", nullptr},
        FaultCase{"maker_name", "", nullptr}, FaultCase{"maker_name", "Kerb\nCo", "one line"},
        FaultCase{"maker_name", std::string(101, 'k'), "at most 100"},
        FaultCase{"rate_address", "market://details?id=com.curbside.game", nullptr},
        FaultCase{"rate_address", "", "empty address"},
        FaultCase{"rate_address", "file:///etc/passwd", "scheme not allowed"},
        FaultCase{"more_apps_address", "", nullptr},
        FaultCase{"more_apps_address", "javascript:alert(1)", "http://, https:// or market://"},
        FaultCase{"privacy_policy_address", "https://curbside.example/a b", "space"},
        FaultCase{"web_connect_timeout", "0.25", nullptr},
        FaultCase{"web_connect_timeout", "0", "above 0"},
        FaultCase{"web_connect_timeout", "-1", "above 0"},
        FaultCase{"web_connect_timeout", "1e3", "above 0"},
        FaultCase{"web_connect_timeout", "3601", "at most 3600"},
        FaultCase{"web_cap_image", "1", nullptr},
        FaultCase{"web_cap_image", "0", "whole number of bytes"},
        FaultCase{"web_cap_image", "2.5", "whole number of bytes"},
        FaultCase{"web_cap_image", "1073741825", "whole number of bytes"},
        FaultCase{"traffic_cars", "", nullptr}, FaultCase{"traffic_cars", "0", nullptr},
        FaultCase{"traffic_cars", "1000", nullptr},
        FaultCase{"traffic_cars", "1001", "whole number from 0 to 1000"},
        FaultCase{"traffic_cars", "-3", "whole number from 0 to 1000"},
        FaultCase{"traffic_cars", "2.5", "whole number from 0 to 1000"},
        FaultCase{"colour", "red", "no setting named 'colour'"}));

TEST(Settings, AStoreAddressIsFormedFromItsSettingsWithEachAsAQueryValue) {
  engine::LogCapture log;
  Settings settings;
  ASSERT_TRUE(settings.Set("app_id", "com.example.kerb"));
  // The two bytes are the UTF-8 form of one letter and are escaped one by one, to %C3%BC. Space, &
  // and / become %20, %26 and %2F; a bare & would end the query value early.
  ASSERT_TRUE(settings.Set("maker_name", "Kerb & Co/\xC3\xBC"));
  EXPECT_EQ(settings.Get("rate_address"),
            "https://play.google.com/store/apps/details?id=com.example.kerb");
  EXPECT_EQ(settings.Get("maker_page_address"),
            "https://play.google.com/store/apps/developer?id=Kerb%20%26%20Co%2F%C3%BC");
  EXPECT_EQ(settings.Get("more_apps_address"),
            "https://play.google.com/store/search?q=pub:Kerb%20%26%20Co%2F%C3%BC&c=apps");
  // An address given outright stands as it is.
  ASSERT_TRUE(settings.Set("rate_address", "market://details?id={app_id}"));
  // The braces come back unfilled even though app_id is set: names are not substituted into an
  // address the caller supplies.
  EXPECT_EQ(settings.Get("rate_address"), "market://details?id={app_id}");
  // With no maker's name there is no page to form.
  ASSERT_TRUE(settings.Set("maker_name", ""));
  EXPECT_EQ(settings.Get("maker_page_address"), "");
  EXPECT_EQ(settings.Get("more_apps_address"), "");
  // Counted before the next Get, which logs an error on purpose.
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(settings.Get("colour"), "");
  EXPECT_TRUE(log.Contains(engine::Severity::Error, "no setting named 'colour'"));
}

}  // namespace
