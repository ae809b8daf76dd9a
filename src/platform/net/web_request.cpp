/*
 * Polls, reads or cancels a download through state shared with WebClient, whose HandOver fills it
 * in.
 */
#include "platform/app.h"
#include "platform/engine/world.h"
#include "platform/net/web_client.h"

namespace engine {
namespace {

// What an empty handle reads as.
const WebResult kNoResult;

}  // namespace

bool WebRequest::done() const {
  return state_ != nullptr && state_->done;
}

const WebResult& WebRequest::result() const {
  return state_ != nullptr ? state_->result : kNoResult;
}

void WebRequest::Cancel() const {
  // HandOver sets done before running onDone, so cancelling from inside the callback changes
  // nothing.
  if (state_ == nullptr || state_->done) return;
  // The next HandOver sees this flag, forgets the request and has the worker drop its transfer.
  state_->cancelled = true;
  state_->onDone = nullptr;
}

WebRequest WebGet(World& world, std::string_view address, WebBudget budget,
                  std::function<void(const WebResult&)> onDone, const Component* owner) {
  return WebRequest(world.web().Get(address, budget, std::move(onDone), owner));
}

}  // namespace engine
