// Every kind of keyboard fault against every kind of operation, on a virtual keyboard: each cell
// ends within its bound with the outcome the fault allows, and whatever an operation returns as
// success is what the keyboard holds (reads) or what it took (writes). Late replies, lost
// replies and look-alike reports the keyboard sends on its own must never be taken for the
// answer to another request.
#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ops_fixture.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 40;
constexpr int kAttempts = 3;

enum class Fault { None, Silent, DropOne, Late, VeryLate, Unplug, LookAlike };
enum class Outcome { Succeeds, Fails, Either };

const char* name(Fault f) {
  switch (f) {
    case Fault::None: return "none";
    case Fault::Silent: return "silent";
    case Fault::DropOne: return "drop=1";
    case Fault::Late: return "late";
    case Fault::VeryLate: return "very-late";
    case Fault::Unplug: return "unplug";
    case Fault::LookAlike: return "look-alike";
  }
  return "?";
}

// What a fault allows. Replies later than one attempt but within two still answer their own
// request; later than every attempt they cannot, and then the request fails rather than take a
// reply meant for another.
Outcome allowed(Fault f) {
  switch (f) {
    case Fault::None:
    case Fault::DropOne:
    case Fault::Late:
    case Fault::LookAlike: return Outcome::Succeeds;
    case Fault::Silent:
    case Fault::Unplug: return Outcome::Fails;
    case Fault::VeryLate: return Outcome::Either;
  }
  return Outcome::Either;
}

json events(int first, int count) {
  json out = json::array();
  for (int i = 0; i < count; ++i) out.push_back({{"status", i % 2}, {"delay", 10 + i}, {"keyCode", first + i}});
  return out;
}

json ledTable(int seed) {
  json rows = json::array();
  for (int r = 0; r < 6; ++r) {
    json row = json::array();
    for (int c = 0; c < 21; ++c) {
      row.push_back({{"R", (seed + r * 21 + c) % 256}, {"G", (seed * 3 + c) % 256}, {"B", (seed + r) % 256}, {"isCustom", true}});
    }
    rows.push_back(row);
  }
  return rows;
}

json wavFile(std::size_t size, int seed) {
  json bytes = json::array();
  for (std::size_t i = 0; i < size; ++i) bytes.push_back((i * 7 + static_cast<std::size_t>(seed)) % 251);
  return bytes;
}

class FaultMatrix;

// One kind of operation: what the keyboard holds before, the call, how many exchanges it takes,
// a report that looks like one of its replies but answers nothing it asked, and the check of a
// successful result against the keyboard (made after the fault is gone).
struct OperationKind {
  const char* label;
  int exchanges;
  std::function<void(FaultMatrix&)> prepare;
  std::function<Awaitable<json>(FaultMatrix&)> call;
  proto::Report lookAlike;
  std::function<void(FaultMatrix&, const json& result)> checkSuccess;
};

class FaultMatrix : public OpsFixture {
 protected:
  FaultMatrix() : OpsFixture("voice-haptic") {}

  void SetUp() override {
    OpsFixture::SetUp();
    sdk.reset();
    makeSdk(kTimeoutMs);
    id = openFirst();
  }

 public:
  json callNow(const std::string& op, json args) { return call(op, std::move(args)); }
  // The call owns its name and arguments: the operation runs after the caller's temporaries are gone.
  Awaitable<json> callOwned(std::string op, json args) { co_return co_await sdk->call(op, args); }

