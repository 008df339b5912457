#pragma once
// The services' operations by name, added to a device SDK's operation registry by whoever owns
// the SDK (the CLI's runtime, the host):
//   exportConfiguration(), importConfiguration(file, currentKeys?, keyboard?),
//   exportNOEncryptConfiguration(), importNOEncryptConfiguration(file, currentKeys?, keyboard?),
// The configuration operations take and give the file's contents, never a path: the page reaches
// them, and it must not name files on the user's disk.
//   onlineGetAxisList(), onlineGetAxisListV3(), onlineGetFirmwarePack(), onlineDownloadFirmware(url).
// The online operations carry the "online" prefix because the keyboard's own switch list is
// already the device operation getAxisList.
#include <memory>

#include "device/sdk/device_sdk.h"
#include "services/settings.h"

namespace quorvex::services {

class OnlineClients;

// Everything the service operations share; lives as long as the registry that uses it.
struct ServiceContext {
  explicit ServiceContext(ServiceSettings s);
  ~ServiceContext();
  ServiceSettings settings;
  std::unique_ptr<OnlineClients> online;
};

void registerServiceOperations(sdk::OperationRegistry& registry, sdk::DeviceSdk& sdk,
                               std::shared_ptr<ServiceContext> context);

// Export and import by file, for the command line (whose user names the file). `encrypted` false is the
// unencrypted variant. Export failures are "导出文件失败: ..." / "加密数据失败: ..."; import
// failures as importConfigDocument and readConfigFile give them.
Awaitable<nlohmann::json> exportConfigurationFile(sdk::DeviceSdk& sdk, const ServiceSettings& settings,
                                                  std::string path, bool encrypted, sdk::ProgressFn progress = {});
Awaitable<nlohmann::json> importConfigurationFile(sdk::DeviceSdk& sdk, const ServiceSettings& settings,
                                                  std::string path, bool encrypted, sdk::ProgressFn progress = {});

}  // namespace quorvex::services
