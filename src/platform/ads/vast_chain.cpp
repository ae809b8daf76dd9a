/*
 * Walks from one ad address to the next until a document holds an inline ad, gathering what the
 * wrappers on the way add to it. One heap-held Chain carries the state from callback to callback:
 * Follow fetches and reads a document, then either ends the walk through Finish or Fail, or adds
 * to the Chain and calls itself for the next address. Past the starting call only the fetch
 * callbacks own the Chain, so it lives as long as one of them is pending.
 */
#include "platform/ads/vast_chain.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/app.h"
#include "platform/engine/log.h"

namespace engine {
namespace {

void Append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

struct Chain {
  std::size_t byteCap = 0;
  VastFetch fetch;
  std::function<void(const VastResult&)> done;
  std::vector<std::string> visited;
  int wrappers = 0;
  // Set by the wrapper read last, for the document it points at; true at first because nothing
  // precedes the first document.
  bool mayWrap = true;
  // What the wrappers so far add to the final ad, outermost first.
  std::vector<std::string> impressions;
  std::vector<std::string> errors;
  std::map<VastEvent, std::vector<std::string>> tracking;
  std::vector<std::string> clickTracking;
  std::vector<std::string> imageClickTracking;
  std::vector<std::string> imageViews;

  void Fail(VastError error, std::string message) {
    VastResult result;
    result.error = error;
    result.message = std::move(message);
    result.errors = errors;
    done(result);
  }

  // The chain ends here, so the impressions can be moved out. The errors are copied because they
  // go into both the ad and the result.
  void Finish(VastAd ad) {
    impressions.insert(impressions.end(), ad.impressions.begin(), ad.impressions.end());
    ad.impressions = std::move(impressions);
    errors.insert(errors.end(), ad.errors.begin(), ad.errors.end());
    ad.errors = errors;
    if (ad.linear) {
      for (auto& [event, addresses] : tracking) {
        // The lookup makes an empty entry when the ad has no addresses for this event, so the
        // wrappers' tracking is kept even then.
        auto& own = ad.linear->tracking[event];
        own.insert(own.begin(), addresses.begin(), addresses.end());
      }
      ad.linear->clickTracking.insert(ad.linear->clickTracking.begin(), clickTracking.begin(),
                                      clickTracking.end());
    }
    // The wrappers' images are not paired with the ad's: each image here gets the pooled addresses
    // of all of them.
    for (VastImage& image : ad.images) {
      image.clickTracking.insert(image.clickTracking.begin(), imageClickTracking.begin(),
                                 imageClickTracking.end());
      image.creativeView.insert(image.creativeView.begin(), imageViews.begin(), imageViews.end());
    }
    VastResult result;
    result.errors = errors;
    result.ad = std::move(ad);
    done(result);
  }
};

void Follow(const std::shared_ptr<Chain>& chain, const std::string& address) {
  chain->visited.push_back(address);
  chain->fetch(address, [chain, address](const VastFetched& got) {
    if (!got.error.empty()) {
      if (chain->wrappers == 0) {
        chain->Fail(VastError::None, "could not fetch the ad: " + got.error);
      } else {
        chain->Fail(VastError::WrapperTimeout, "could not fetch a wrapper's ad: " + got.error);
      }
      return;
    }
    VastDocument doc = ReadVast(got.body, chain->byteCap);
    ResolveVastAddresses(doc, address);
    Append(chain->errors, doc.errors);
    if (!doc.ok()) {
      chain->Fail(doc.error, std::move(doc.message));
      return;
    }
    VastAd& ad = doc.ads.front();
    if (!ad.wrapper) {
      chain->Finish(std::move(ad));
      return;
    }
    // Added before the checks below, so a wrapper that ends the chain still has its own error
    // addresses told.
    Append(chain->errors, ad.errors);
    if (!chain->mayWrap) {
      chain->Fail(VastError::WrapperLimit, "a wrapper led to a wrapper it said not to follow");
      return;
    }
    // Five wrappers count up to 5 and pass; a sixth makes 6 > 5 and fails, before the address it
    // names is fetched.
    if (++chain->wrappers > kVastMaxWrappers) {
      chain->Fail(VastError::WrapperLimit,
                  "more than " + std::to_string(kVastMaxWrappers) + " wrappers");
      return;
    }
    // Compared as exact text with the addresses fetched so far, the current one included, so a
    // wrapper naming itself stops here too.
    const auto& seen = chain->visited;
    if (std::find(seen.begin(), seen.end(), ad.adTagAddress) != seen.end()) {
      chain->Fail(VastError::WrapperLimit, "a wrapper leads back into its own chain");
      return;
    }
    Append(chain->impressions, ad.impressions);
    if (ad.linear) {
      for (const auto& [event, addresses] : ad.linear->tracking) {
        Append(chain->tracking[event], addresses);
      }
      Append(chain->clickTracking, ad.linear->clickTracking);
    }
    for (const VastImage& image : ad.images) {
      Append(chain->imageClickTracking, image.clickTracking);
      Append(chain->imageViews, image.creativeView);
    }
    chain->mayWrap = ad.followAdditionalWrappers;
    Follow(chain, ad.adTagAddress);
  });
}

}  // namespace

void ResolveVast(const std::string& address, std::size_t byteCap, const VastFetch& fetch,
                 std::function<void(const VastResult&)> done) {
  auto chain = std::make_shared<Chain>();
  chain->byteCap = byteCap;
  chain->fetch = fetch;
  chain->done = std::move(done);
  Follow(chain, address);
}

// The returned function keeps a reference to the world, so the world has to outlive it.
VastFetch WebVastFetch(World& world, const Component* owner) {
  return [&world, owner](const std::string& address, std::function<void(const VastFetched&)> done) {
    WebGet(
        world, address, WebBudget::Document,
        [done = std::move(done)](const WebResult& result) {
          done({result.error, result.body});
        },
        owner);
  };
}

}  // namespace engine