  void runCell(const OperationKind& op, Fault fault) {
    SCOPED_TRACE(std::string(op.label) + " x " + name(fault));
    op.prepare(*this);
    kb->clearReceived();
    switch (fault) {
      case Fault::None: break;
      case Fault::Silent: kb->setSilent(true); break;
      case Fault::DropOne: kb->dropNextReplies(1); break;
      case Fault::Late: kb->setLatencyMs(kTimeoutMs * 3 / 2); break;
      case Fault::VeryLate: kb->setLatencyMs(kTimeoutMs * kAttempts + kTimeoutMs / 2); break;
      case Fault::Unplug: kb->setLatencyMs(20); break;
      case Fault::LookAlike: kb->setLatencyMs(kTimeoutMs / 2); break;
    }
    asio::steady_timer trigger(io);
    if (fault == Fault::Unplug || fault == Fault::LookAlike) {
      trigger.expires_after(2ms);
      trigger.async_wait([this, fault, &op](const boost::system::error_code& ec) {
        if (ec) return;
        if (fault == Fault::Unplug) {
          backend.unplug(*kb);
        } else {
          kb->sendUnsolicited(op.lookAlike);
        }
      });
    }
    // Every exchange may take every attempt, and a late keyboard adds its delay to each.
    const int latency = kb->latencyMs();
    const auto bound = std::chrono::milliseconds(op.exchanges * (kAttempts * kTimeoutMs + latency) + 1500);
    const auto started = Clock::now();
    json result;
    std::string failure;
    try {
      result = run(op.call(*this), bound + 2s);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    const auto took = Clock::now() - started;
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), bound.count())
        << "the operation ran past its bound";
    // A failure handed back as a value is a failure all the same.
    if (failure.empty() && result.is_object() && result.contains("error")) failure = result["error"].dump();

    const Outcome expected = allowed(fault);
    if (expected == Outcome::Succeeds) {
      EXPECT_EQ(failure, "") << "it should have succeeded";
    }
    if (expected == Outcome::Fails) {
      EXPECT_NE(failure, "") << "it reported success: " << result.dump().substr(0, 300);
    }
    if (!failure.empty()) return;
    // Whatever was reported as success must hold; the keyboard is checked without the fault.
    kb->setSilent(false);
    kb->setLatencyMs(0);
    runFor(std::chrono::milliseconds(kb->faults().latencyMs + kAttempts * kTimeoutMs + latency + 50));
    op.checkSuccess(*this, result);
  }
};

