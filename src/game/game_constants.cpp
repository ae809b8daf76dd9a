/*
 * Holds the game's shared texts, mission times and store or policy addresses as static data. The
 * addresses are filled during static initialisation and replaced when TakeSettings runs with a
 * world, whereas the arrays stay constant. Static initialisers in other source files cannot count
 * on any of the strings being ready.
 */
#include "game/game_constants.h"

#include "platform/app.h"
#include "platform/engine.h"
#include "platform/settings.h"

namespace game {

std::string GameConstants::_PackageName = engine::Settings().Get("app_id");
std::string GameConstants::_MoreApps = engine::Settings().Get("more_apps_address");
std::string GameConstants::_PrivacyPolicy = engine::Settings().Get("privacy_policy_address");
std::string GameConstants::_MakerStorePage = engine::Settings().Get("maker_page_address");
// Copies the privacy address, so it has to stay below that definition: statics in one file are
// initialised from top to bottom.
std::string GameConstants::_ConsentPolicyLink = GameConstants::_PrivacyPolicy;
std::string GameConstants::_RateUs = engine::Settings().Get("rate_address");

// Overwrites all six strings, whatever they held before. Copies taken earlier keep the old values.
void GameConstants::TakeSettings(engine::World& world) {
  const auto& settings = world.settings();
  _PackageName = engine::ApplicationId(world);
  _RateUs = settings.Get("rate_address");
  _MoreApps = settings.Get("more_apps_address");
  _MakerStorePage = settings.Get("maker_page_address");
  _PrivacyPolicy = settings.Get("privacy_policy_address");
  // Assigned again because it is a separate string, not an alias; it must follow the privacy
  // address to pick up the new value.
  _ConsentPolicyLink = _PrivacyPolicy;
}

// Each entry is a whole group in one string, ready to show, not a list to split into names.
const std::array<std::string, 3> GameConstants::passengernames = {
    "Rowan , Lucan & Imogen", "Orrin , Wendell & Winifred", "Henrietta , Thaddeus & Fenwick"};

const std::array<std::string, 1> GameConstants::StartTask = {
    "Go & Deliver Pizza To The Person Who Order"};

const std::array<std::string, 8> GameConstants::maleNames = {
    "Rowan", "Barnaby", "Lucan", "Orrin", "Thaddeus", "Percival", "Fenwick", "Wendell"};

const std::array<std::string, 7> GameConstants::femaleNames = {
    "Rosalind", "Imogen", "Philippa", "Beatrix", "Henrietta", "Odette", "Winifred"};

const std::array<std::string, 6> GameConstants::placesNames = {
    "DownTown Street No# 4", "Bank Square Street 2",    "Neo Street",
    "Amanah Mall Street",    "New Outer Park Street 4", "Uptown Alley"};

const std::array<std::string, 6> GameConstants::completeTour = {
    "ThankYou! Mate. That was an awesome trip.", "Wow! You are an amazing Driver in Town.",
    "Awesome! Thankyou for the tour.",           "That was a nice drive.",
    "Mate! That was a very good tour.",          "Mate! Thanks for the Ride"};

// Missions 6 to 10 carry on the rising pace of the first five.
const std::array<float, GameConstants::kMissionCount> GameConstants::missionsTime = {
    100, 120, 140, 160, 220, 240, 260, 280, 300, 330};

// Valid indexes are 0 to 4, fewer than the mission times offer, so a mission index needs its own
// bound here.
const std::array<std::string, 5> GameConstants::missionsObjective = {
    "Hey! Pick and Drop a Customer waiting. Hurry Up!",
    "Today's Misson! Pick and Drop 2 Customers.", "Today's Misson! Pick and Drop 2 Customers.",
    "Give Pick and Drop to 3 Customers.",
    "Final Mission! Provide Pick n Drop to 4 Customers. Thankyou."};

// Raising kDrivingTestCount without adding a text leaves an empty objective at the end; lowering
// it below three stops the build.
const std::array<std::string, GameConstants::kDrivingTestCount>
    GameConstants::drivingtestObjective = {
        "Beginner TEST! Drive Carefully without Colliding anywhere.",
        "Advance TEST!Drive Carefully without Colliding anywhere.",
        "Pro TEST!Drive Carefully without Colliding anywhere."};

// Order matters: after the ringing line at index 0, odd indexes are the restaurant's lines and
// even ones the customer's. A line inserted singly would swap the speakers after it.
const std::array<std::string, 11> GameConstants::conversation = {
    "Ringing....",
    "Pizza Restuarant: Good Afternoon Ruzeri Zovuz, How Can i Help You.",
    "Cutomer: I Like One Large Pizza Please, With Onion And Olive.",
    "Pizza Restuarant: Ok Done AnyThink else?",
    "Cutomer: No Just One Large Pizza.",
    "Pizza Restuarant: Ok Great So That Large Pizza With Onion And Olive.",
    "Cutomer: Yes That's Right , How Much is That.",
    "Pizza Restuarant: That 15$ Send Me Your Location please.",
    "Cutomer: Ok I Will",
    "Pizza Restuarant: Ok Thank You For Your Order Good Bye.",
    "Cutomer: Good Bye."};

}  // namespace game
