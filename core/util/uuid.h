#pragma once
#include <string>

namespace quorvex {
// A random UUID version 4 in its lower-case text form.
std::string randomUuidV4();
}