std::vector<OperationKind> operationKinds() {
  std::vector<OperationKind> kinds;
  // One request, one reply: a key's code.
  kinds.push_back({"single read", 1,
                   [](FaultMatrix& m) {
                     m.callNow("setKeyCode", json::array({{{"layer", 0}, {"row", 2}, {"col", 3}, {"keycode", 0x0405}}}));
                     m.callNow("setKeyCode", json::array({{{"layer", 0}, {"row", 2}, {"col", 4}, {"keycode", 0x0607}}}));
                   },
                   [](FaultMatrix& m) {
                     return m.callOwned("getKeyCode", json::array({{{"layer", 0}, {"row", 2}, {"col", 3}}}));
                   },
                   proto::buildReport({3, 3, 0, 2, 4, 0x07, 0x06}),
                   [](FaultMatrix&, const json& r) {
                     EXPECT_EQ(r, (json{{"layer", 0}, {"row", 2}, {"col", 3}, {"keycode", 0x0405}}));
                   }});
  // Many requests of one kind in a row: four macros' records and pages.
  kinds.push_back({"multi-report read", 8,
                   [](FaultMatrix& m) {
                     for (int id = 0; id < 4; ++id) {
                       m.callNow("setMacroAllData", json::array({{{"macroId", id}, {"mode", 1}, {"actions", events(0x10 * (id + 1), 3 + id)}}}));
                     }
                   },
                   [](FaultMatrix& m) { return m.callOwned("getMacroAllData", json::array({4})); },
                   proto::buildReport({7, 1, 1, 1, 9, 0, 1, 0, 1}),  // macro 1's record while macro 0's is read
                   [](FaultMatrix&, const json& r) {
                     ASSERT_EQ(r["macroData"].size(), 4u) << r.dump();
                     for (int id = 0; id < 4; ++id) {
                       const json& entry = r["macroData"][id];
                       EXPECT_EQ(entry["macroId"], id);
                       EXPECT_EQ(entry["actNum"], 3 + id) << entry.dump();
                       EXPECT_EQ(entry["data"][0]["keyCode"], 0x10 * (id + 1)) << entry.dump();
                     }
                   }});
  // A table read page by page: the keyboard's nine lighting pages.
  kinds.push_back({"lighting table read", 9,
                   [](FaultMatrix& m) { m.callNow("setLightingCustom", json::array({{{"area", "Keyboard"}, {"data", ledTable(5)}}})); },
                   [](FaultMatrix& m) { return m.callOwned("getLightingCustom", json::array()); },
                   proto::buildReport({5, 3, 0, 1, 1, 2, 3, 0x80}),
                   [](FaultMatrix&, const json& r) { EXPECT_EQ(r, ledTable(5)); }});
  // One write with its acknowledgement.
  kinds.push_back({"write", 1, [](FaultMatrix&) {},
                   [](FaultMatrix& m) {
                     return m.callOwned("setKeyCode", json::array({{{"layer", 1}, {"row", 3}, {"col", 5}, {"keycode", 0x0a0b}}}));
                   },
                   proto::buildReport({3, 4, 1, 3, 6, 0x01, 0x00}),
                   [](FaultMatrix& m, const json& r) {
                     EXPECT_EQ(r["keycode"], 0x0a0b);
                     EXPECT_EQ(m.callNow("getKeyCode", json::array({{{"layer", 1}, {"row", 3}, {"col", 5}}}))["keycode"], 0x0a0b);
                   }});
  // Pages handed to the queue at once: the keyboard's lighting table.
  kinds.push_back({"queued table write", 9, [](FaultMatrix&) {},
                   [](FaultMatrix& m) {
                     return m.callOwned("setLightingCustom", json::array({{{"area", "Keyboard"}, {"data", ledTable(9)}}}));
                   },
                   proto::buildReport({5, 4, 0, 4}),
                   [](FaultMatrix& m, const json& r) {
                     EXPECT_EQ(r, (json{{"pages", 9}}));
                     EXPECT_EQ(m.callNow("getLightingCustom", json::array()), ledTable(9));
                   }});
  // A long transfer: a sound file in chunks.
  kinds.push_back({"long transfer", 14, [](FaultMatrix&) {},
                   [](FaultMatrix& m) {
                     return m.callOwned("updateVoiceFile",
                                        json::array({{{"number", 2}, {"fileName", "tone"}, {"data", wavFile(44 + 58 * 10, 3)}}}));
                   },
                   proto::buildReport({14, 4, 0, 102, 0, 0, 0}),
                   [](FaultMatrix& m, const json& r) {
                     EXPECT_EQ(r["status"], 0) << r.dump();
                     const json back = m.callNow("readVoiceFileAll", json::array({2}));
                     ASSERT_GE(back["data"].size(), 44u + 580u) << back.dump().substr(0, 300);
                     const json file = wavFile(44 + 58 * 10, 3);
                     EXPECT_EQ(json(std::vector<json>(back["data"].begin(), back["data"].begin() + 624)), file);
                   }});
  return kinds;
}

struct Cell {
  std::size_t kind;
  Fault fault;
};

class FaultCell : public FaultMatrix, public ::testing::WithParamInterface<Cell> {};

TEST_P(FaultCell, EndsInTimeWithTheRightOutcomeAndData) {
  const auto kinds = operationKinds();
  runCell(kinds.at(GetParam().kind), GetParam().fault);
}

std::vector<Cell> allCells() {
  std::vector<Cell> cells;
  const std::size_t kinds = operationKinds().size();
  for (std::size_t k = 0; k < kinds; ++k) {
    for (Fault f : {Fault::None, Fault::Silent, Fault::DropOne, Fault::Late, Fault::VeryLate, Fault::Unplug,
                    Fault::LookAlike}) {
      cells.push_back({k, f});
    }
  }
  return cells;
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
  std::string out = operationKinds().at(info.param.kind).label + std::string("_") + name(info.param.fault);
  for (char& c : out) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultCell, ::testing::ValuesIn(allCells()), cellName);

}  // namespace
}  // namespace quorvex::testing
