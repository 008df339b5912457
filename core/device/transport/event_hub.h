#pragma once
// A small publish/subscribe base. Handlers are identified by the id subscribe() returns; a
// handler that throws is logged and the others still run.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/errors.h"
#include "util/log.h"

namespace quorvex::hid {

using HandlerId = std::uint64_t;
inline constexpr const char* kHandlerMustBeFunction = "Handler must be a function";

template <class Payload>
class EventHub {
 public:
  using Handler = std::function<void(const Payload&)>;

  // Adds a handler to the event; an empty handler is refused with "Handler must be a function".
  HandlerId subscribe(const std::string& event, Handler handler) {
    if (!handler) throw DeviceError(kHandlerMustBeFunction);
    const HandlerId id = ++lastId_;
    auto& list = handlers_[event];
    auto next = list ? std::make_shared<Entries>(*list) : std::make_shared<Entries>();
    next->push_back({id, std::move(handler)});
    list = std::move(next);
    return id;
  }

  // Calls every handler of the event, in subscription order. Handlers may subscribe or
  // unsubscribe while this runs; the set seen is the one at the start (lists are replaced, never
  // changed in place, so holding one costs no copy).
  void publish(const std::string& event, const Payload& payload) {
    auto it = handlers_.find(event);
    if (it == handlers_.end()) return;
    const std::shared_ptr<const Entries> snapshot = it->second;
    for (const auto& entry : *snapshot) {
      try {
        entry.handler(payload);
      } catch (const std::exception& e) {
        logLine("Error in event handler for " + event + ":" + e.what());
      } catch (...) {
        logLine("Error in event handler for " + event + ":unknown error");
      }
    }
  }

  // Removes one handler; an event left without handlers is forgotten.
  void unsubscribe(const std::string& event, HandlerId id) {
    auto it = handlers_.find(event);
    if (it == handlers_.end()) return;
    auto next = std::make_shared<Entries>(*it->second);
    std::erase_if(*next, [id](const Entry& e) { return e.id == id; });
    if (next->empty()) {
      handlers_.erase(it);
    } else {
      it->second = std::move(next);
    }
  }

  // Removes every handler of the event.
  void unsubscribeAll(const std::string& event) { handlers_.erase(event); }

  void clear() { handlers_.clear(); }

  std::size_t handlerCount(const std::string& event) const {
    auto it = handlers_.find(event);
    return it == handlers_.end() ? 0 : it->second->size();
  }

 private:
  struct Entry {
    HandlerId id;
    Handler handler;
  };
  using Entries = std::vector<Entry>;
  std::map<std::string, std::shared_ptr<const Entries>> handlers_;
  HandlerId lastId_ = 0;
};

}  // namespace quorvex::hid
