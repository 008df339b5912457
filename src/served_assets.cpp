#include "src/asset_table.h"

// Apart from the table itself: programs that never serve the interface (the dialog tests) link the
// table without any packaged interface.
namespace quorvex::host {

namespace {
const AssetTable* served = nullptr;
}  // namespace

const AssetTable& servedAssets() { return served ? *served : packagedAssets(); }
void useAssets(const AssetTable* table) { served = table; }

}  // namespace quorvex::host
