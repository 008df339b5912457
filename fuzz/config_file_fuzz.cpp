// The configuration file reader: any bytes as the file's text, encrypted and plain.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/config/config_file.h"
#include "services/settings.h"
#include "util/errors.h"
#include "util/log.h"

using namespace quorvex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setLogSink({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::string passphrase = services::ServiceSettings{}.configPassphrase;
  for (const bool encrypted : {false, true}) {
    try {
      const nlohmann::json inner =
          encrypted ? services::readConfigFile(text, passphrase) : services::readPlainConfigFile(text);
      // What the import does next with an accepted document: it is written out and read back.
      static_cast<void>(services::readPlainConfigFile(services::makePlainConfigFile(inner)));
    } catch (const DeviceError&) {
    }
  }
  return 0;
}
